#pragma once

#include <string>

// Whether two outputs of the command line land in one open file, whatever names they go by:
// "-" is the runner's standard output, and /dev/stdout or /proc/self/fd/1 reach the same file by
// another way than a path can show. The null device does not count: writes there go nowhere, so
// any number of outputs may share it.
namespace OutputIdentity {

bool Same(const std::string& a, const std::string& b);

} // namespace OutputIdentity
