#pragma once

#include <stdexcept>

// A command line the runner refuses before doing any work: one line naming the option and value.
class EUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
