#pragma once

// SIGINT and SIGTERM ask the runner to stop between two ticks, so that it can drop its unfinished
// files before it ends. A second signal ends the process at once.
class TStopSignal {
public:
    static void Install();
    static bool Requested();
    // Ends the process by the signal that asked it to stop, as the shell expects of an
    // interrupted program.
    [[noreturn]] static void ExitBySignal();
};
