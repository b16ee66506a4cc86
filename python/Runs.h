#pragma once

#include "GrowthModel.h"

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Refuses (ValueError) a lattice whose picture has a side of more pixels than an int holds, the
// model's type for the sides; called before anything of the picture is allocated.
void CheckPictureSides(TLatticeKind kind, std::int32_t cols, std::int32_t rows);

// The picture of a lattice as a new array of PictureHeight x PictureWidth grey bytes.
class TPyLattice;
pybind11::object PictureArray(TPyLattice& lattice);

// One run from the reset through its ticks: the developed count after each tick, and with
// picture the picture after the last tick, as (curve, picture).
pybind11::object RunOnce(std::int32_t cols, std::int32_t rows, long double beta, long double alpha,
                         std::int64_t steps, const std::string& lattice, std::optional<int> threads,
                         bool picture);

// Every combination of betas (rows of the result) and alphas (columns), each run on its own as
// RunOnce would run it, jobs runs at a time with threads engine threads each, with the GIL
// released. The curves come as one array shaped (betas, alphas, steps); with picture, also the
// pictures shaped (betas, alphas, height, width).
pybind11::object RunSweep(const std::vector<long double>& betas,
                          const std::vector<std::string>& betaNames,
                          const std::vector<long double>& alphas,
                          const std::vector<std::string>& alphaNames, std::int32_t cols,
                          std::int32_t rows, std::int64_t steps, const std::string& lattice,
                          std::optional<int> jobs, std::optional<int> threads, bool picture);
