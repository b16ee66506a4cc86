#pragma once

#include "RunnerOptions.h"

#include <string>
#include <vector>

// The runner's command line. Nothing here writes anything: a refused line throws EUsageError
// with one line that names the option and its value.
namespace CommandLine {

// arguments[0] is the program.
TRunnerOptions Parse(const std::vector<std::string>& arguments);

std::string HelpText();
std::string VersionText();

} // namespace CommandLine
