#include "ReiterModel.h"

#include "DiscPicture.h"
#include "LatticeGeometry.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// The columns of span widened by one cell each side; empty spans add nothing to into.
void Widen(TReiterDisc::TSpan& into, TReiterDisc::TSpan span, std::int32_t cols) {
    if (span.First >= span.End)
        return;
    const TReiterDisc::TSpan wide{std::max(span.First - 1, 0), std::min(span.End + 1, cols)};
    if (into.First >= into.End)
        into = wide;
    else
        into = {std::min(into.First, wide.First), std::max(into.End, wide.End)};
}

} // namespace

template <class Real>
std::optional<std::uint64_t> TReiterModel<Real>::MemoryNeed(std::int32_t radius, int threads) {
    if (radius < ReiterLeastRadius || radius > ReiterMaxRadius || threads < 1)
        return std::nullopt;
    const TReiterDisc disc(radius);
    const auto cells = static_cast<std::uint64_t>(disc.Cols()) * disc.Rows();
    const std::pair<std::uint64_t, unsigned> arrays[] = {
        {sizeof(Real), Values0Slot}, {sizeof(Real), Values1Slot}, {1, Ice0Slot}, {1, Ice1Slot},
        {sizeof(Real), FreeSlot},    {1, ReceptiveSlot},
    };
    std::uint64_t total = sizeof(TReiterModel);
    for (const auto& [size, slot] : arrays)
        total += TLatticeBlock::Footprint(cells * size, slot);
    // One report per part: at most one part per row.
    const auto chunks =
        static_cast<std::uint64_t>(PartsOf(std::min(threads, disc.Rows()), disc.Rows()));
    // Each chunk's window of rows for a tick in lanes: ice, u and flags.
    const std::uint64_t window = sizeof(TRowWindow) + TRowWindow::Slots *
                                                          (disc.Cols() + 2 * TRowWindow::Margin) *
                                                          (2 + sizeof(double));
    // Per row in ticks with kept flags: the flags' span, the ice count and the moved mark and list.
    const std::uint64_t keptRow = sizeof(TReiterDisc::TSpan) + 2 * sizeof(std::int32_t) + 1;
    return total + disc.Rows() * (sizeof(TRowSpans) + sizeof(TRowResult) + 2 + keptRow) +
           disc.Cols() + TRowWindow::Margin + chunks * (sizeof(TReport) + window);
}

template <class Real>
TReiterModel<Real>::TReiterModel(const TReiterParameters<Real>& p, int threads)
    : p_((CheckReiterParameters(p), p)), disc_(p.Radius), halfAlpha_(p.Alpha / Real{2}),
      workers_(threads) {
    const std::size_t cells = static_cast<std::size_t>(Cols()) * static_cast<std::size_t>(Rows());
    const bool farIce = IsIce(p_.Beta);
    const Real farFree = farIce ? Real{0} : p_.Beta;
    const auto [seedX, seedY] = SeedCell();
    for (unsigned k = 0; k < 2; ++k) {
        values_[k] = TLatticeArray<Real>(cells, Values0Slot + k);
        std::fill(values_[k].begin(), values_[k].end(), p_.Beta);
        values_[k][At(seedX, seedY)] = 1;
        ice_[k] = TLatticeArray<std::uint8_t>(cells, Ice0Slot + k);
        std::fill(ice_[k].begin(), ice_[k].end(), farIce ? 1 : 0);
        ice_[k][At(seedX, seedY)] = 1;
    }
    free_ = TLatticeArray<Real>(cells, FreeSlot);
    std::fill(free_.begin(), free_.end(), farFree);
    receptive_ = TLatticeArray<std::uint8_t>(cells, ReceptiveSlot);

    // A cell's u can change only within one cell of the disc, its growth only within two.
    spans_.resize(static_cast<std::size_t>(Rows()));
    for (std::int32_t y = 0; y < Rows(); ++y) {
        spans_[y].Disc = disc_.DiscSpan(y);
        spans_[y].Inside = disc_.InsideRimSpan(y);
    }
    for (const auto pass : {&TRowSpans::Split, &TRowSpans::Growth}) {
        const auto from = pass == &TRowSpans::Split ? &TRowSpans::Disc : &TRowSpans::Split;
        for (std::int32_t y = 1; y + 1 < Rows(); ++y)
            for (std::int32_t near = y - 1; near <= y + 1; ++near)
                Widen(spans_[y].*pass, spans_[near].*from, Cols());
    }
    // A tick in lanes reads each row's u and flags from a cell before its disc cells to three
    // beyond them, for the rows above and below too; their u reads the ice one cell further.
    const auto unite = [&](TReiterDisc::TSpan& into, std::int32_t first, std::int32_t end) {
        first = std::max(first, 0);
        end = std::min(end, Cols());
        if (first >= end)
            return;
        into = into.First >= into.End
                   ? TReiterDisc::TSpan{first, end}
                   : TReiterDisc::TSpan{std::min(into.First, first), std::max(into.End, end)};
    };
    for (std::int32_t y = 1; y + 1 < Rows(); ++y)
        for (std::int32_t near = y - 1; near <= y + 1; ++near)
            if (const TReiterDisc::TSpan d = spans_[near].Disc; d.First < d.End)
                unite(spans_[y].FreeNeed, d.First - 1, d.End + 4);
    for (std::int32_t y = 1; y + 1 < Rows(); ++y)
        for (std::int32_t near = y - 1; near <= y + 1; ++near)
            if (const TReiterDisc::TSpan f = spans_[near].FreeNeed; f.First < f.End)
                unite(spans_[y].IceNeed, f.First - 1, f.End + 1);
    std::int32_t firstRow = Rows();
    std::int32_t endRow = 0;
    for (std::int32_t y = 0; y < Rows(); ++y)
        if (spans_[y].Growth.First < spans_[y].Growth.End) {
            firstRow = std::min(firstRow, y);
            endRow = y + 1;
        }
    workers_.SetRows(firstRow, endRow);
    reports_.resize(static_cast<std::size_t>(
        PartsOf(workers_.ChunkCount(), workers_.EndRow() - workers_.FirstRow())));
    SizeWindows();

    farOverflows_ = FarOverflows();

    largest_ = std::max(Real{1}, p_.Beta);
    rowResults_.resize(static_cast<std::size_t>(Rows()));
    changed_.assign(static_cast<std::size_t>(Rows()), 0);
    receptiveRows_.assign(static_cast<std::size_t>(Rows()), 1);
    // The kernels read up to three flags beyond a row's disc.
    noneReceptive_.assign(static_cast<std::size_t>(Cols()) + TRowWindow::Margin, 0);
    flagSpans_.resize(static_cast<std::size_t>(Rows()));
    rowIce_.resize(static_cast<std::size_t>(Rows()));
    flagMoved_.assign(static_cast<std::size_t>(Rows()), 0);
    flagsMoved_.reserve(static_cast<std::size_t>(Rows()));
    MarkAllChanged();
    CountIce();
}

template <class Real> void TReiterModel<Real>::MarkAllChanged() {
    std::fill(changed_.begin() + workers_.FirstRow(), changed_.begin() + workers_.EndRow(), 1);
}

template <class Real> void TReiterModel<Real>::RefreshIce() {
    if (!iceBehind_)
        return;
    const Real* values = values_[current_].data();
    std::uint8_t* ice = ice_[current_].data();
    for (std::int32_t y = 0; y < Rows(); ++y)
        for (std::int32_t x = spans_[y].Disc.First; x < spans_[y].Disc.End; ++x)
            ice[At(x, y)] = IsIce(values[At(x, y)]) ? 1 : 0;
    iceBehind_ = false;
    // The other lattice's ice is behind too: every row is grown again before it is trusted.
    MarkAllChanged();
}

template <class Real> void TReiterModel<Real>::CountIce() {
    RefreshIce();
    iceCount_ = 0;
    reachedRim_ = false;
    for (std::int32_t y = 0; y < Rows(); ++y) {
        const TRowSpans& s = spans_[y];
        TRowResult& row = rowResults_[static_cast<std::size_t>(y)];
        row.Ice = 0;
        row.Rim = false;
        for (std::int32_t x = s.Disc.First; x < s.Disc.End; ++x)
            if (ice_[current_][At(x, y)] != 0) {
                ++row.Ice;
                row.Rim = row.Rim || x < s.Inside.First || x >= s.Inside.End;
            }
        iceCount_ += row.Ice;
        reachedRim_ = reachedRim_ || row.Rim;
    }
}

template <class Real> void TReiterModel<Real>::Load(std::span<const Real> values) {
    if (values.size() != values_[current_].size())
        throw std::invalid_argument("the values to load do not fit the lattice");
    for (std::int32_t y = 0; y < Rows(); ++y) {
        const TReiterDisc::TSpan disc = spans_[y].Disc;
        for (std::int32_t x = 0; x < Cols(); ++x) {
            const Real value = values[At(x, y)];
            if ((x < disc.First || x >= disc.End) &&
                !(value == p_.Beta && std::signbit(value) == std::signbit(p_.Beta)))
                throw std::invalid_argument("cell (" + std::to_string(x) + ", " +
                                            std::to_string(y) +
                                            ") lies outside the disc and does not hold beta");
        }
    }
    std::copy(values.begin(), values.end(), values_[current_].begin());
    flagsKept_ = false;
    flagsRefused_ = false;
    largestBound_ = false;
    largest_ = 0;
    for (const Real value : values)
        largest_ = std::max(largest_, std::fabs(value));
    MarkAllChanged();
    std::transform(values.begin(), values.end(), ice_[current_].begin(),
                   [](Real s) -> std::uint8_t { return IsIce(s) ? 1 : 0; });
    iceBehind_ = false;
    CountIce();
}

template <class Real> void TReiterModel<Real>::SetThreads(int threads) {
    workers_.SetThreads(threads);
    reports_.resize(static_cast<std::size_t>(
        PartsOf(workers_.ChunkCount(), workers_.EndRow() - workers_.FirstRow())));
    SizeWindows();
}

template <class Real> bool TReiterModel<Real>::FarOverflows() const {
    const bool farIce = IsIce(p_.Beta);
    const Real farFree = farIce ? Real{0} : p_.Beta;
    Real farSum = farFree;
    for (std::size_t k = 1; k < HexNeighbourhood.Count; ++k)
        farSum = farSum + farFree;
    const Real farDiffused = DiffusedValue(farFree, farSum, halfAlpha_);
    return !IsHoldable(farIce ? ReceptiveValue(p_.Beta, p_.Gamma, farDiffused)
                              : NonReceptiveValue(farDiffused));
}

template <class Real> void TReiterModel<Real>::SetParameters(const TReiterParameters<Real>& p) {
    CheckReiterChange(p_, p);
    p_ = p;
    halfAlpha_ = p_.Alpha / Real{2};
    farOverflows_ = FarOverflows();
    // Rows kept from the last tick were grown with the old parameters.
    MarkAllChanged();
}

template <class Real> std::int32_t TReiterModel<Real>::PictureWidth() const {
    return DiscPictureWidth(disc_);
}

template <class Real> std::int32_t TReiterModel<Real>::PictureHeight() const {
    return DiscPictureHeight(disc_);
}

template <class Real>
void TReiterModel<Real>::PaintPicture(std::uint8_t* pixels, std::ptrdiff_t bytesPerLine,
                                      const TPictureGeometry& geometry) const {
    const auto grey = [](Real s) {
        if (IsIce(s))
            return static_cast<std::uint8_t>(
                200 + std::lrint(std::clamp(s - Real{1}, Real{0}, Real{1}) * Real{55}));
        return static_cast<std::uint8_t>(32 +
                                         std::lrint(std::clamp(s, Real{0}, Real{1}) * Real{128}));
    };
    const Real* values = values_[current_].data();
    PaintDiscPicture(disc_, pixels, bytesPerLine, TColourMap::Grey, geometry,
                     [&](std::int32_t x, std::int32_t y) { return grey(values[At(x, y)]); });
}

template class TReiterModel<double>;
template class TReiterModel<long double>;
