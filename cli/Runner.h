#pragma once

#include "RunnerOptions.h"

// frostbloom-run: parses the command line, then does a single run, a sweep or the merge of a
// sharded sweep. Exit status 0 when done, 1 when a run failed or was cut short, 2 when the command
// line was refused (then nothing has been written).
class TRunner {
public:
    static int Main(int argc, char** argv);

private:
    static int RunSingle(const TRunnerOptions& options);
    static int RunSweep(const TRunnerOptions& options);
    static int RunSheet(const TRunnerOptions& options);
};
