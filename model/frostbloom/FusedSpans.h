#pragma once

#include "LatticeGeometry.h"

#include <cstdint>

// binary64 kernels of the one-sweep tick: each cell's new vapour straight from the diffusing
// parts of its row and the rows above and below, the diffusion increment never stored. Each lane
// is one cell and takes the rounded operations of the passes in their order, so the results are
// the same bits on any machine and at any vector width (GCC function multiversioning picks it).
// Callers guarantee that nothing can overflow: every vapour and the supply below 2^40.

// Where the kernels may take the first neighbour's term as the increment's start instead of
// adding it to +0. The two differ only in the sign of a zero, and a cell's own diffusing part
// added to either gives the same bits unless that part is -0: with no vapour -0 (so after any
// tick) nothing can differ.
enum class TZeroSigns { Exact, NoNegativeZero };

// The rows around one row y, as its diffusing parts: up, mid and down for rows y - 1, y and y + 1.
// mid must not be the row being written.
struct TFreeRows {
    const double* Up;
    const double* Mid;
    const double* Down;
};

struct TSpanFindings {
    double Largest = 0;         // the largest magnitude of the new vapours, but see FreeSpanDouble
    std::int32_t Developed = 0; // cells whose State is above 0 afterwards
};

// Both kernels also copy the row below, f.Down, into copy (columns from to to): its diffusing
// parts, which the next row needs after this row's sweep has written its vapours.

// Columns from to to (not included, 1 <= from, to <= cols - 1) of a stretch without receptive
// cells, so none frozen: out[x] = mid[x] + delta. A cell whose new vapour reaches 1 freezes
// (state[x] = 1); Developed counts those. Largest is left alone: each new vapour is, but for
// roundings, a mean of the diffusing parts around it with weights that add up to 1, so its
// magnitude is below (1 + 2^-40) times theirs.
void FreeSpanDouble(TLatticeKind kind, std::int32_t parity, TZeroSigns zeros, const TFreeRows& f,
                    double* out, double* copy, std::uint8_t* state, std::int32_t from,
                    std::int32_t to, TSpanFindings& found);

// Columns from to to (not included, same bounds) with receptive cells among them: vapour[x]
// becomes (mid[x] + delta) + its bound part, the supply added to a positive one; a cell that
// reaches 1 freezes.
void MixedSpanDouble(TLatticeKind kind, std::int32_t parity, TZeroSigns zeros, const TFreeRows& f,
                     double* vapour, double* copy, const std::uint8_t* receptive,
                     std::uint8_t* state, double supply, std::int32_t from, std::int32_t to,
                     TSpanFindings& found);

// The same for one cell whose neighbours' columns are given (the two end cells of a row, whose
// neighbours wrap around).
void MixedCellDouble(TLatticeKind kind, std::int32_t parity, const TFreeRows& f,
                     const std::int32_t (&column)[3], double& vapour, bool receptive,
                     std::uint8_t& state, double supply, TSpanFindings& found);

// Every cell's grey from its State and vapour (SafeGrey), count cells; vapours below 2^44.
void GreysDouble(const double* vapour, const std::uint8_t* state, std::int32_t* grey,
                 std::size_t count);
