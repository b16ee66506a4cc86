/*
 * Runs a growth model on a wrapped lattice: allocates its arrays, resets or loads them, and drives
 * each tick. A tick is either one fused sweep or a sequence of classification, diffusion, supply,
 * freezing and greys. Passes leave what they learn in flags and exponent bounds, which later steps
 * consult to choose a faster route, and Forget withdraws that knowledge. Rows are split into
 * chunks whose reports are merged afterwards. Greys can stay owed after a tick, so code that reads
 * Brightness settles them first.
 */
#include "GrowthModel.h"

#include "FloatErrors.h"
#include "FusedSpans.h"
#include "LatticePaint.h"
#include "RealBits.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

std::int32_t GrowthBrightness(const TCell& cell) {
    return GrowthBrightness(cell.State(), cell.Vapour);
}

// ---- Cells as views

TCell TCellRange::TIterator::operator*() const {
    return model_->CellAt(index_);
}

std::size_t TCellRange::size() const {
    return model_->vapour_.size();
}

// AllCells settles the greys and calls Forget once, when it makes the range; access to an element
// does neither.
TCell TCellRange::operator[](std::size_t index) const {
    return model_->CellAt(index);
}

// ---- Construction and threads

template <class Real>
std::optional<std::uint64_t> TGrowthModelOf<Real>::MemoryNeed(std::int32_t gridCols,
                                                              std::int32_t gridRows, int threads) {
    if (gridCols < 1 || gridRows < 1 || threads < 1)
        return std::nullopt;
    const auto cols = static_cast<std::uint64_t>(gridCols);
    const auto rows = static_cast<std::uint64_t>(gridRows);
    // The rows are split into at most one part per row, each part with its buffers and report, so
    // threads beyond the rows allocate nothing more.
    const auto workers = static_cast<std::uint64_t>(std::min(threads, gridRows));
    std::uint64_t cells = 0;
    std::uint64_t total = 0;
    // The lattices as the constructor builds them, slot by slot. The diffusion increments are
    // not among them: only a tick that goes pass by pass needs them.
    const std::pair<std::size_t, unsigned> arrays[] = {
        {sizeof(Real), VapourSlot},
        {sizeof(std::int32_t), BrightnessSlot},
        {sizeof(std::uint8_t), StateSlot},
        {sizeof(std::uint8_t), ReceptiveSlot},
    };
    if (__builtin_mul_overflow(cols, rows, &cells))
        return std::nullopt;
    for (const auto& [size, slot] : arrays) {
        std::uint64_t bytes = 0;
        // Far below any size_t limit, so the block's rounding cannot wrap either.
        if (__builtin_mul_overflow(cells, std::uint64_t{size}, &bytes) || bytes > (1ULL << 60) ||
            __builtin_add_overflow(total, TLatticeBlock::Footprint(bytes, slot), &total))
            return std::nullopt;
    }
    std::uint64_t bufferBytes = 0;
    // Four workers on 100 columns of 16-byte Real need 4 * 6 * 16 * 100 = 38400 buffer bytes. In
    // the per-row term, the 1 is the byte in rowReceptive_ and the three pairs are rowExtent_,
    // busy_ and busyNext_; a new per-row vector has to be added here too.
    if (__builtin_mul_overflow(workers, RowBuffers * sizeof(Real) * cols, &bufferBytes) ||
        __builtin_add_overflow(total, bufferBytes, &total) ||
        __builtin_add_overflow(
            total,
            rows * (1 + sizeof(TRowQuiet) + 3 * sizeof(std::pair<std::int32_t, std::int32_t>)) +
                workers * sizeof(TChunkReport) + sizeof(TGrowthModelOf),
            &total))
        return std::nullopt;
    return total;
}

template <class Real>
TGrowthModelOf<Real>::TGrowthModelOf(std::int32_t gridCols, std::int32_t gridRows,
                                     TLatticeKind kind, int threads)
    : cols_(gridCols), rows_(gridRows), kind_(kind) {
    // Checked before the sizes are cast to size_t, where a negative side would turn into a huge
    // count.
    if (const auto fault = LatticeSizeFault(kind, gridCols, gridRows))
        throw std::invalid_argument(fault->Message());
    const std::size_t n = static_cast<std::size_t>(gridCols) * static_cast<std::size_t>(gridRows);
    vapour_ = {n, VapourSlot};
    brightness_ = {n, BrightnessSlot};
    state_ = {n, StateSlot};
    receptive_ = {n, ReceptiveSlot};
    rowReceptive_.assign(static_cast<std::size_t>(gridRows), 0);
    rowExtent_.assign(static_cast<std::size_t>(gridRows), {0, 0});
    // No background is known yet, so each row starts busy over its full width.
    busy_.assign(static_cast<std::size_t>(gridRows), {0, gridCols});
    busyNext_ = busy_;
    rowQuiet_.assign(static_cast<std::size_t>(gridRows), TRowQuiet{});
    SetThreads(threads);
}

// The thread count is checked before anything changes. threads_ has to be set before ChunkCount is
// called, because the row buffers and reports are sized by chunks, not by threads.
template <class Real> void TGrowthModelOf<Real>::SetThreads(int threads) {
    if (threads < 1)
        throw std::invalid_argument("a model needs at least one thread, not " +
                                    std::to_string(threads));
    threads_ = threads;
    workers_ = TWorkers(threads);
    const auto chunks = static_cast<std::size_t>(ChunkCount());
    rowBuffers_.assign(chunks * RowBuffers * static_cast<std::size_t>(cols_), Real{0});
    reports_.assign(chunks, TChunkReport{});
}

template <class Real> int TGrowthModelOf<Real>::ChunkCount() const {
    // Eight threads on 3 rows give 3 chunks. Both numbers are at least 1, so there is always a
    // chunk to run.
    return std::min(threads_, rows_);
}

// Merge sums and takes extremes over all reports, so a value left from an earlier pass would leak
// into the next result.
template <class Real> void TGrowthModelOf<Real>::ClearReports() {
    std::fill(reports_.begin(), reports_.end(), TChunkReport{});
}

// ---- The neighbourhood

template <class Real> std::int32_t TGrowthModelOf<Real>::WrapCol(std::int32_t x) const {
    return Wrap(x, cols_);
}

template <class Real> std::int32_t TGrowthModelOf<Real>::WrapRow(std::int32_t y) const {
    return Wrap(y, rows_);
}

// The offsets depend on whether the row is even or odd, taken from y before wrapping. With 10
// columns, x = 9 and Dx = 1 give 10, which wraps to column 0.
template <class Real>
std::pair<std::int32_t, std::int32_t> TGrowthModelOf<Real>::Neighbour(std::int32_t x,
                                                                      std::int32_t y, int k) const {
    const TNeighbour& n =
        NeighbourhoodOf(kind_)
            .ByParity[static_cast<std::size_t>(y & 1)][static_cast<std::size_t>(k)];
    return {WrapCol(x + n.Dx), WrapRow(y + n.Dy)};
}

// ---- Reset

template <class Real> std::pair<std::int32_t, std::int32_t> TGrowthModelOf<Real>::SeedCell() const {
    return {SeedIndex(cols_), SeedIndex(rows_)};
}

template <class Real> void TGrowthModelOf<Real>::ResetGrid(const TValueReader<Real>& background) {
    // A failing read leaves the cells after the first as they were, greys included.
    SettleGreys();
    substepDone_ = false;
    state_[0] = 0;
    const Real vapour = background();
    // The value's significant bytes, the others 0.
    alignas(Real) unsigned char pattern[sizeof(Real)] = {};
    std::memcpy(pattern, &vapour, std::is_same_v<Real, long double> ? 10 : sizeof(Real));
    ForEachChunk([&](int /*chunk*/, std::int32_t firstRow, std::int32_t endRow) {
        const std::size_t first = Index(0, firstRow);
        const std::size_t end = Index(0, endRow);
        std::fill(state_.begin() + static_cast<std::ptrdiff_t>(first),
                  state_.begin() + static_cast<std::ptrdiff_t>(end), std::uint8_t{0});
        // Copied as bytes: an 80-bit store from the x87 stack per cell is several times slower.
        for (std::size_t i = first; i < end; ++i)
            std::memcpy(&vapour_[i], pattern, sizeof(Real));
        std::fill(brightness_.begin() + static_cast<std::ptrdiff_t>(first),
                  brightness_.begin() + static_cast<std::ptrdiff_t>(end), 0);
    });
    const auto [sx, sy] = SeedCell();
    const std::size_t seed = Index(sx, sy);
    // The seed is written after the chunks have finished, since the fill covers its cell as well.
    state_[seed] = 1;
    vapour_[seed] = 1;
    brightness_[seed] = state_[seed] * 255;
    maxVapourExponent_ = std::max(ExponentOf<Real>(vapour), ExponentOf<Real>(vapour_[seed]));
    // The seed holds vapour 1, so the bound may not fall below 1 even when the background is
    // smaller.
    vapourBound_ = std::max(MagnitudeAbove(vapour), 1.0);
    greysCurrent_ = false;
    // Cancels any debt, so that a later reader keeps the 0 and 255 written here instead of
    // replacing them with growth greys.
    greysOwed_ = false;
    noNegativeZero_ = !TBitsOf<Real>(vapour).IsNegativeZero();
    quietValue_ = vapour;
    quietUsable_ = TBitsOf<Real>(vapour).IsFinite() && vapour < 1 && noNegativeZero_;
    std::fill(busy_.begin(), busy_.end(), std::pair<std::int32_t, std::int32_t>{0, 0});
    // The stretch is half open: a seed in column 50 gives {50, 51}, a single busy cell.
    busy_[static_cast<std::size_t>(sy)] = {sx, sx + 1};
    busyCurrent_ = quietUsable_;
}

// ---- The tick

template <class Real> std::int32_t TGrowthModelOf<Real>::Tick(const TValueReader<Real>& supply) {
    std::int32_t developed = 0;
    workers_.Hold([&] { developed = TickPasses(supply); });
    return developed;
}

template <class Real>
std::int32_t TGrowthModelOf<Real>::TickPasses(const TValueReader<Real>& supply) {
    if (FusedTickFits())
        return FusedTick(supply);
    GrowthSubstep(supply);
    return FinishTick();
}

template <class Real> std::int32_t TGrowthModelOf<Real>::FinishTick() {
    // Where neither freezing nor a grey can fail, the greys are left owed until someone reads
    // them: they come out as the grey pass would have made them.
    constexpr std::uint16_t greySafe = TExponents<Real>::GreySafe;
    // A sum's exponent exceeds the larger one by at most 1. If greySafe were 100, a bound part and
    // a supply of at most 97 would add up to at most 98, and with a free part of at most 98 the
    // total stays at 99 or less. A supply that was not read adds nothing.
    const bool smallSupply = !supplyRead_ || ExponentOf<Real>(supply_) < greySafe - 2;
    if (substepClean_ && smallSupply && maxBoundExponent_ < greySafe - 2 &&
        maxNextFreeExponent_ < greySafe - 1)
        return FreezeOwingGreys();
    // Freezing comes first because the greys are worked out from the State and vapour it leaves.
    FreezeCells();
    return GreyPass();
}

template <class Real> void TGrowthModelOf<Real>::GrowthSubstep(const TValueReader<Real>& supply) {
    // Cleared first and set last, so a pass that throws leaves the sub-step marked incomplete and
    // FreezeCells refuses to follow it.
    substepDone_ = false;
    supplyRead_ = false;
    substepClean_ = true;
    ClassificationPass();
    DiffusionPass();
    SupplyPass(supply);
    substepDone_ = true;
}

template <class Real>
void TGrowthModelOf<Real>::Load(std::span<const Real> vapour, std::span<const std::uint8_t> state,
                                std::span<const std::int32_t> brightness) {
    // All three lengths are checked before the first write, so a mismatch leaves the lattice
    // untouched.
    if (vapour.size() != vapour_.size() || state.size() != state_.size() ||
        brightness.size() != brightness_.size())
        throw std::invalid_argument("the cells to load do not fit the lattice");
    Forget();
    substepDone_ = false;
    // The old greys are dropped, not settled, as they are about to be overwritten. Were the debt
    // kept, the next reader would replace the loaded Brightness.
    greysOwed_ = false;
    std::copy(vapour.begin(), vapour.end(), vapour_.begin());
    // The largest exponent among the cells, so that the next tick may take one sweep.
    std::uint16_t largest = 0;
    for (const Real v : vapour_)
        largest = std::max(largest, TBitsOf<Real>(v).Exponent());
    // Has to come after Forget, which empties this bound.
    maxVapourExponent_ = largest;
    std::copy(state.begin(), state.end(), state_.begin());
    std::copy(brightness.begin(), brightness.end(), brightness_.begin());
}

// Leaves greysOwed_ alone, so callers deal with the debt themselves: Cells and AllCells settle it
// beforehand, Load cancels it. The bound and free exponents may stay, because FinishTick trusts
// them only while substepClean_ is set.
template <class Real> void TGrowthModelOf<Real>::Forget() {
    substepClean_ = false;
    busyCurrent_ = false;
    noNegativeZero_ = false;
    maxVapourExponent_.reset();
    vapourBound_.reset();
    greysCurrent_ = false;
}

// None is the largest size_t, so a chunk that found nothing never wins a minimum. With finds at
// None, 700 and 1200 the result is 700, the first cell in sweep order, however the rows were
// split.
template <class Real> void TGrowthModelOf<Real>::TChunkReport::Merge(const TChunkReport& other) {
    FirstQualifying = std::min(FirstQualifying, other.FirstQualifying);
    FirstDeltaOverflow = std::min(FirstDeltaOverflow, other.FirstDeltaOverflow);
    FirstFreeOverflow = std::min(FirstFreeOverflow, other.FirstFreeOverflow);
    FirstFailure = std::min(FirstFailure, other.FirstFailure);
    MaxBoundExponent = std::max(MaxBoundExponent, other.MaxBoundExponent);
    MaxNextFreeExponent = std::max(MaxNextFreeExponent, other.MaxNextFreeExponent);
    MaxVapourExponent = std::max(MaxVapourExponent, other.MaxVapourExponent);
    Developed += other.Developed;
    LargestMeasured = std::max(LargestMeasured, other.LargestMeasured);
}

template <class Real>
typename TGrowthModelOf<Real>::TChunkReport TGrowthModelOf<Real>::Merged() const {
    TChunkReport all;
    for (const TChunkReport& r : reports_)
        all.Merge(r);
    return all;
}

template <class Real> std::int32_t TGrowthModelOf<Real>::CountDeveloped() const {
    std::int32_t count = 0;
    for (const std::uint8_t state : state_)
        count += state > 0 ? 1 : 0;
    return count;
}

template <class Real>
void TGrowthModelOf<Real>::PaintPicture(std::uint8_t* pixels, std::ptrdiff_t bytesPerLine,
                                        const TPictureGeometry& geometry) const {
    // Must precede the painting, which reads brightness_ directly and would otherwise show greys
    // from before the last tick.
    SettleGreys();
    PaintGreyBlocks(geometry, cols_, rows_, brightness_.data(), pixels, bytesPerLine,
                    [&](const auto& paintRows) { ForEachChunk(paintRows); });
}

// The template bodies are in source files, so users of the header link against these
// instantiations; another Real would need its own line.
template class TGrowthModelOf<long double>;
template class TGrowthModelOf<double>;
