#pragma once

// SIGINT and SIGTERM ask the runner to stop between two ticks, so that it can drop its unfinished
// files before it ends. A second signal ends the process at once, after removing the temporary
// files that have a name (TemporaryFiles; those without one vanish with the process anyway).
namespace StopSignal {

void Install();
bool Requested();
// Ends the process by the signal that asked it to stop, as the shell expects of an
// interrupted program.
[[noreturn]] void ExitBySignal();

} // namespace StopSignal
