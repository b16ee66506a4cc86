#include "GravnerModel.h"

#include "DiscPicture.h"
#include "FloatErrors.h"
#include "GravnerModelParts.h"
#include "LatticeGeometry.h"
#include "NoiseHash.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

// Chunks of rows per thread in ticks of lists.
constexpr int ChunksPerThread = 4;

// The cells a list of the boundary in rows of this many cells holds at most: a boundary of more
// cells than this is better served by the passes over every cell.
std::size_t ListRoom(std::size_t cells) {
    return std::max<std::size_t>(64, cells / 8);
}

// The cells of row y within two steps of the disc, from the disc's spans in the rows within two
// of it: in axial coordinates a step of dr rows reaches dq from -2 + max(0, -dr) to
// 2 - max(0, dr).
TReiterDisc::TSpan WorkSpan(const TReiterDisc& disc, std::int32_t y) {
    std::int64_t first = 0;
    std::int64_t end = 0;
    const std::int64_t q0 = disc.Axial(0, y).first;
    for (std::int32_t s = std::max(0, y - 2); s <= std::min(disc.Rows() - 1, y + 2); ++s) {
        const TReiterDisc::TSpan source = disc.DiscSpan(s);
        if (source.First >= source.End)
            continue;
        const std::int64_t dr = y - s;
        const std::int64_t sourceQ0 = disc.Axial(0, s).first;
        const std::int64_t from = source.First + sourceQ0 - 2 + std::max<std::int64_t>(0, -dr);
        const std::int64_t to = source.End - 1 + sourceQ0 + 2 - std::max<std::int64_t>(0, dr);
        first = first < end ? std::min(first, from - q0) : from - q0;
        end = first < end ? std::max(end, to - q0 + 1) : to - q0 + 1;
    }
    // The lattice's border lies three steps from the disc, so clipping it off takes nothing.
    first = std::max<std::int64_t>(first, 1);
    end = std::min<std::int64_t>(end, disc.Cols() - 1);
    if (first >= end || y < 1 || y + 1 >= disc.Rows())
        return {};
    return {static_cast<std::int32_t>(first), static_cast<std::int32_t>(end)};
}

} // namespace

template <class Real>
std::optional<std::uint64_t> TGravnerModel<Real>::MemoryNeed(std::int32_t radius, int threads) {
    if (radius < GravnerLeastRadius || radius > GravnerMaxRadius || threads < 1)
        return std::nullopt;
    const TReiterDisc disc(radius);
    const auto cells = static_cast<std::uint64_t>(disc.Cols()) * disc.Rows();
    std::uint64_t total = sizeof(TGravnerModel);
    for (const unsigned slot : {A0Slot, A1Slot, ScratchSlot})
        total += TLatticeBlock::Footprint(cells, slot);
    // One report per chunk of the passes: at most one chunk per row. Each chunk of the ticks of
    // lists (LayOutChunks) has four lists of its rows' ListRoom indices, which add up to at most
    // that of all rows and 64 a chunk, and its list of cells beside, two rows at most.
    const auto chunks = static_cast<std::uint64_t>(std::min(threads, disc.Rows()));
    const auto listChunks = static_cast<std::uint64_t>(
        threads == 1
            ? 1
            : std::min<std::int64_t>(std::int64_t{ChunksPerThread} * threads, disc.Rows()));
    total += 4 * (ListRoom(cells) + 64 * listChunks) * sizeof(std::uint32_t);
    total += listChunks * (2 * static_cast<std::uint64_t>(disc.Cols()) * sizeof(std::uint32_t) +
                           sizeof(TChunkLists));
    for (const unsigned slot : {B0Slot, B1Slot, C0Slot, C1Slot, D0Slot, D1Slot})
        total += TLatticeBlock::Footprint(cells * sizeof(Real), slot);
    return total + disc.Rows() * sizeof(TRowSpans) + chunks * sizeof(TReport);
}

template <class Real>
TGravnerModel<Real>::TGravnerModel(const TGravnerParameters<Real>& p, int threads)
    : p_((CheckGravnerParameters(p), p)), f_(p), disc_(p.Radius), workers_(threads) {
    const std::size_t cells = static_cast<std::size_t>(Cols()) * static_cast<std::size_t>(Rows());
    const auto [seedX, seedY] = SeedCell();
    for (unsigned k = 0; k < 2; ++k) {
        a_[k] = TLatticeArray<std::uint8_t>(cells, A0Slot + k);
        b_[k] = TLatticeArray<Real>(cells, B0Slot + k);
        c_[k] = TLatticeArray<Real>(cells, C0Slot + k);
        d_[k] = TLatticeArray<Real>(cells, D0Slot + k);
        std::fill(d_[k].begin(), d_[k].end(), p_.Rho);
        a_[k][At(seedX, seedY)] = 1;
        c_[k][At(seedX, seedY)] = 1;
        d_[k][At(seedX, seedY)] = 0;
    }
    scratch_ = TLatticeArray<std::uint8_t>(cells, ScratchSlot);
    rowMagic_ = ~std::uint64_t{0} / static_cast<std::uint64_t>(Cols()) + 1;
    for (std::size_t parity = 0; parity < 2; ++parity)
        for (std::size_t k = 0; k < HexNeighbourhood.Count; ++k) {
            const TNeighbour& n = HexNeighbourhood.ByParity[parity][k];
            offsets_[parity][k] = static_cast<std::ptrdiff_t>(n.Dy) * Cols() + n.Dx;
        }

    const std::int64_t r2 = std::int64_t{p_.Radius} * p_.Radius;
    spans_.resize(static_cast<std::size_t>(Rows()));
    // The rows with a non-empty work span.
    std::int32_t firstRow = Rows();
    std::int32_t endRow = 0;
    for (std::int32_t y = 0; y < Rows(); ++y) {
        TRowSpans& s = spans_[static_cast<std::size_t>(y)];
        s.Disc = disc_.DiscSpan(y);
        // 3 d2 < R^2 is 4 d2 < 4 R^2 / 3, and for the integer 4 d2 that is 4 d2 < ceil(4 R^2 / 3).
        s.Inner = disc_.SpanBelow(y, (4 * r2 + 2) / 3);
        s.Work = WorkSpan(disc_, y);
        if (s.Work.First < s.Work.End) {
            firstRow = std::min(firstRow, y);
            endRow = y + 1;
        }
    }
    workers_.SetRows(firstRow, endRow);
    reports_.resize(static_cast<std::size_t>(workers_.ChunkCount()));
    LayOutChunks();

    Real farSum = p_.Rho;
    for (std::size_t k = 0; k < HexNeighbourhood.Count; ++k)
        farSum = farSum + p_.Rho;
    farOverflows_ = !Holdable(DiffusedVapour(farSum));
    RebuildLists();
}

template <class Real> void TGravnerModel<Real>::SetThreads(int threads) {
    workers_.SetThreads(threads);
    reports_.resize(static_cast<std::size_t>(workers_.ChunkCount()));
    // The chunks' rows, and so the lists' split, follow the threads.
    LayOutChunks();
    listsValid_ = false;
}

template <class Real> void TGravnerModel<Real>::LayOutChunks() {
    const std::int64_t rows = workers_.EndRow() - workers_.FirstRow();
    const int count =
        Threads() == 1
            ? 1
            : static_cast<int>(std::clamp<std::int64_t>(std::int64_t{ChunksPerThread} * Threads(),
                                                        1, std::max<std::int64_t>(rows, 1)));
    chunkLists_ = std::vector<TChunkLists>(static_cast<std::size_t>(count));
    for (int chunk = 0; chunk < count; ++chunk) {
        TChunkLists& lists = chunkLists_[static_cast<std::size_t>(chunk)];
        std::tie(lists.First, lists.End) =
            ChunkRowsOf(workers_.FirstRow(), workers_.EndRow(), chunk, count);
        lists.Room = ListRoom(static_cast<std::size_t>(lists.End - lists.First) *
                              static_cast<std::size_t>(Cols()));
        for (auto* list : {&lists.Boundary, &lists.Attached, &lists.Attaching, &lists.Melting})
            list->reserve(lists.Room);
        lists.Beside.reserve(2 * static_cast<std::size_t>(Cols()));
    }
}

template <class Real> void TGravnerModel<Real>::SetParameters(const TGravnerParameters<Real>& p) {
    CheckGravnerChange(p_, p);
    p_ = p;
    f_ = TGravnerFactors<Real>(p);
    Real farSum = p_.Rho;
    for (std::size_t k = 0; k < HexNeighbourhood.Count; ++k)
        farSum = farSum + p_.Rho;
    farOverflows_ = !Holdable(DiffusedVapour(farSum));
    for (std::int32_t y = 0; y < Rows(); ++y)
        for (std::int32_t x = 0; x < Cols(); ++x)
            if (!InDisc(x, y))
                for (auto& d : d_)
                    d[At(x, y)] = p_.Rho;
    // The noise decides whether the tick keeps lists of the boundary.
    listsValid_ = false;
}

template <class Real> std::int32_t TGravnerModel<Real>::Tick() {
    if (farOverflows_)
        throw EOverflow();
    noiseKey_ = NoiseKey(p_.Seed, ticks_ + 1);
    // Noise touches every cell: such runs take the full passes.
    const bool lists = p_.Sigma == 0;
    if (lists && !listsValid_)
        RebuildLists();
    if (lists && listsValid_) {
        if (ListTick())
            return attachedCount_;
    }
    // The lists stand for the current state only until the full passes below write the other
    // lattices.
    listsValid_ = false;
    if (FullTick())
        throw EOverflow();
    TReport total;
    for (int chunk = 0; chunk < workers_.ChunkCount(); ++chunk) {
        const TReport& report = reports_[static_cast<std::size_t>(chunk)];
        total.Attached += report.Attached;
        total.End = total.End || report.End;
    }
    current_ = 1 - current_;
    ++ticks_;
    attachedCount_ = total.Attached;
    reachedEnd_ = total.End;
    if (lists)
        RebuildLists();
    return attachedCount_;
}

template <class Real> std::int32_t TGravnerModel<Real>::PictureWidth() const {
    return DiscPictureWidth(disc_);
}

template <class Real> std::int32_t TGravnerModel<Real>::PictureHeight() const {
    return DiscPictureHeight(disc_);
}

template <class Real>
std::uint8_t TGravnerModel<Real>::PictureIndex(std::int32_t x, std::int32_t y) const {
    if (!InDisc(x, y))
        return 0;
    const std::size_t i = At(x, y);
    if (a_[current_][i] != 0)
        return static_cast<std::uint8_t>(
            128 + std::lrint(std::clamp(c_[current_][i], Real{0}, Real{2}) / Real{2} * Real{127}));
    const Real scale = p_.Rho > 0 ? p_.Rho : Real{1};
    return static_cast<std::uint8_t>(
        16 + std::lrint(std::clamp(d_[current_][i] / scale, Real{0}, Real{1}) * Real{96}));
}

template <class Real>
void TGravnerModel<Real>::PaintPicture(std::uint8_t* pixels, std::ptrdiff_t bytesPerLine,
                                       TColourMap map, const TPictureGeometry& geometry) const {
    PaintDiscPicture(disc_, pixels, bytesPerLine, map, geometry,
                     [this](std::int32_t x, std::int32_t y) { return PictureIndex(x, y); });
}

template class TGravnerModel<double>;
template class TGravnerModel<long double>;
