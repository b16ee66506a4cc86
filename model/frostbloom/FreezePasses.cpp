#include "GrowthModel.h"

#include "RowKernels.h"
#include "VectorRows.h"

#include <algorithm>
#include <stdexcept>
#include <type_traits>

// The freeze and grey passes of a tick, each over rows split among the workers.

// Each cell's vapour becomes its new free part plus its new bound part, checked before it is
// stored, so no cell ever holds an overflowed value; a cell that reaches 1 freezes. Stops at an
// overflow and reports the cell, the cells before it written. Counts the developed cells.
template <class Real>
bool TGrowthModelOf<Real>::FreezeRange(std::size_t first, std::size_t end, TChunkReport& report) {
    // Local pointers: a store through a byte pointer could otherwise change any member.
    Real* const vapours = vapour_.data();
    const Real* const deltas = delta_.data();
    const std::uint8_t* const receptives = receptive_.data();
    std::uint8_t* const states = state_.data();
    const Real supply = supply_;
    std::int32_t developed = 0;
    std::uint16_t maxExponent = 0;
    std::size_t i = first;
    for (; i < end; ++i) {
        const TBitsOf<Real> bits(vapours[i]);
        if (!receptives[i] && bits.IsFinite() && TBitsOf<Real>(deltas[i]).IsPositiveZero()) {
            // (free + 0) + 0 is free itself, but for the sign of a zero, which no grey sees.
            if (bits.IsNegativeZero())
                vapours[i] = 0;
            maxExponent = std::max(maxExponent, bits.Exponent());
            if (bits.IsAtLeastOne())
                states[i] = 1;
            developed += states[i] > 0 ? 1 : 0;
            continue;
        }
        const bool receptive = receptives[i] != 0;
        const Real vapour = vapours[i];
        const Real nextFree = FreePart(receptive, vapour) + deltas[i];
        Real bound = BoundPart(receptive, vapour);
        if (GetsSupply(bound))
            bound = Supplied(supply, bound);
        const Real next = nextFree + bound;
        if (IsSmall(next)) [[likely]] {
            maxExponent = std::max(maxExponent, TExponents<Real>::SmallBound);
        } else {
            const std::uint16_t exponent = ExponentOf<Real>(next);
            if (exponent == TExponents<Real>::Infinite)
                break; // overflowed: this cell stays as it was
            maxExponent = std::max(maxExponent, exponent);
        }
        vapours[i] = next;
        if (Freezes(next))
            states[i] = 1;
        developed += states[i] > 0 ? 1 : 0;
    }
    report.Developed += developed;
    report.MaxVapourExponent = std::max(report.MaxVapourExponent, maxExponent);
    if (i == end)
        return true;
    report.FirstFailure = i;
    return false;
}

// Row by row, where the diffusion pass found cells that freezing leaves as they are, only the
// others are visited; such cells are never frozen, since they are not receptive, but their State
// is counted all the same.
template <class Real>
void TGrowthModelOf<Real>::FreezeRows(std::int32_t firstRow, std::int32_t endRow,
                                      TChunkReport& report) {
    const bool skipQuiet = substepClean_;
    for (std::int32_t y = firstRow; y < endRow; ++y) {
        const TRowQuiet& quiet = rowQuiet_[static_cast<std::size_t>(y)];
        const std::size_t row = Index(0, y);
        if (!skipQuiet || !quiet.Keeps) {
            if (!FreezeRange(row, row + static_cast<std::size_t>(cols_), report))
                return;
            continue;
        }
        const auto at = [&](std::int32_t x) { return row + static_cast<std::size_t>(x); };
        const auto countDeveloped = [&](std::int32_t from, std::int32_t to) {
            std::int32_t count = 0;
            for (std::int32_t x = from; x < to; ++x)
                count += state_[at(x)] > 0 ? 1 : 0;
            report.Developed += count;
        };
        // Left to right, so that a failure leaves the cells after it untouched.
        if (!FreezeRange(at(0), at(1), report))
            return;
        countDeveloped(1, quiet.From);
        if (!FreezeRange(at(quiet.From), at(quiet.To), report))
            return;
        countDeveloped(quiet.To, cols_ - 1);
        if (!FreezeRange(at(cols_ - 1), at(cols_), report))
            return;
        if (quiet.From > 1 || quiet.To < cols_ - 1)
            report.MaxVapourExponent = std::max(report.MaxVapourExponent, quiet.Exponent);
    }
}

template <class Real> std::int32_t TGrowthModelOf<Real>::FreezeOwingGreys() {
    if (!substepDone_)
        throw std::logic_error("FreezeCells needs a completed GrowthSubstep before it");
    substepDone_ = false;
    busyCurrent_ = false;
    ClearReports();
    ForEachChunk([&](int chunk, std::int32_t firstRow, std::int32_t endRow) {
        FreezeRows(firstRow, endRow, reports_[static_cast<std::size_t>(chunk)]);
    });
    const TChunkReport found = Merged();
    maxVapourExponent_ = found.MaxVapourExponent;
    vapourBound_.reset();
    greysCurrent_ = false;
    greysOwed_ = true;
    return found.Developed;
}

template <class Real> void TGrowthModelOf<Real>::FreezeCells() {
    if (!substepDone_)
        throw std::logic_error("FreezeCells needs a completed GrowthSubstep before it");
    // The greys owed are those of the cells before they change: a grey pass that fails leaves
    // them to the cells it does not reach.
    SettleGreys();
    busyCurrent_ = false;
    substepDone_ = false;
    ClearReports();
    constexpr std::uint16_t sumSafe = TExponents<Real>::SumSafe;
    const bool supplySafe = !supplyRead_ || ExponentOf<Real>(supply_) < sumSafe - 1;
    // Parts each under half the largest power of two cannot overflow when recombined, so the
    // workers cannot fail.
    const bool cannotFail = substepClean_ && supplySafe && maxBoundExponent_ < sumSafe - 1 &&
                            maxNextFreeExponent_ < sumSafe;
    if (cannotFail) {
        ForEachChunk([&](int chunk, std::int32_t firstRow, std::int32_t endRow) {
            FreezeRows(firstRow, endRow, reports_[static_cast<std::size_t>(chunk)]);
        });
    } else {
        FreezeRows(0, rows_, reports_[0]);
        if (reports_[0].FirstFailure != None)
            throw EOverflow();
    }
    maxVapourExponent_ = Merged().MaxVapourExponent;
    vapourBound_.reset();
    greysCurrent_ = false;
}

// ---- The grey pass

// Stops at the first cell whose grey fails and reports it; the caller raises that cell's error.
template <class Real>
void TGrowthModelOf<Real>::GreyRange(std::size_t first, std::size_t end, TChunkReport& report) {
    std::int32_t developed = 0;
    for (std::size_t i = first; i < end; ++i) {
        const std::int32_t state = state_[i];
        if (state > 0)
            ++developed;
        try {
            brightness_[i] = GrowthBrightness(state, vapour_[i]);
        } catch (const EMathError&) {
            report.FirstFailure = i;
            break;
        }
    }
    report.Developed = developed;
}

template <class Real> std::int32_t TGrowthModelOf<Real>::GreyPass() {
    // The cells a failing grey does not reach keep the greys they had.
    SettleGreys();
    ClearReports();
    greysCurrent_ = false;
    const bool cannotFail =
        maxVapourExponent_.has_value() && *maxVapourExponent_ < TExponents<Real>::GreySafe;
    if (!cannotFail) {
        GreyRange(0, vapour_.size(), reports_[0]);
        const std::size_t failed = reports_[0].FirstFailure;
        if (failed != None)
            GrowthBrightness(state_[failed], vapour_[failed]); // throws that cell's error
    } else {
        ForEachChunk([&](int chunk, std::int32_t firstRow, std::int32_t endRow) {
            GreyRange(Index(0, firstRow), Index(0, endRow),
                      reports_[static_cast<std::size_t>(chunk)]);
        });
    }
    greysCurrent_ = true;
    return Merged().Developed;
}

template class TGrowthModelOf<long double>;
template class TGrowthModelOf<double>;
