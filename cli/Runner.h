#pragma once

// frostbloom-run: parses the command line, then does a single run, a sweep or the merge of a
// sharded sweep. Exit status 0 when done, 1 when a run failed, 2 when the command line was refused
// (then nothing has been written); an interrupted run ends by its signal.
namespace Runner {

int Main(int argc, char** argv);

} // namespace Runner
