#pragma once

#include <stdexcept>
#include <string>

// Raised by the chart when it is asked for something it cannot hold.
class EChartError : public std::runtime_error {
public:
    explicit EChartError(const std::string& message) : std::runtime_error(message) {}
};
