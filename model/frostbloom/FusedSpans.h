#pragma once

#include "LatticeGeometry.h"

#include <cstdint>

// Kernels of the one-sweep tick: each cell's new vapour straight from the diffusing parts of its
// row and the rows above and below, the diffusion increment never stored. In binary64 each vector
// lane is one cell and takes the rounded operations of the passes in their order, so the results
// are the same bits on any machine and at any vector width (GCC function multiversioning picks
// it); the extended kernels take one cell at a time. Callers guarantee that nothing can overflow:
// every vapour and the supply below 2^40.

// Where the kernels may take the first neighbour's term as the increment's start instead of
// adding it to +0. The two differ only in the sign of a zero, and a cell's own diffusing part
// added to either gives the same bits unless that part is -0: with no vapour -0 (so after any
// tick) nothing can differ.
enum class TZeroSigns { Exact, NoNegativeZero };

// The rows around one row y, as its diffusing parts: up, mid and down for rows y - 1, y and y + 1.
// mid must not be the row being written.
template <class Real> struct TFreeRowsOf {
    const Real* Up;
    const Real* Mid;
    const Real* Down;
};

struct TSpanFindings {
    double Largest = 0; // the largest magnitude of the new vapours (or more), but see SweepFree
    std::int32_t Developed = 0; // cells whose State is above 0 afterwards
};

// Both kernels also copy the row below, f.Down, into copy (columns from to to): its diffusing
// parts, which the next row needs after this row's sweep has written its vapours.

// Columns from to to (not included, 1 <= from, to <= cols - 1) of a stretch without receptive
// cells, so none frozen: out[x] = mid[x] + delta. A cell whose new vapour reaches 1 freezes
// (state[x] = 1); Developed counts those. Largest is left alone: each new vapour is, but for
// roundings, a mean of the diffusing parts around it with weights that add up to 1, so its
// magnitude is below (1 + 2^-40) times theirs.
void SweepFree(TLatticeKind kind, std::int32_t parity, TZeroSigns zeros,
               const TFreeRowsOf<double>& f, double* out, double* copy, std::uint8_t* state,
               std::int32_t from, std::int32_t to, TSpanFindings& found);
void SweepFree(TLatticeKind kind, std::int32_t parity, TZeroSigns zeros,
               const TFreeRowsOf<long double>& f, long double* out, long double* copy,
               std::uint8_t* state, std::int32_t from, std::int32_t to, TSpanFindings& found);

// Columns from to to (not included, same bounds) with receptive cells among them: vapour[x]
// becomes (mid[x] + delta) + its bound part, the supply added to a positive one; a cell that
// reaches 1 freezes.
void SweepMixed(TLatticeKind kind, std::int32_t parity, TZeroSigns zeros,
                const TFreeRowsOf<double>& f, double* vapour, double* copy,
                const std::uint8_t* receptive, std::uint8_t* state, double supply,
                std::int32_t from, std::int32_t to, TSpanFindings& found);
void SweepMixed(TLatticeKind kind, std::int32_t parity, TZeroSigns zeros,
                const TFreeRowsOf<long double>& f, long double* vapour, long double* copy,
                const std::uint8_t* receptive, std::uint8_t* state, long double supply,
                std::int32_t from, std::int32_t to, TSpanFindings& found);

// The same for one cell whose neighbours' columns are given (the two end cells of a row, whose
// neighbours wrap around).
void SweepEndCell(TLatticeKind kind, std::int32_t parity, const TFreeRowsOf<double>& f,
                  const std::int32_t (&column)[3], double& vapour, bool receptive,
                  std::uint8_t& state, double supply, TSpanFindings& found);
void SweepEndCell(TLatticeKind kind, std::int32_t parity, const TFreeRowsOf<long double>& f,
                  const std::int32_t (&column)[3], long double& vapour, bool receptive,
                  std::uint8_t& state, long double supply, TSpanFindings& found);

// A double at least |v|: the magnitude rounded up where it is not a double.
double MagnitudeAbove(long double v);

// Every cell's grey from its State and vapour (SafeGrey), count cells; vapours below 2^44.
void GreysDouble(const double* vapour, const std::uint8_t* state, std::int32_t* grey,
                 std::size_t count);
