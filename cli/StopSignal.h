#pragma once

// SIGINT and SIGTERM ask the runner to stop between two ticks, so that it can drop its unfinished
// files before it ends. A second signal ends the process at once, after removing the temporary
// files that have a name (those without one vanish with the process anyway).
namespace StopSignal {

void Install();
bool Requested();
// Ends the process by the signal that asked it to stop, as the shell expects of an
// interrupted program.
[[noreturn]] void ExitBySignal();

// A named temporary file that a second signal removes; returns its slot, or -1 when every slot is
// taken (the file is then left to the ordinary clean-up only).
int KeepTemporary(const char* path);
void ForgetTemporary(int slot);

} // namespace StopSignal
