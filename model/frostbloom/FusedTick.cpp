#include "GrowthModel.h"

#include "FusedSpans.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

// A tick in one sweep over the cells after the classification. Each worker takes its rows
// in order, each row's new vapours worked out and written at once, from copies of the rows above
// and of the row itself made before they were written; the first and last rows of every worker's
// share are copied beforehand for the workers next to it. So each vapour is read once and written
// once a tick, no diffusion increment goes through memory, and the greys wait until they are
// read. Cells far from the crystal whose whole neighbourhood still holds the reset's background
// are not visited at all (busy_). Every cell takes the operations of the passes one by one, in
// their order.

namespace {

// Vapours and supply below 2^40 keep every value of a tick below 2^44: nothing can overflow.
template <class Real> constexpr std::uint16_t FusedExponentBound = TExponents<Real>::Bias + 40;
constexpr double FusedSupplyBound = 0x1p40;

} // namespace

template <class Real> bool TGrowthModelOf<Real>::FusedTickFits() const {
    return cols_ >= 3 && rows_ >= 2 && maxVapourExponent_.has_value() &&
           *maxVapourExponent_ < FusedExponentBound<Real>;
}

template <class Real> void TGrowthModelOf<Real>::CopyFreeRow(std::int32_t y, Real* to) const {
    CopyFreeColumns(y, 0, cols_, to);
}

template <class Real>
void TGrowthModelOf<Real>::CopyFreeColumns(std::int32_t y, std::int32_t from, std::int32_t to,
                                           Real* copy) const {
    const std::size_t first = Index(0, y);
    std::memcpy(copy + from, &vapour_[first + static_cast<std::size_t>(from)],
                static_cast<std::size_t>(to - from) * sizeof(Real));
    if (!rowReceptive_[static_cast<std::size_t>(y)])
        return;
    const std::uint8_t* receptive = &receptive_[first];
    const auto [lo, hi] = rowExtent_[static_cast<std::size_t>(y)];
    for (std::int32_t x = std::max(lo, from); x < std::min(hi, to); ++x)
        copy[x] = FreePart(receptive[x] != 0, copy[x]);
}

template <class Real> void TGrowthModelOf<Real>::SettleGreys() const {
    const std::lock_guard lock(greysMutex_.Mutex);
    if (!greysOwed_)
        return;
    const bool fastGreys =
        maxVapourExponent_.has_value() && *maxVapourExponent_ < TExponents<Real>::Bias + 44;
    ForEachChunk([&](int /*chunk*/, std::int32_t firstRow, std::int32_t endRow) {
        const std::size_t first = Index(0, firstRow);
        const std::size_t count = Index(0, endRow) - first;
        auto* const greys = const_cast<std::int32_t*>(&brightness_[first]);
        // The vector kernel's rounding holds below 2^44; the greys owed cannot fail in any case.
        if constexpr (!Extended) {
            if (fastGreys) {
                GreysDouble(&vapour_[first], &state_[first], greys, count);
                return;
            }
        }
        for (std::size_t i = 0; i < count; ++i)
            greys[i] = SafeGrey<Real>(state_[first + i], vapour_[first + i]);
    });
    greysOwed_ = false;
    greysCurrent_ = true;
}

template <class Real>
std::int32_t TGrowthModelOf<Real>::FusedTick(const TValueReader<Real>& supply) {
    substepDone_ = false;
    supplyRead_ = false;
    substepClean_ = true;
    const auto cols = static_cast<std::size_t>(cols_);
    const auto buffersOf = [&](int chunk) {
        return &rowBuffers_[static_cast<std::size_t>(chunk) * RowBuffers * cols];
    };
    // The classification, and then in buffers 0 and 1 of a worker the diffusing parts of its first
    // and last rows, for the workers next to it: in one go, since they are its own rows.
    ClearReports();
    ForEachChunk([&](int chunk, std::int32_t firstRow, std::int32_t endRow) {
        ClassifyRows(reports_[static_cast<std::size_t>(chunk)], firstRow, endRow);
        CopyFreeRow(firstRow, buffersOf(chunk));
        CopyFreeRow(endRow - 1, buffersOf(chunk) + cols);
    });
    // With every vapour below 2^40 neither the increments nor free + delta can overflow, so the
    // supply is read exactly when there is a cell with a positive bound part. A failing read
    // leaves every cell as it was.
    const TChunkReport classified = Merged();
    maxBoundExponent_ = classified.MaxBoundExponent;
    if (classified.FirstQualifying != None) {
        supply_ = supply();
        supplyRead_ = true;
    }
    if (supplyRead_ && !(std::fabs(supply_) < FusedSupplyBound)) {
        // A large supply: the passes one by one, with the value read.
        DiffusionPass();
        supplyRead_ = false;
        const Real value = supply_;
        SupplyPass([value] { return value; });
        substepDone_ = true;
        return FinishTick();
    }
    if (!busyCurrent_)
        std::fill(busy_.begin(), busy_.end(), std::pair<std::int32_t, std::int32_t>{0, cols_});
    ClearReports();
    ForEachChunk([&](int chunk, std::int32_t firstRow, std::int32_t endRow) {
        FusedRows(chunk, firstRow, endRow);
    });
    std::swap(busy_, busyNext_);
    busyCurrent_ = quietUsable_;
    const TChunkReport found = Merged();
    // The cells of the free kernel are not measured: their vapours stay below the bound before
    // the tick, but for the roundings (SweepFree).
    const double before = vapourBound_.has_value()
                              ? *vapourBound_
                              : std::ldexp(1.0, *maxVapourExponent_ - TExponents<Real>::Bias + 1);
    const double bound = std::max(found.LargestMeasured, before * (1 + 0x1p-40));
    vapourBound_ = bound;
    maxVapourExponent_ = ExponentOf<Real>(static_cast<Real>(bound));
    greysCurrent_ = false;
    greysOwed_ = true;
    // Every vapour is now a sum of the rule, none of them -0.
    noNegativeZero_ = true;
    return found.Developed;
}

template <class Real>
void TGrowthModelOf<Real>::FusedRows(int chunk, std::int32_t firstRow, std::int32_t endRow) {
    using TColumns = std::pair<std::int32_t, std::int32_t>;
    const auto cols = static_cast<std::size_t>(cols_);
    const int chunks = ChunkCount();
    Real* const buffers = &rowBuffers_[static_cast<std::size_t>(chunk) * RowBuffers * cols];
    const auto edgeOf = [&](int other, std::size_t which) -> const Real* {
        return &rowBuffers_[static_cast<std::size_t>(other) * RowBuffers * cols + which * cols];
    };
    // The workers before and after this one, around the torus.
    const Real* const above = edgeOf((chunk + chunks - 1) % chunks, 1);
    const Real* const below = edgeOf((chunk + 1) % chunks, 0);
    // Buffers 2 to 4: row y's diffusing parts in buffer 2 + y mod 3, copied before the row is
    // written, so that the rows after it still see them as they were: by the sweep of the row
    // above, which reads them anyway, where they are the vapours themselves. That sweep covers
    // the row's busy columns; the others hold the background, which a buffer gets where it held
    // something else (dirty). Buffer 5 takes the sweep's copy where none is wanted.
    std::int32_t held[3] = {-1, -1, -1};
    TColumns dirty[3] = {{0, cols_}, {0, cols_}, {0, cols_}};
    Real* const unwanted = buffers + 5 * cols;
    const auto slotOf = [](std::int32_t y) { return static_cast<std::size_t>(y) % 3; };
    // Fills columns a to b of a buffer with the background.
    const auto fill = [&](Real* copy, std::int32_t a, std::int32_t b) {
        if (a < b)
            std::fill(copy + a, copy + b, quietValue_);
    };
    // Prepares a buffer for a copy of row columns from to to: the background where it held
    // something else before.
    const auto prepare = [&](std::size_t slot, std::int32_t from, std::int32_t to) {
        Real* copy = buffers + (2 + slot) * cols;
        const TColumns stale = dirty[slot];
        if (from < to) {
            fill(copy, stale.first, std::min(stale.second, from));
            fill(copy, std::max(stale.first, to), stale.second);
            dirty[slot] = {from, to};
        } else {
            fill(copy, stale.first, stale.second);
            dirty[slot] = {0, 0};
        }
        return copy;
    };
    const auto copyOf = [&](std::int32_t y) -> const Real* {
        const std::size_t slot = slotOf(y);
        Real* copy = buffers + (2 + slot) * cols;
        if (held[slot] != y) {
            // Outside its busy columns the row holds the background.
            const TColumns busy = busy_[static_cast<std::size_t>(y)];
            prepare(slot, busy.first, busy.second);
            if (busy.first < busy.second)
                CopyFreeColumns(y, busy.first, busy.second, copy);
            held[slot] = y;
        }
        return copy;
    };
    TChunkReport& report = reports_[static_cast<std::size_t>(chunk)];
    double largest = 0;
    for (std::int32_t y = firstRow; y < endRow; ++y) {
        // The cells that may change: within a column of a busy cell in the three rows; past an
        // end of the row, that reaches around to the other end.
        std::int32_t from = cols_;
        std::int32_t to = 0;
        for (const std::int32_t r : {y - 1, y, y + 1}) {
            const TColumns busy = busy_[static_cast<std::size_t>(WrapRow(r))];
            if (busy.first < busy.second) {
                from = std::min(from, busy.first - 1);
                to = std::max(to, busy.second + 1);
            }
        }
        if (from < to && (from < 1 || to > cols_ - 1)) {
            from = 0;
            to = cols_;
        }
        Real* copy = unwanted;
        std::int32_t copied = -1;
        const Real* down = below;
        if (y != endRow - 1) {
            if (rowReceptive_[static_cast<std::size_t>(y) + 1]) {
                down = copyOf(y + 1);
            } else {
                down = &vapour_[Index(0, y + 1)];
                copied = y + 1;
                // The sweep copies columns from to to; the rest of row y + 1 is background.
                copy = prepare(slotOf(copied), from, to);
            }
        }
        if (from < to) {
            // Row y - 1 was copied before it was written, by the sweep of the one before.
            const Real* const up = y == firstRow ? above : copyOf(y - 1);
            FusedRow(y, {up, copyOf(y), down}, copy, from, to, report, largest);
            busyNext_[static_cast<std::size_t>(y)] = BusyAfter(y, from, to);
        } else {
            busyNext_[static_cast<std::size_t>(y)] = {0, 0};
        }
        if (copied >= 0)
            held[slotOf(copied)] = copied;
    }
    report.LargestMeasured = std::max(report.LargestMeasured, largest);
}

template <class Real>
std::pair<std::int32_t, std::int32_t>
TGrowthModelOf<Real>::BusyAfter(std::int32_t y, std::int32_t from, std::int32_t to) const {
    if (!quietUsable_)
        return {0, cols_};
    const std::size_t row = Index(0, y);
    const auto quiet = [&](std::int32_t x) {
        const auto i = row + static_cast<std::size_t>(x);
        return SameBits(vapour_[i], quietValue_) && state_[i] == 0;
    };
    while (from < to && quiet(from))
        ++from;
    while (to > from && quiet(to - 1))
        --to;
    if (from == to)
        return {0, 0};
    return {from, to};
}

// Row y's new vapours and States from the diffusing parts of it and the rows around it, over
// columns from to to: either the whole row or columns within 1 to cols - 1. Cells outside the
// stretch of receptive ones (all of them on most rows) have no bound part, and none is frozen:
// they take the shorter kernel.
template <class Real>
void TGrowthModelOf<Real>::FusedRow(std::int32_t y, const Real* const (&f)[3], Real* copy,
                                    std::int32_t from, std::int32_t to, TChunkReport& report,
                                    double& largest) {
    const TFreeRowsOf<Real> rows{f[0], f[1], f[2]};
    const std::size_t row = Index(0, y);
    Real* const vapours = &vapour_[row];
    std::uint8_t* const states = &state_[row];
    const std::uint8_t* const receptives = &receptive_[row];
    const std::int32_t parity = y & 1;
    const TZeroSigns zeros = noNegativeZero_ ? TZeroSigns::NoNegativeZero : TZeroSigns::Exact;
    TSpanFindings found{largest, 0};
    const auto endCell = [&](std::int32_t x) {
        const std::int32_t column[3] = {x == 0 ? cols_ - 1 : x - 1, x, x == cols_ - 1 ? 0 : x + 1};
        SweepEndCell(kind_, parity, rows, column, vapours[x], receptives[x] != 0, states[x],
                     supply_, found);
    };
    const auto freeSpan = [&](std::int32_t a, std::int32_t b) {
        if (a < b)
            SweepFree(kind_, parity, zeros, rows, vapours, copy, states, a, b, found);
    };
    const bool whole = from == 0;
    const std::int32_t first = whole ? 1 : from;
    const std::int32_t end = whole ? cols_ - 1 : to;
    if (whole) {
        copy[0] = rows.Down[0];
        copy[cols_ - 1] = rows.Down[cols_ - 1];
        endCell(0);
    }
    // The receptive cells are busy, so within the columns swept.
    std::int32_t lo = end;
    std::int32_t hi = end;
    if (rowReceptive_[static_cast<std::size_t>(y)]) {
        const auto extent = rowExtent_[static_cast<std::size_t>(y)];
        lo = std::clamp(extent.first, first, end);
        hi = std::clamp(extent.second, lo, end);
    }
    freeSpan(first, lo);
    if (lo < hi)
        SweepMixed(kind_, parity, zeros, rows, vapours, copy, receptives, states, supply_, lo, hi,
                   found);
    freeSpan(hi, end);
    if (whole)
        endCell(cols_ - 1);
    report.Developed += found.Developed;
    largest = found.Largest;
}

template bool TGrowthModelOf<long double>::FusedTickFits() const;
template bool TGrowthModelOf<double>::FusedTickFits() const;
template std::int32_t
TGrowthModelOf<long double>::FusedTick(const TValueReader<long double>& supply);
template std::int32_t TGrowthModelOf<double>::FusedTick(const TValueReader<double>& supply);
template void TGrowthModelOf<long double>::SettleGreys() const;
template void TGrowthModelOf<double>::SettleGreys() const;
