#include "GrowthModel.h"

#include "RowKernels.h"
#include "VectorRows.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

// The passes of a tick, each over rows split among the workers.

template <class Real> void TGrowthModelOf<Real>::ClassificationPass() {
    ClearReports();
    ForEachChunk([&](int chunk, std::int32_t firstRow, std::int32_t endRow) {
        ClassifyRows(reports_[static_cast<std::size_t>(chunk)], firstRow, endRow);
    });
}

namespace {

// The first frozen cell of a row and one past the last, {0, 0} when there is none; eight States
// at a time, as one word.
std::pair<std::int32_t, std::int32_t> FrozenExtent(const std::uint8_t* row, std::int32_t cols) {
    constexpr std::int32_t word = 8;
    const auto wordAt = [&](std::int32_t x) {
        std::uint64_t w = 0;
        std::memcpy(&w, row + x, sizeof w);
        return w;
    };
    std::int32_t lo = 0;
    while (lo + word <= cols && wordAt(lo) == 0)
        lo += word;
    while (lo < cols && row[lo] == 0)
        ++lo;
    if (lo == cols)
        return {0, 0};
    std::int32_t hi = cols;
    while (hi - word >= lo && wordAt(hi - word) == 0)
        hi -= word;
    while (row[hi - 1] == 0)
        --hi;
    return {lo, hi};
}

} // namespace

template <class Real>
void TGrowthModelOf<Real>::ClassifyRows(TChunkReport& report, std::int32_t firstRow,
                                        std::int32_t endRow) {
    using TExtent = std::pair<std::int32_t, std::int32_t>;
    // Frozen cells are busy: where the busy columns are known, only they are looked at.
    const auto frozenIn = [&](std::int32_t y) -> TExtent {
        const std::int32_t row = WrapRow(y);
        TExtent within{0, cols_};
        if (busyCurrent_)
            within = busy_[static_cast<std::size_t>(row)];
        if (within.first >= within.second)
            return {0, 0};
        const TExtent e =
            FrozenExtent(&state_[Index(within.first, row)], within.second - within.first);
        if (e.first >= e.second)
            return {0, 0};
        return {e.first + within.first, e.second + within.first};
    };
    std::size_t firstQualifying = None;
    std::uint16_t maxBoundExponent = 0;
    TExtent frozenAbove = frozenIn(firstRow - 1);
    TExtent frozenHere = frozenIn(firstRow);
    for (std::int32_t y = firstRow; y < endRow; ++y) {
        const TExtent frozenBelow = frozenIn(y + 1);
        std::uint8_t* receptive = &receptive_[Index(0, y)];
        std::uint8_t& rowReceptive = rowReceptive_[static_cast<std::size_t>(y)];
        // Every receptive cell lies within one column of a frozen cell in the three rows; past
        // an end of the row, that reaches around to the other end.
        std::int32_t lo = cols_;
        std::int32_t hi = 0;
        for (const TExtent& e : {frozenAbove, frozenHere, frozenBelow})
            if (e.first < e.second) {
                lo = std::min(lo, e.first - 1);
                hi = std::max(hi, e.second + 1);
            }
        frozenAbove = frozenHere;
        frozenHere = frozenBelow;
        // Far from the crystal no State is set in the three rows, and no cell is receptive. A
        // row that had none has its receptive bytes cleared already.
        if (lo >= hi) {
            if (rowReceptive != 0)
                std::memset(receptive, 0, static_cast<std::size_t>(cols_));
            rowReceptive = 0;
            continue;
        }
        if (lo < 0 || hi > cols_) {
            lo = 0;
            hi = cols_;
        }
        const std::uint8_t* rows[3] = {&state_[Index(0, WrapRow(y - 1))], &state_[Index(0, y)],
                                       &state_[Index(0, WrapRow(y + 1))]};
        rowReceptive =
            WithRowNeighbourhood(kind_, y, [&]<const TNeighbourhood & Hood, std::size_t Parity>() {
                return ClassifyRow<Hood, Parity>(rows, receptive, cols_);
            });
        if (rowReceptive == 0)
            continue;
        rowExtent_[static_cast<std::size_t>(y)] = {lo, hi};
        // Receptive cells are busy.
        auto& busy = busy_[static_cast<std::size_t>(y)];
        busy = busy.first < busy.second
                   ? std::pair{std::min(busy.first, lo), std::max(busy.second, hi)}
                   : std::pair{lo, hi};
        // The receptive cells' vapour stays as their bound part: the largest exponent among them,
        // and the first positive one, where the supply is read.
        const Real* vapour = &vapour_[Index(0, y)];
        // Without a branch per cell, so that the loop runs on vectors.
        std::uint16_t rowMax = 0;
        for (std::int32_t x = lo; x < hi; ++x) {
            const auto keep = static_cast<std::uint16_t>(-static_cast<int>(receptive[x] != 0));
            const std::uint16_t exponent = TBitsOf<Real>(vapour[x]).Exponent() & keep;
            rowMax = exponent > rowMax ? exponent : rowMax;
        }
        maxBoundExponent = std::max(maxBoundExponent, rowMax);
        for (std::int32_t x = lo; firstQualifying == None && x < hi; ++x)
            if (receptive[x] != 0 && TBitsOf<Real>(vapour[x]).IsPositive())
                firstQualifying = Index(x, y);
    }
    report.FirstQualifying = firstQualifying;
    report.MaxBoundExponent = maxBoundExponent;
}

template <class Real> Real TGrowthModelOf<Real>::FreeAt(std::size_t index) const {
    return FreePart(receptive_[index] != 0, vapour_[index]);
}

template <class Real> void TGrowthModelOf<Real>::DiffusionPass() {
    // The increments' lattice, on the first tick that needs it.
    if (delta_.size() == 0)
        delta_ = {vapour_.size(), DeltaSlot};
    ForEachChunk([&](int chunk, std::int32_t firstRow, std::int32_t endRow) {
        DiffuseRows(chunk, reports_[static_cast<std::size_t>(chunk)], firstRow, endRow);
    });
}

// Inputs are always finite, so a non-finite result means an operation overflowed: the delta in
// the diffusion pass, free + delta in the supply pass, which is worked out here already.
template <class Real>
void TGrowthModelOf<Real>::DiffuseNarrowRow(TChunkReport& report, std::int32_t y) {
    for (std::int32_t x = 0; x < cols_; ++x) {
        const std::size_t i = Index(x, y);
        // Each neighbour wrapped on its own, and the cell itself skipped where it is its own
        // neighbour.
        const auto& offsets = NeighbourhoodOf(kind_).ByParity[static_cast<std::size_t>(y & 1)];
        Real delta = 0;
        for (std::size_t k = 0; k < NeighbourhoodOf(kind_).Count; ++k) {
            const auto [nx, ny] = Neighbour(x, y, static_cast<int>(k));
            if (nx != x || ny != y)
                delta = (FreeAt(Index(nx, ny)) - FreeAt(i)) * WeightOf<Real>(offsets[k]) + delta;
        }
        delta_[i] = delta;
        const Real nextFree = FreeAt(i) + delta_[i];
        if (report.FirstDeltaOverflow == None && !TBitsOf<Real>(delta_[i]).IsFinite())
            report.FirstDeltaOverflow = i;
        if (report.FirstFreeOverflow == None && !TBitsOf<Real>(nextFree).IsFinite())
            report.FirstFreeOverflow = i;
        report.MaxNextFreeExponent =
            std::max(report.MaxNextFreeExponent, ExponentOf<Real>(nextFree));
    }
}

// With at least three columns and two rows no neighbour is the cell itself, and every cell takes
// the same rounded operations as the reference step's DiffuseCell, with the columns wrapped once
// per cell instead of once per neighbour. Smaller lattices take one cell at a time.
template <class Real>
void TGrowthModelOf<Real>::DiffuseRows(int chunk, TChunkReport& report, std::int32_t firstRow,
                                       std::int32_t endRow) {
    if (cols_ < 3 || rows_ < 2) {
        for (std::int32_t y = firstRow; y < endRow; ++y) {
            DiffuseNarrowRow(report, y);
            rowQuiet_[static_cast<std::size_t>(y)] = {};
        }
        return;
    }
    const auto cols = static_cast<std::size_t>(cols_);
    // The diffusing parts of a row are its vapour itself, except on a row with receptive cells,
    // whose diffusing parts are copied with those cells at 0. The worker keeps its last three
    // copies, so each such row is copied once in the pass.
    Real* buffers = &rowBuffers_[static_cast<std::size_t>(chunk) * RowBuffers * cols];
    std::int32_t copied[3] = {-1, -1, -1}; // the row each buffer holds
    const auto diffusingRow = [&](std::int32_t row, const std::int32_t(&wanted)[3]) {
        const std::size_t first = Index(0, row);
        if (!rowReceptive_[static_cast<std::size_t>(row)])
            return static_cast<const Real*>(&vapour_[first]);
        int slot = 0;
        while (slot < 3 && copied[slot] != row)
            ++slot;
        if (slot < 3)
            return static_cast<const Real*>(&buffers[slot * cols]);
        // A buffer whose row is not one of the three rows wanted now: the row to copy is wanted
        // and held by none, so at most two buffers hold wanted rows.
        slot = 0;
        while (slot < 2 && (copied[slot] == wanted[0] || copied[slot] == wanted[1] ||
                            copied[slot] == wanted[2]))
            ++slot;
        Real* copy = &buffers[static_cast<std::size_t>(slot) * cols];
        // Moved as bytes: an 80-bit load and store on the x87 stack is several times slower.
        std::memcpy(copy, &vapour_[first], cols * sizeof(Real));
        const std::uint8_t* receptive = &receptive_[first];
        for (std::size_t x = 0; x < cols; ++x)
            if (receptive[x])
                std::memset(&copy[x], 0, sizeof(Real));
        copied[slot] = row;
        return static_cast<const Real*>(copy);
    };
    for (std::int32_t y = firstRow; y < endRow; ++y) {
        const std::int32_t rowAt[3] = {WrapRow(y - 1), y, WrapRow(y + 1)};
        const Real* f[3] = {diffusingRow(rowAt[0], rowAt), diffusingRow(rowAt[1], rowAt),
                            diffusingRow(rowAt[2], rowAt)};
        Real* d = &delta_[Index(0, y)];
        TRowFindings<Real> found;
        TRowQuiet& quiet = rowQuiet_[static_cast<std::size_t>(y)];
        if (quiet.ZeroKnown) {
            found.ZeroFrom = quiet.From;
            found.ZeroTo = quiet.To;
        }
        WithRowNeighbourhood(kind_, y, [&]<const TNeighbourhood & Hood, std::size_t Parity>() {
            DiffuseRow<Real, Hood, Parity>(f, d, cols_, found);
        });
        report.MaxNextFreeExponent =
            std::max(report.MaxNextFreeExponent, found.MaxNextFreeExponent);
        const TBitsOf<Real> value = found.Reference;
        quiet = {found.QuietFrom, found.QuietTo,
                 rowReceptive_[static_cast<std::size_t>(y)] == 0 && value.IsFinite() &&
                     !value.IsNegative() && !value.IsAtLeastOne(),
                 value.Exponent(), true};
        if (!found.AnyLarge)
            continue;
        // Rare: the exponents of free + delta, and the columns where the delta and free + delta
        // first overflowed.
        for (std::int32_t x = 0; x < cols_; ++x) {
            const std::size_t i = Index(x, y);
            const TBitsOf<Real> next(f[1][x] + delta_[i]);
            if (report.FirstDeltaOverflow == None && !TBitsOf<Real>(delta_[i]).IsFinite())
                report.FirstDeltaOverflow = i;
            if (report.FirstFreeOverflow == None && !next.IsFinite())
                report.FirstFreeOverflow = i;
            report.MaxNextFreeExponent = std::max(report.MaxNextFreeExponent, next.Exponent());
        }
    }
}

// For each cell in sweep order: free becomes free + delta, an overflow being an error at that
// cell; then, where the bound part is positive, the supply is added to it. The supply text
// cannot change within a tick, so it is read once, at the first such cell, and the value serves
// all of them.
template <class Real> void TGrowthModelOf<Real>::SupplyPass(const TValueReader<Real>& supply) {
    const TChunkReport found = Merged();
    maxBoundExponent_ = found.MaxBoundExponent;
    maxNextFreeExponent_ = found.MaxNextFreeExponent;
    // The diffusion pass ends before the supply pass begins.
    if (found.FirstDeltaOverflow != None)
        throw EOverflow();
    // At a qualifying cell free + delta comes first, then the read.
    if (found.FirstQualifying != None && found.FirstQualifying < found.FirstFreeOverflow) {
        supply_ = supply();
        supplyRead_ = true;
    }
    if (found.FirstFreeOverflow != None)
        throw EOverflow();
    if (!supplyRead_)
        return;
    // Two values each under half the largest power of two cannot overflow when added.
    constexpr std::uint16_t sumSafe = TExponents<Real>::SumSafe;
    if (ExponentOf<Real>(supply_) < sumSafe && maxBoundExponent_ < sumSafe)
        return;
    for (std::size_t i = found.FirstQualifying; i < vapour_.size(); ++i)
        if (receptive_[i] && GetsSupply(vapour_[i]) &&
            !TBitsOf<Real>(Supplied(supply_, vapour_[i])).IsFinite())
            throw EOverflow();
}

template <class Real> Real TGrowthModelOf<Real>::FreeVapour(std::int32_t x, std::int32_t y) const {
    const std::size_t i = Index(x, y);
    // Before any diffusion pass there are no increments.
    return delta_.size() == 0 ? FreeAt(i) : FreeAt(i) + delta_[i];
}

template <class Real> Real TGrowthModelOf<Real>::BoundVapour(std::int32_t x, std::int32_t y) const {
    const std::size_t i = Index(x, y);
    if (!receptive_[i])
        return 0;
    const Real bound = vapour_[i];
    return GetsSupply(bound) ? Supplied(supply_, bound) : bound;
}

template <class Real>
Real TGrowthModelOf<Real>::DiffusionDelta(std::int32_t x, std::int32_t y) const {
    return delta_.size() == 0 ? Real{0} : delta_[Index(x, y)];
}

template class TGrowthModelOf<long double>;
template class TGrowthModelOf<double>;
