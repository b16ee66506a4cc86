#pragma once

#include "LatticeGeometry.h"
#include "RealBits.h"
#include "VectorRows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

// The fast passes' work on one row of cells, with the neighbourhood a template argument, so that
// every offset and weight is a constant in the loop, and the columns wrapped once per cell instead
// of once per neighbour. Each gives exactly what the reference step gives for those cells.

// What diffusing one row found: a bound on the exponents of free + delta, and whether a value
// not below SmallMagnitude (an overflow among them) needs its bytes read.
template <class Real> struct TRowFindings {
    bool AnyLarge = false;
    std::uint16_t MaxNextFreeExponent = 0;
    // Cells 1 to QuietFrom - 1 and QuietTo to cols - 2 saw the Reference value only; their
    // increments are +0.
    std::int32_t QuietFrom = 1;
    std::int32_t QuietTo = 1;
    // Given: the increments of cells 1 to ZeroFrom - 1 and ZeroTo to cols - 2 hold +0 already,
    // as the row's last diffusion left them (its QuietFrom and QuietTo); by default none.
    std::int32_t ZeroFrom = 1;
    std::int32_t ZeroTo = std::numeric_limits<std::int32_t>::max();
    TBitsOf<Real> Reference{Real{0}};
};

// The diffusion increment of a cell whose diffusing part is c: term = (neighbour - c) x weight,
// delta = term + delta, for each neighbour in the table's order.
template <class Real, const TNeighbourhood& Hood, std::size_t Parity, std::size_t... K>
[[gnu::always_inline]] inline Real NeighbourSum(const Real* const (&f)[3],
                                                const std::int32_t (&column)[3], Real c,
                                                std::index_sequence<K...>) {
    constexpr auto& offsets = Hood.ByParity[Parity];
    Real s = 0;
    ((s = (f[offsets[K].Dy + 1][column[offsets[K].Dx + 1]] - c) * WeightOf<Real>(offsets[K]) + s),
     ...);
    return s;
}

// The diffusion increments of cells from to to (not included) of one row, from the diffusing
// parts of rows y - 1, y and y + 1, each neighbour's term in the table's order, one rounding per
// operation. The table is a template argument, so that every offset and weight is a constant in
// the loop. Needs at least three columns and two rows, where no neighbour is the cell itself.
template <class Real, const TNeighbourhood& Hood, std::size_t Parity>
void DiffuseCells(const Real* const (&f)[3], Real* d, std::int32_t cols, std::int32_t from,
                  std::int32_t to, TRowFindings<Real>& found) {
    // A column is uniform when its three diffusing parts are the same bits. Where three
    // neighbouring uniform columns agree, every difference is exactly +0, so the delta is +0.
    const auto uniform = [&](std::int32_t x) {
        const TBitsOf<Real> mid(f[1][x]);
        return TBitsOf<Real>(f[0][x]) == mid && TBitsOf<Real>(f[2][x]) == mid;
    };
    std::uint16_t quietExponent = 0;
    bool anyWorked = false;
    bool anyLarge = false;
    bool leftUniform = uniform(from == 0 ? cols - 1 : from - 1);
    bool midUniform = uniform(from);
    for (std::int32_t x = from; x < to; ++x) {
        const std::int32_t xm = x == 0 ? cols - 1 : x - 1;
        const std::int32_t xp = x == cols - 1 ? 0 : x + 1;
        const bool rightUniform = uniform(xp);
        const TBitsOf<Real> centre(f[1][x]);
        const bool quiet = leftUniform && midUniform && rightUniform &&
                           TBitsOf<Real>(f[1][xm]) == centre && TBitsOf<Real>(f[1][xp]) == centre &&
                           centre.IsFinite();
        leftUniform = midUniform;
        midUniform = rightUniform;
        if (quiet) {
            std::memset(&d[x], 0, sizeof(Real));
            // free + (+0) keeps the exponent of free.
            quietExponent = std::max(quietExponent, centre.Exponent());
            continue;
        }
        const Real c = f[1][x];
        const std::int32_t column[3] = {xm, x, xp};
        const Real s =
            NeighbourSum<Real, Hood, Parity>(f, column, c, std::make_index_sequence<Hood.Count>{});
        d[x] = s;
        // Inputs are finite, so an overflow in the delta or in free + delta leaves this infinite
        // or NaN, which is not small either.
        anyLarge |= !IsSmall(c + s);
        anyWorked = true;
    }
    found.AnyLarge |= anyLarge;
    found.MaxNextFreeExponent =
        std::max({found.MaxNextFreeExponent, quietExponent,
                  anyWorked ? TExponents<Real>::SmallBound : std::uint16_t{0}});
}

// The diffusion increments of one row. Far from the crystal the three rows hold one value, bit
// for bit, over long runs of columns: there every difference is exactly +0 and so is the delta,
// set without looking at each cell.
template <class Real, const TNeighbourhood& Hood, std::size_t Parity>
void DiffuseRow(const Real* const (&f)[3], Real* d, std::int32_t cols, TRowFindings<Real>& found) {
    const TBitsOf<Real> reference(f[1][0]);
    found.Reference = reference;
    if constexpr (std::is_same_v<Real, double>) {
        // On the vector lanes every cell costs less than looking for the quiet spans did: all
        // are worked out, the two end cells, whose neighbours wrap, one by one.
        // Told apart by their counts: the sanitizers make the objects' addresses no constants.
        constexpr TLatticeKind kind =
            Hood.Count == HexNeighbourhood.Count ? TLatticeKind::Hex : TLatticeKind::Square;
        static_assert(SquareNeighbourhood.Count != HexNeighbourhood.Count);
        DiffuseCells<Real, Hood, Parity>(f, d, cols, 0, 1, found);
        found.AnyLarge |= DiffuseSpanDouble(kind, Parity, f[0], f[1], f[2], d, 1, cols - 1);
        found.MaxNextFreeExponent =
            std::max(found.MaxNextFreeExponent, TExponents<Real>::SmallBound);
        DiffuseCells<Real, Hood, Parity>(f, d, cols, cols - 1, cols, found);
        found.QuietFrom = 1;
        found.QuietTo = cols - 1;
        return;
    }
    const auto differs = [&](std::int32_t x) {
        return !(TBitsOf<Real>(f[0][x]) == reference && TBitsOf<Real>(f[1][x]) == reference &&
                 TBitsOf<Real>(f[2][x]) == reference);
    };
    if (!reference.IsFinite()) {
        DiffuseCells<Real, Hood, Parity>(f, d, cols, 0, cols, found);
        found.QuietFrom = 1; // no quiet cells
        found.QuietTo = cols - 1;
        return;
    }
    // Columns first to last hold every value that differs from the reference.
    std::int32_t first = 0;
    while (first < cols && !differs(first))
        ++first;
    std::int32_t last = cols - 1;
    while (last > first && !differs(last))
        --last;
    // The cells next to that span or on it, and the two end cells, whose neighbours wrap
    // around to the other end, are worked out one by one; the others see the reference only.
    const std::int32_t from = std::max(first - 1, 1);
    const std::int32_t to = std::min(last + 2, cols - 1);
    // Far from the crystal the quiet stretches change little from one tick to the next: only
    // their cells not at +0 already are set, those between ZeroFrom and ZeroTo.
    const auto quiet = [&](std::int32_t begin, std::int32_t end) {
        if (begin >= end)
            return;
        const std::int32_t from = std::max(begin, found.ZeroFrom);
        const std::int32_t to = std::min(end, found.ZeroTo);
        if (from < to)
            std::memset(&d[from], 0, static_cast<std::size_t>(to - from) * sizeof(Real));
        found.MaxNextFreeExponent = std::max(found.MaxNextFreeExponent, reference.Exponent());
    };
    DiffuseCells<Real, Hood, Parity>(f, d, cols, 0, 1, found);
    if (from < to) {
        quiet(1, from);
        DiffuseCells<Real, Hood, Parity>(f, d, cols, from, to, found);
        quiet(to, cols - 1);
        found.QuietFrom = from;
        found.QuietTo = to;
    } else {
        quiet(1, cols - 1);
        found.QuietFrom = found.QuietTo = cols - 1;
    }
    DiffuseCells<Real, Hood, Parity>(f, d, cols, cols - 1, cols, found);
}

// Marks the receptive cells of the middle row of three State rows: a cell is receptive when it
// is frozen or a neighbour is. States are never negative, so the neighbours' sum is positive when
// any of them is set. Returns whether any cell is receptive. On a lattice one or two cells wide a
// neighbour position may be the cell itself, and counts as such.
template <const TNeighbourhood& Hood, std::size_t Parity, std::size_t... K>
[[gnu::always_inline]] inline std::uint8_t AnyNeighbourSet(const std::uint8_t* const (&s)[3],
                                                           const std::int32_t (&column)[3],
                                                           std::index_sequence<K...>) {
    constexpr auto& offsets = Hood.ByParity[Parity];
    return (s[offsets[K].Dy + 1][column[offsets[K].Dx + 1]] | ...);
}

// 1 when the cell is frozen or a neighbour is; bitwise, so that no cell branches.
template <const TNeighbourhood& Hood, std::size_t Parity>
[[gnu::always_inline]] inline std::uint8_t ReceptiveAt(const std::uint8_t* const (&s)[3],
                                                       const std::int32_t (&column)[3]) {
    const bool anyNeighbour =
        AnyNeighbourSet<Hood, Parity>(s, column, std::make_index_sequence<Hood.Count>{}) != 0;
    return static_cast<std::uint8_t>(static_cast<std::uint8_t>(anyNeighbour) |
                                     static_cast<std::uint8_t>(s[1][column[1]] == 1));
}

template <const TNeighbourhood& Hood, std::size_t Parity>
std::uint8_t ClassifyRow(const std::uint8_t* const (&s)[3], std::uint8_t* receptive,
                         std::int32_t cols) {
    // The row pointers are copied first: a store through receptive could otherwise change them.
    const std::uint8_t* const rows[3] = {s[0], s[1], s[2]};
    std::uint8_t* __restrict out = receptive;
    std::uint8_t any = 0;
    const auto wrapped = [&](std::int32_t x) {
        out[x] = ReceptiveAt<Hood, Parity>(
            rows, {x == 0 ? cols - 1 : x - 1, x, x == cols - 1 ? 0 : x + 1});
        any |= out[x];
    };
    if (cols < 3) {
        for (std::int32_t x = 0; x < cols; ++x)
            wrapped(x);
        return any;
    }
    // Between the two wrapping ends every neighbour is at a fixed offset, which the compiler
    // turns into byte vectors.
    wrapped(0);
    wrapped(cols - 1);
    for (std::int32_t x = 1; x < cols - 1; ++x) {
        const std::uint8_t value = ReceptiveAt<Hood, Parity>(rows, {x - 1, x, x + 1});
        out[x] = value;
        any |= value;
    }
    return any;
}

// Calls body with the neighbourhood of the lattice and the parity of row y as constants:
// body.template operator()<Hood, Parity>().
template <class Body>
decltype(auto) WithRowNeighbourhood(TLatticeKind kind, std::int32_t y, Body&& body) {
    const bool odd = (y & 1) != 0;
    if (kind == TLatticeKind::Hex)
        return odd ? body.template operator()<HexNeighbourhood, 1>()
                   : body.template operator()<HexNeighbourhood, 0>();
    return odd ? body.template operator()<SquareNeighbourhood, 1>()
               : body.template operator()<SquareNeighbourhood, 0>();
}
