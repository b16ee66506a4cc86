#pragma once

#include "LatticeGeometry.h"

#include <cstddef>
#include <cstdint>

// binary64 row kernels that run on every lane of the machine's vector unit, the widest it has
// chosen when the program starts (GCC function multiversioning). Each lane is one cell and takes
// the same rounded operations in the same order as the scalar code, so the results are the same
// bits on any machine.

// The diffusion increments of cells from to to (not included) of one row, 1 <= from and
// to <= cols - 1, so that no column wraps: up, mid and down are the diffusing parts of rows
// y - 1, y and y + 1. Returns whether some free + delta is not below SmallMagnitude (or is not a
// number), so that its exponent must be read.
bool DiffuseSpanDouble(TLatticeKind kind, std::int32_t parity, const double* up, const double* mid,
                       const double* down, double* delta, std::int32_t from, std::int32_t to);
