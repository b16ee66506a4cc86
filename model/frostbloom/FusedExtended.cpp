/*
 * Works out new long double vapours, one cell at a time, for a stretch of a row or for one of its
 * end cells. The three Sweep functions turn the lattice kind, the row's parity and the zero rule
 * into template constants once a call, through WithKernel and WithZeros, so the cell loops carry
 * no such choices. The kernels read the old diffusing parts through three row pointers and
 * overwrite the vapours. Findings add up over calls, so one TSpanFindings can serve a whole row.
 */
#include "FusedFormulas.h"
#include "FusedSpans.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using namespace FusedFormulas;

// Extended: one cell at a time on the x87 unit, the same formulas; values are moved as bytes,
// which is several times faster than an 80-bit load and store.
using TExtendedRows = TFreeRowsOf<long double>;

template <const TNeighbourhood& Hood, std::size_t Parity, TZeroSigns Zeros>
void FreeSpanExtended(const TExtendedRows& f, long double* out, long double* copy,
                      std::uint8_t* state, std::int32_t from, std::int32_t to,
                      TSpanFindings& found) {
    const long double* const rows[3] = {f.Up, f.Mid, f.Down};
    bool anyFreezes = false;
    for (std::int32_t x = from; x < to; ++x) {
        const auto at = [&](std::int32_t dy, std::int32_t dx) { return rows[dy + 1][x + dx]; };
        const auto next = NextFree<long double, Hood, Parity, Zeros>(at);
        // The next cell reads this column as its left neighbour from Mid, so out and Mid must be
        // different rows or it would see the new value.
        out[x] = next;
        std::memcpy(&copy[x], &rows[2][x], sizeof(long double));
        anyFreezes |= Freezes(next);
    }
    if (!anyFreezes)
        return;
    // States are touched only once some cell has reached 1. The stretch starts without frozen
    // cells, so each hit here is a newly developed one.
    for (std::int32_t x = from; x < to; ++x)
        if (Freezes(out[x])) {
            state[x] = 1;
            ++found.Developed;
        }
}

template <const TNeighbourhood& Hood, std::size_t Parity, TZeroSigns Zeros>
void MixedSpanExtended(const TExtendedRows& f, long double* vapour, long double* copy,
                       const std::uint8_t* receptive, std::uint8_t* state, long double supply,
                       std::int32_t from, std::int32_t to, TSpanFindings& found) {
    const long double* const rows[3] = {f.Up, f.Mid, f.Down};
    long double most = 0;
    for (std::int32_t x = from; x < to; ++x) {
        const auto at = [&](std::int32_t dy, std::int32_t dx) { return rows[dy + 1][x + dx]; };
        // The old vapour[x] still carries the bound part, so it is read before the store below.
        // With a new free part of 0.25, a receptive cell at 0.5 and a supply of 0.25, the bound
        // part becomes 0.75 and the new vapour 1, which freezes the cell.
        const long double next = Recombined(NextFree<long double, Hood, Parity, Zeros>(at),
                                            vapour[x], receptive[x] != 0, supply);
        vapour[x] = next;
        std::memcpy(&copy[x], &rows[2][x], sizeof(long double));
        if (Freezes(next))
            state[x] = 1;
        // Counted after the State is set, so cells frozen earlier and cells frozen now both count,
        // once each.
        found.Developed += state[x] > 0 ? 1 : 0;
        const long double size = std::fabs(next);
        most = size > most ? size : most;
    }
    // Rounding up keeps the order of magnitudes, so doing it once for the largest gives the same
    // as doing it for each cell.
    found.Largest = std::max(found.Largest, MagnitudeAbove(most));
}

template <const TNeighbourhood& Hood, std::size_t Parity>
void EndCellExtended(const TExtendedRows& f, const std::int32_t (&column)[3], long double& vapour,
                     bool receptive, std::uint8_t& state, long double supply,
                     TSpanFindings& found) {
    const long double* const rows[3] = {f.Up, f.Mid, f.Down};
    // The table holds the wrapped columns: for x = 0 in a row of 8 cells it is {7, 0, 1}, so dx =
    // -1 reads column 7.
    const auto at = [&](std::int32_t dy, std::int32_t dx) { return rows[dy + 1][column[dx + 1]]; };
    const long double next = Recombined(NextFree<long double, Hood, Parity, TZeroSigns::Exact>(at),
                                        vapour, receptive, supply);
    vapour = next;
    if (Freezes(next))
        state = 1;
    found.Developed += state > 0 ? 1 : 0;
    found.Largest = std::max(found.Largest, MagnitudeAbove(next));
}

// Calls body with the neighbourhood, the parity and the zero rule of a row as constants.
template <const TNeighbourhood& Hood, std::size_t Parity, class Body>
void WithZeros(TZeroSigns zeros, Body& body) {
    if (zeros == TZeroSigns::Exact)
        body.template operator()<Hood, Parity, TZeroSigns::Exact>();
    else
        body.template operator()<Hood, Parity, TZeroSigns::NoNegativeZero>();
}
template <class Body>
void WithKernel(TLatticeKind kind, std::int32_t parity, TZeroSigns zeros, Body&& body) {
    if (kind == TLatticeKind::Square)
        WithZeros<SquareNeighbourhood, 0>(zeros, body);
    else if (parity == 0)
        WithZeros<HexNeighbourhood, 0>(zeros, body);
    else
        WithZeros<HexNeighbourhood, 1>(zeros, body);
}

} // namespace

double MagnitudeAbove(long double v) {
    const long double size = std::fabs(v);
    // The cast may round down: 1 + 2^-60 becomes 1. The comparison in long double notices, and the
    // next double, 1 + 2^-52, is returned instead; an exact value is kept.
    const auto rounded = static_cast<double>(size);
    return static_cast<long double>(rounded) < size
               ? std::nextafter(rounded, std::numeric_limits<double>::infinity())
               : rounded;
}

void SweepFree(TLatticeKind kind, std::int32_t parity, TZeroSigns zeros,
               const TFreeRowsOf<long double>& f, long double* out, long double* copy,
               std::uint8_t* state, std::int32_t from, std::int32_t to, TSpanFindings& found) {
    WithKernel(kind, parity, zeros,
               [&]<const TNeighbourhood & Hood, std::size_t Parity, TZeroSigns Zeros>() {
                   FreeSpanExtended<Hood, Parity, Zeros>(f, out, copy, state, from, to, found);
               });
}

void SweepMixed(TLatticeKind kind, std::int32_t parity, TZeroSigns zeros,
                const TFreeRowsOf<long double>& f, long double* vapour, long double* copy,
                const std::uint8_t* receptive, std::uint8_t* state, long double supply,
                std::int32_t from, std::int32_t to, TSpanFindings& found) {
    WithKernel(kind, parity, zeros,
               [&]<const TNeighbourhood & Hood, std::size_t Parity, TZeroSigns Zeros>() {
                   MixedSpanExtended<Hood, Parity, Zeros>(f, vapour, copy, receptive, state, supply,
                                                          from, to, found);
               });
}

void SweepEndCell(TLatticeKind kind, std::int32_t parity, const TFreeRowsOf<long double>& f,
                  const std::int32_t (&column)[3], long double& vapour, bool receptive,
                  std::uint8_t& state, long double supply, TSpanFindings& found) {
    // Exact holds whether or not a diffusing part is -0, so the end cells need no zero rule from
    // the caller.
    WithKernel(kind, parity, TZeroSigns::Exact,
               [&]<const TNeighbourhood & Hood, std::size_t Parity, TZeroSigns>() {
                   EndCellExtended<Hood, Parity>(f, column, vapour, receptive, state, supply,
                                                 found);
               });
}
