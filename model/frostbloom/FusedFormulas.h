#pragma once

#include "DescribedRule.h"
#include "FusedSpans.h"
#include "LatticeGeometry.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

// The per-cell formulas of the one-sweep tick, written once for a cell (double, long double) and
// for a vector of binary64 cells, so that every kernel takes the same operations in the same
// order. For the kernels' source files only.

// The vectors below pass between inlined helpers only, never across a call, so the note that
// their calling convention differs between vector widths does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace FusedFormulas {

// Four cells a vector, one 256-bit register: GCC splits wider vectors' comparisons into scalar
// code on AVX2. Its vector extensions keep every operation as written, lane by lane, so the
// rounding is that of the scalar code.
using V4 = double __attribute__((vector_size(32)));
using V4L = std::int64_t __attribute__((vector_size(32)));
using V4B = std::uint8_t __attribute__((vector_size(4)));
constexpr int Lanes = 4;
using TFreeRows = TFreeRowsOf<double>;

// The arithmetic's type of one cell: a lane's for a vector.
template <class T> struct TScalarOf { using Type = T; };
template <> struct TScalarOf<V4> { using Type = double; };

[[gnu::always_inline]] inline V4 Load(const double* p) {
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
[[gnu::always_inline]] inline void Store(double* p, V4 v) {
    std::memcpy(p, &v, sizeof v);
}
[[gnu::always_inline]] inline V4L LoadBytes(const std::uint8_t* p) {
    V4B b;
    std::memcpy(&b, p, sizeof b);
    return __builtin_convertvector(b, V4L);
}
[[gnu::always_inline]] inline void StoreBytes(std::uint8_t* p, V4L v) {
    const V4B b = __builtin_convertvector(v, V4B);
    std::memcpy(p, &b, sizeof b);
}
template <class T> [[gnu::always_inline]] inline T Splat(double v) {
    if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(v);
    else
        return T{v, v, v, v};
}
[[gnu::always_inline]] inline double Magnitude(double v) {
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) & ~(std::uint64_t{1} << 63));
}
[[gnu::always_inline]] inline V4 Magnitude(V4 v) {
    constexpr std::int64_t mask = std::numeric_limits<std::int64_t>::max(); // all but the sign
    return reinterpret_cast<V4>(reinterpret_cast<V4L>(v) & V4L{mask, mask, mask, mask});
}

// The larger of two magnitudes, lane by lane: as integers they compare as the values do. The
// choice is made with bit operations, which GCC keeps on the vector unit at every width.
[[gnu::always_inline]] inline V4 Larger(V4 a, V4 b) {
    const auto ia = reinterpret_cast<V4L>(a);
    const auto ib = reinterpret_cast<V4L>(b);
    const V4L aWins = ia > ib;
    return reinterpret_cast<V4>((ia & aWins) | (ib & ~aWins));
}
[[gnu::always_inline]] inline double Larger(double a, double b) {
    return a > b ? a : b;
}
// a where the mask is set, otherwise b.
[[gnu::always_inline]] inline V4 Select(V4L mask, V4 a, V4 b) {
    return reinterpret_cast<V4>((reinterpret_cast<V4L>(a) & mask) |
                                (reinterpret_cast<V4L>(b) & ~mask));
}
[[gnu::always_inline]] inline V4L Select(V4L mask, V4L a, V4L b) {
    return (a & mask) | (b & ~mask);
}
[[gnu::always_inline]] inline double Select(bool mask, double a, double b) {
    return mask ? a : b;
}
[[gnu::always_inline]] inline long double Select(bool mask, long double a, long double b) {
    return mask ? a : b;
}

// The diffusion increment of cells whose diffusing part is c: term = (neighbour - c) x weight,
// delta = term + delta, for each neighbour in the table's order. at(dy, dx) reads a neighbour.
template <class T, const TNeighbourhood& Hood, std::size_t Parity, TZeroSigns Zeros, class At,
          std::size_t K0, std::size_t... K>
[[gnu::always_inline]] inline T Delta(const At& at, T c, std::index_sequence<K0, K...>) {
    constexpr auto& o = Hood.ByParity[Parity];
    using Scalar = typename TScalarOf<T>::Type;
    T s = (at(o[K0].Dy, o[K0].Dx) - c) * WeightOf<Scalar>(o[K0]);
    if constexpr (Zeros == TZeroSigns::Exact)
        s = s + Splat<T>(0);
    ((s = (at(o[K].Dy, o[K].Dx) - c) * WeightOf<Scalar>(o[K]) + s), ...);
    return s;
}

template <class T, const TNeighbourhood& Hood, std::size_t Parity, TZeroSigns Zeros, class At>
[[gnu::always_inline]] inline T NextFree(const At& at) {
    const T c = at(0, 0);
    return c + Delta<T, Hood, Parity, Zeros>(at, c, std::make_index_sequence<Hood.Count>{});
}

// A cell's new vapour: its new free part plus its bound part, the supply added to a positive one.
template <class T, class Mask>
[[gnu::always_inline]] inline T Recombined(T nextFree, T vapour, Mask receptive, T supply) {
    T bound = Select(receptive, vapour, Splat<T>(0));
    bound = Select(bound > Splat<T>(0), supply + bound, bound);
    return nextFree + bound;
}

} // namespace FusedFormulas
