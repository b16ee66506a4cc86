#include "VectorRows.h"

#include "DescribedRule.h"
#include "RealBits.h"
#include "VectorClones.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>

namespace {

template <const TNeighbourhood& Hood, std::size_t Parity, std::size_t... K>
[[gnu::always_inline]] inline bool
DiffuseSpan(const double* up, const double* mid, const double* down, double* __restrict delta,
            std::int32_t from, std::int32_t to, std::index_sequence<K...>) {
    constexpr auto& offsets = Hood.ByParity[Parity];
    const double* const rows[3] = {up, mid, down};
    unsigned large = 0;
    for (std::int32_t x = from; x < to; ++x) {
        const double c = mid[x];
        double s = 0;
        ((s = (rows[offsets[K].Dy + 1][x + offsets[K].Dx] - c) * WeightOf<double>(offsets[K]) + s),
         ...);
        delta[x] = s;
        large |= IsSmall(c + s) ? 0U : 1U;
    }
    return large != 0;
}

template <const TNeighbourhood& Hood, std::size_t Parity>
[[gnu::always_inline]] inline bool Span(const double* up, const double* mid, const double* down,
                                        double* delta, std::int32_t from, std::int32_t to) {
    return DiffuseSpan<Hood, Parity>(up, mid, down, delta, from, to,
                                     std::make_index_sequence<Hood.Count>{});
}

FROSTBLOOM_CLONES bool SquareSpan(const double* up, const double* mid, const double* down,
                                  double* delta, std::int32_t from, std::int32_t to) {
    return Span<SquareNeighbourhood, 0>(up, mid, down, delta, from, to);
}
FROSTBLOOM_CLONES bool HexEvenSpan(const double* up, const double* mid, const double* down,
                                   double* delta, std::int32_t from, std::int32_t to) {
    return Span<HexNeighbourhood, 0>(up, mid, down, delta, from, to);
}
FROSTBLOOM_CLONES bool HexOddSpan(const double* up, const double* mid, const double* down,
                                  double* delta, std::int32_t from, std::int32_t to) {
    return Span<HexNeighbourhood, 1>(up, mid, down, delta, from, to);
}

} // namespace

bool DiffuseSpanDouble(TLatticeKind kind, std::int32_t parity, const double* up, const double* mid,
                       const double* down, double* delta, std::int32_t from, std::int32_t to) {
    if (kind == TLatticeKind::Square)
        return SquareSpan(up, mid, down, delta, from, to);
    return parity == 0 ? HexEvenSpan(up, mid, down, delta, from, to)
                       : HexOddSpan(up, mid, down, delta, from, to);
}
