#pragma once

#include "RunnerOptions.h"

#include <string>
#include <vector>

// The run description in its text form, the runner's command line, which the Python module's
// sweeps to files are given too: one reading and one check of a description, with one set of
// messages. Nothing here writes anything: a refused line throws EUsageError with one line that
// names the option and its value.
namespace CommandLine {

// arguments[0] is the program.
TRunnerOptions Parse(const std::vector<std::string>& arguments);

std::string HelpText();
std::string VersionText();

} // namespace CommandLine
