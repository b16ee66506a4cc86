#include "GravnerModel.h"

#include "DiscRows.h"
#include "GravnerModelParts.h"
#include "GravnerRows.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

template <class Real>
template <std::size_t Parity>
bool TGravnerModel<Real>::DiffusePlainRow(std::int32_t y) {
    const std::uint8_t* a = a_[current_].data() + At(0, y);
    const Real* d = d_[current_].data();
    const Real* const dRows[3] = {d + At(0, y - 1), d + At(0, y), d + At(0, y + 1)};
    Real* nextD = d_[1 - current_].data() + At(0, y);
    const TRowSpans& spans = spans_[static_cast<std::size_t>(y)];
    // Every cell as if no neighbour were attached; the boundary's cells are taken again from
    // their list. The crystal keeps its vapour; the reservoir's vapour counts for the knife edges
    // until the end of the tick.
    if constexpr (std::is_same_v<Real, double>)
        return GravnerPlainDiffusionDouble(Parity, dRows[0], dRows[1], dRows[2], a, nextD,
                                           spans.Work.First, spans.Work.End);
    bool holdable = true;
    for (std::int32_t x = spans.Work.First; x < spans.Work.End; ++x) {
        const Real own = dRows[1][x];
        const Real diffused = DiffusedVapour(SevenTermSum<Parity>(dRows, x));
        holdable = holdable && (a[x] != 0 || Holdable(diffused));
        nextD[x] = a[x] != 0 ? own : diffused;
    }
    return holdable;
}

template <class Real> Real TGravnerModel<Real>::VapourAfterFreezing(std::size_t i) const {
    const std::uint8_t* a = a_[current_].data();
    const Real* d = d_[current_].data();
    // The crystal keeps its vapour, the boundary freezes all of it, every other cell diffuses
    // with no neighbour reflected: as DiffusePlainRow and the freezing leave it.
    if (a[i] != 0)
        return d[i];
    const auto& offsets = OffsetsOf(i);
    for (const std::ptrdiff_t offset : offsets)
        if (a[static_cast<std::ptrdiff_t>(i) + offset] != 0)
            return 0;
    Real sum = d[i];
    for (const std::ptrdiff_t offset : offsets)
        sum = sum + d[static_cast<std::ptrdiff_t>(i) + offset];
    return DiffusedVapour(sum);
}

template <class Real> bool TGravnerModel<Real>::AttachesThisTick(std::size_t i) const {
    const std::uint8_t* a = a_[current_].data();
    const Real* d = d_[current_].data();
    if (a[i] != 0)
        return false;
    const auto& offsets = OffsetsOf(i);
    const auto at = [&](std::ptrdiff_t offset) {
        return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) + offset);
    };
    int n = 0;
    for (const std::ptrdiff_t offset : offsets)
        n += a[at(offset)] != 0 ? 1 : 0;
    if (n == 0)
        return false;
    // The same operations in the same order as the chunk that owns the cell.
    const Real own = d[i];
    Real sum = own;
    for (const std::ptrdiff_t offset : offsets)
        sum = sum + (a[at(offset)] != 0 ? own : d[at(offset)]);
    const Real frozenB = FrozenBoundaryMass(b_[current_][i], DiffusedVapour(sum), f_.OneMinusKappa);
    Real vapour = 0;
    if (n == 3)
        for (const std::ptrdiff_t offset : offsets)
            vapour = vapour + VapourAfterFreezing(at(offset));
    return Attaches(n, frozenB, vapour, p_);
}

template <class Real>
void TGravnerModel<Real>::FindAttaching(std::int32_t y, std::vector<std::uint32_t>& cells) const {
    const std::uint8_t* a = a_[current_].data();
    const TReiterDisc::TSpan span = spans_[static_cast<std::size_t>(y)].Work;
    const std::size_t row = At(0, y);
    const auto word = [&](std::size_t i) {
        std::uint64_t bytes = 0;
        std::memcpy(&bytes, a + i, sizeof bytes);
        return bytes;
    };
    const auto consider = [&](std::size_t i) {
        if (AttachesThisTick(i))
            cells.push_back(static_cast<std::uint32_t>(i));
    };
    // Eight cells at a time are skipped when none is off the crystal beside it: flags are 0 or 1,
    // so a byte of the neighbours' or has its low bit set exactly where one is attached.
    std::int32_t x = span.First;
    for (; x + 8 <= span.End; x += 8) {
        const std::size_t i = row + static_cast<std::size_t>(x);
        std::uint64_t around = 0;
        for (const std::ptrdiff_t offset : offsets_[y & 1])
            around |= word(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) + offset));
        if ((around & ~word(i)) == 0)
            continue;
        for (std::size_t k = 0; k < 8; ++k)
            consider(i + k);
    }
    for (; x < span.End; ++x)
        consider(row + static_cast<std::size_t>(x));
}

template <class Real> bool TGravnerModel<Real>::ListChunk(int chunk, TReport& report) {
    const std::uint8_t* a = a_[current_].data();
    const Real* b = b_[current_].data();
    const Real* c = c_[current_].data();
    const Real* d = d_[current_].data();
    std::uint8_t* nextA = a_[1 - current_].data();
    Real* nextB = b_[1 - current_].data();
    Real* nextC = c_[1 - current_].data();
    Real* nextD = d_[1 - current_].data();
    std::uint8_t* mark = scratch_.data();
    TChunkLists& lists = chunkLists_[static_cast<std::size_t>(chunk)];
    const std::int32_t first = lists.First;
    const std::int32_t end = lists.End;
    const std::size_t ownFirst = At(0, first);
    const std::size_t ownEnd = At(0, end);
    const auto owns = [&](std::size_t i) { return i >= ownFirst && i < ownEnd; };
    const auto inDisc = [&](std::uint32_t i) {
        const std::size_t y = RowOf(i);
        return Contains(spans_[y].Disc,
                        static_cast<std::int32_t>(i - At(0, static_cast<std::int32_t>(y))));
    };
    const auto at = [](std::uint32_t i, std::ptrdiff_t offset) {
        return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) + offset);
    };

    // 1 and 2 away from the boundary: one pass over the rows.
    for (std::int32_t y = first; y < end; ++y)
        if (!((y & 1) != 0 ? DiffusePlainRow<1>(y) : DiffusePlainRow<0>(y)))
            return false;
    // The last tick's new crystal into the other lattices.
    for (const std::uint32_t i : lists.Attached) {
        nextA[i] = 1;
        nextB[i] = b[i];
        nextC[i] = c[i];
    }
    // 1 and 2 on the boundary.
    const Real kappa = p_.Kappa;
    for (const std::uint32_t i : lists.Boundary) {
        const Real own = d[i];
        Real sum = own;
        for (const std::ptrdiff_t offset : OffsetsOf(i)) {
            const std::size_t j = at(i, offset);
            sum = sum + (a[j] != 0 ? own : d[j]);
        }
        const Real diffused = DiffusedVapour(sum);
        const Real frozenB = FrozenBoundaryMass(b[i], diffused, f_.OneMinusKappa);
        const Real frozenC = FrozenCrystalMass(c[i], diffused, kappa);
        if (!Holdable(diffused) || !Holdable(frozenB) || !Holdable(frozenC))
            return false;
        nextB[i] = frozenB;
        nextC[i] = frozenC;
        nextD[i] = 0;
    }
    // 3, decided for every boundary cell before any attaches; a neighbour in the rows beside
    // is taken from the lattices before the tick, as its own chunk may not have reached it.
    lists.Attaching.clear();
    for (const std::uint32_t i : lists.Boundary) {
        const int n = mark[i] & AroundBits;
        Real vapour = 0;
        if (n == 3) {
            vapour = nextD[i];
            for (const std::ptrdiff_t offset : OffsetsOf(i)) {
                const std::size_t j = at(i, offset);
                vapour = vapour + (owns(j) ? nextD[j] : VapourAfterFreezing(j));
            }
        }
        if (Attaches(n, nextB[i], vapour, p_))
            lists.Attaching.push_back(i);
    }
    lists.Beside.clear();
    for (const std::int32_t y : {first - 1, end})
        if (y >= workers_.FirstRow() && y < workers_.EndRow())
            FindAttaching(y, lists.Beside);
    for (const std::uint32_t i : lists.Attaching) {
        mark[i] |= AttachingMark;
        nextC[i] = AttachedCrystalMass(nextC[i], nextB[i]);
        nextB[i] = 0;
        if (!Holdable(nextC[i]))
            return false;
    }
    // The knife edges are decided: the reservoir near the disc goes back to rho, its boundary
    // cells once they have melted. Melting leaves the vapour of the others as it is: rho is as
    // finite as what it replaces.
    for (std::int32_t y = first; y < end; ++y) {
        const TRowSpans& spans = spans_[static_cast<std::size_t>(y)];
        const std::int32_t discFirst =
            std::clamp(spans.Disc.First, spans.Work.First, spans.Work.End);
        const std::int32_t discEnd = std::clamp(spans.Disc.End, discFirst, spans.Work.End);
        for (const auto& [from, to] :
             {std::pair{spans.Work.First, discFirst}, std::pair{discEnd, spans.Work.End}})
            for (std::int32_t x = from; x < to; ++x)
                if ((mark[At(x, y)] & AroundBits) == 0)
                    nextD[At(x, y)] = p_.Rho;
    }
    // 4 on the boundary of the new crystal: the boundary that stays, and what the new crystal
    // borders, here and in the rows beside. A failure from here on leaves marks and lists that
    // the full passes and the lists' rebuilding after them replace.
    lists.Melting.clear();
    const auto melt = [&](std::size_t i) {
        if ((mark[i] & (AttachingMark | MeltingMark)) != 0)
            return true;
        if (lists.Melting.size() == lists.Room)
            return false;
        mark[i] |= MeltingMark;
        lists.Melting.push_back(static_cast<std::uint32_t>(i));
        return true;
    };
    for (const std::uint32_t i : lists.Boundary)
        if (!melt(i))
            return false;
    for (const auto* attaching : {&lists.Attaching, &lists.Beside})
        for (const std::uint32_t j : *attaching)
            for (const std::ptrdiff_t offset : OffsetsOf(j))
                if (const std::size_t i = at(j, offset); owns(i) && a[i] == 0 && !melt(i))
                    return false;
    for (const std::uint32_t i : lists.Melting) {
        const Real melted = MeltedVapour(nextD[i], nextB[i], nextC[i], p_.Mu, p_.Gamma);
        if (!Holdable(melted))
            return false;
        nextD[i] = melted;
        nextB[i] = MeltedMass(nextB[i], f_.OneMinusMu);
        nextC[i] = MeltedMass(nextC[i], f_.OneMinusGamma);
    }
    // 6: the reservoir back; the new crystal's flags.
    const auto reservoir = [&](std::uint32_t i) {
        if (inDisc(i))
            return;
        nextA[i] = 0;
        nextB[i] = 0;
        nextC[i] = 0;
        nextD[i] = p_.Rho;
    };
    for (const std::uint32_t i : lists.Melting)
        reservoir(i);
    lists.Attached.clear();
    for (const std::uint32_t i : lists.Attaching) {
        reservoir(i);
        if (inDisc(i)) {
            nextA[i] = 1;
            lists.Attached.push_back(i);
        }
    }
    for (const auto* cells : {&lists.Attaching, &lists.Melting})
        for (const std::uint32_t i : *cells)
            mark[i] &= AroundBits;

    // The counts and the boundary of the new crystal, here and beside.
    std::size_t kept = 0;
    for (const std::uint32_t i : lists.Boundary)
        if (nextA[i] == 0)
            lists.Boundary[kept++] = i;
    lists.Boundary.resize(kept);
    for (const auto* crystal : {&lists.Attached, &lists.Beside})
        for (const std::uint32_t j : *crystal) {
            if (crystal == &lists.Attached) {
                const std::size_t y = RowOf(j);
                ++report.Attached;
                report.End =
                    report.End ||
                    !Contains(spans_[y].Inner,
                              static_cast<std::int32_t>(j - At(0, static_cast<std::int32_t>(y))));
            } else if (!inDisc(j)) {
                continue;
            }
            for (const std::ptrdiff_t offset : OffsetsOf(j)) {
                const std::size_t i = at(j, offset);
                if (!owns(i) || (mark[i]++ & AroundBits) != 0 || nextA[i] != 0)
                    continue;
                if (lists.Boundary.size() == lists.Room)
                    return false;
                lists.Boundary.push_back(static_cast<std::uint32_t>(i));
            }
        }
    return true;
}

template bool TGravnerModel<double>::ListChunk(int, TReport&);
template bool TGravnerModel<long double>::ListChunk(int, TReport&);
template double TGravnerModel<double>::VapourAfterFreezing(std::size_t) const;
template long double TGravnerModel<long double>::VapourAfterFreezing(std::size_t) const;
template bool TGravnerModel<double>::AttachesThisTick(std::size_t) const;
template bool TGravnerModel<long double>::AttachesThisTick(std::size_t) const;
template void TGravnerModel<double>::FindAttaching(std::int32_t, std::vector<std::uint32_t>&) const;
template void TGravnerModel<long double>::FindAttaching(std::int32_t,
                                                        std::vector<std::uint32_t>&) const;
