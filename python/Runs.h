#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One run from the reset through its ticks: the developed count after each tick.
pybind11::object RunOnce(std::int32_t cols, std::int32_t rows, long double beta, long double alpha,
                         std::int64_t steps, const std::string& lattice);

// Every combination of betas (rows of the result) and alphas (columns), each run on its own as
// RunOnce would run it, spread over jobs threads with the GIL released. The curves come as one
// array shaped (betas, alphas, steps).
pybind11::object RunSweep(const std::vector<long double>& betas,
                          const std::vector<std::string>& betaNames,
                          const std::vector<long double>& alphas,
                          const std::vector<std::string>& alphaNames, std::int32_t cols,
                          std::int32_t rows, std::int64_t steps, const std::string& lattice,
                          std::optional<int> jobs);
