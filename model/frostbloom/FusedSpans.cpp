#include "FusedSpans.h"

#include "DescribedRule.h"
#include "VectorClones.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

// The vectors below pass between inlined helpers only, never across a call, so the note that
// their calling convention differs between vector widths does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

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

template <const TNeighbourhood& Hood, std::size_t Parity, TZeroSigns Zeros>
[[gnu::always_inline]] inline void
FreeSpan(const TFreeRows& f, double* __restrict out, double* __restrict copy,
         std::uint8_t* __restrict state, std::int32_t from, std::int32_t to, TSpanFindings& found) {
    const double* const rows[3] = {f.Up, f.Mid, f.Down};
    V4L freezes{};
    std::int32_t x = from;
    for (; x + Lanes <= to; x += Lanes) {
        const auto at = [&](std::int32_t dy, std::int32_t dx) {
            return Load(rows[dy + 1] + x + dx);
        };
        const V4 next = NextFree<V4, Hood, Parity, Zeros>(at);
        Store(out + x, next);
        Store(copy + x, at(1, 0));
        freezes |= next >= Splat<V4>(1);
    }
    bool anyFreezes = false;
    for (int lane = 0; lane < Lanes; ++lane)
        anyFreezes |= freezes[lane] != 0;
    for (; x < to; ++x) {
        const auto at = [&](std::int32_t dy, std::int32_t dx) { return rows[dy + 1][x + dx]; };
        const auto next = NextFree<double, Hood, Parity, Zeros>(at);
        out[x] = next;
        copy[x] = at(1, 0);
        anyFreezes |= Freezes(next);
    }
    if (!anyFreezes)
        return;
    // Rare: a cell far from the crystal that reaches 1.
    for (x = from; x < to; ++x)
        if (Freezes(out[x])) {
            state[x] = 1;
            ++found.Developed;
        }
}

template <const TNeighbourhood& Hood, std::size_t Parity, TZeroSigns Zeros>
[[gnu::always_inline]] inline void
MixedSpan(const TFreeRows& f, double* __restrict vapour, double* __restrict copy,
          const std::uint8_t* __restrict receptive, std::uint8_t* __restrict state, double supply,
          std::int32_t from, std::int32_t to, TSpanFindings& found) {
    const double* const rows[3] = {f.Up, f.Mid, f.Down};
    const V4 supplies = Splat<V4>(supply);
    const V4L ones = {1, 1, 1, 1};
    V4 most = Splat<V4>(0);
    V4L developed{};
    std::int32_t x = from;
    for (; x + Lanes <= to; x += Lanes) {
        const auto at = [&](std::int32_t dy, std::int32_t dx) {
            return Load(rows[dy + 1] + x + dx);
        };
        const V4 nextFree = NextFree<V4, Hood, Parity, Zeros>(at);
        const V4 next =
            Recombined(nextFree, Load(vapour + x), LoadBytes(receptive + x) != 0, supplies);
        Store(vapour + x, next);
        Store(copy + x, at(1, 0));
        const V4L frozen = Select(next >= Splat<V4>(1), ones, LoadBytes(state + x));
        StoreBytes(state + x, frozen);
        developed += frozen;
        most = Larger(Magnitude(next), most);
    }
    double largest = found.Largest;
    for (int lane = 0; lane < Lanes; ++lane) {
        largest = Larger(most[lane], largest);
        found.Developed += static_cast<std::int32_t>(developed[lane]);
    }
    for (; x < to; ++x) {
        const auto at = [&](std::int32_t dy, std::int32_t dx) { return rows[dy + 1][x + dx]; };
        const double next = Recombined(NextFree<double, Hood, Parity, Zeros>(at), vapour[x],
                                       receptive[x] != 0, supply);
        vapour[x] = next;
        copy[x] = at(1, 0);
        if (Freezes(next))
            state[x] = 1;
        found.Developed += state[x] > 0 ? 1 : 0;
        largest = Larger(Magnitude(next), largest);
    }
    found.Largest = largest;
}

template <const TNeighbourhood& Hood, std::size_t Parity>
void MixedCell(const TFreeRows& f, const std::int32_t (&column)[3], double& vapour, bool receptive,
               std::uint8_t& state, double supply, TSpanFindings& found) {
    const double* const rows[3] = {f.Up, f.Mid, f.Down};
    const auto at = [&](std::int32_t dy, std::int32_t dx) { return rows[dy + 1][column[dx + 1]]; };
    const double next = Recombined(NextFree<double, Hood, Parity, TZeroSigns::Exact>(at), vapour,
                                   receptive, supply);
    vapour = next;
    if (Freezes(next))
        state = 1;
    found.Developed += state > 0 ? 1 : 0;
    found.Largest = Larger(Magnitude(next), found.Largest);
}

// One function per neighbourhood, parity and zero rule, each cloned per vector width.
#define FROSTBLOOM_SPANS(Name, Hood, Parity, Zeros)                                                \
    FROSTBLOOM_CLONES void Free##Name(const TFreeRows& f, double* out, double* copy,               \
                                      std::uint8_t* state, std::int32_t from, std::int32_t to,     \
                                      TSpanFindings& found) {                                      \
        FreeSpan<Hood, Parity, Zeros>(f, out, copy, state, from, to, found);                       \
    }                                                                                              \
    FROSTBLOOM_CLONES void Mixed##Name(const TFreeRows& f, double* vapour, double* copy,           \
                                       const std::uint8_t* receptive, std::uint8_t* state,         \
                                       double supply, std::int32_t from, std::int32_t to,          \
                                       TSpanFindings& found) {                                     \
        MixedSpan<Hood, Parity, Zeros>(f, vapour, copy, receptive, state, supply, from, to,        \
                                       found);                                                     \
    }

FROSTBLOOM_SPANS(SquareExact, SquareNeighbourhood, 0, TZeroSigns::Exact)
FROSTBLOOM_SPANS(SquareFast, SquareNeighbourhood, 0, TZeroSigns::NoNegativeZero)
FROSTBLOOM_SPANS(HexEvenExact, HexNeighbourhood, 0, TZeroSigns::Exact)
FROSTBLOOM_SPANS(HexEvenFast, HexNeighbourhood, 0, TZeroSigns::NoNegativeZero)
FROSTBLOOM_SPANS(HexOddExact, HexNeighbourhood, 1, TZeroSigns::Exact)
FROSTBLOOM_SPANS(HexOddFast, HexNeighbourhood, 1, TZeroSigns::NoNegativeZero)
#undef FROSTBLOOM_SPANS

// Extended: one cell at a time on the x87 unit, the same formulas; values are moved as bytes,
// which is several times faster than an 80-bit load and store.
using TExtendedRows = TFreeRowsOf<long double>;

template <const TNeighbourhood& Hood, std::size_t Parity, TZeroSigns Zeros>
void FreeSpanExtended(const TExtendedRows& f, long double* out, long double* copy,
                      std::uint8_t* state, std::int32_t from, std::int32_t to,
                      TSpanFindings& found) {
    const long double* const rows[3] = {f.Up, f.Mid, f.Down};
    bool anyFreezes = false;
    for (std::int32_t x = from; x < to; ++x) {
        const auto at = [&](std::int32_t dy, std::int32_t dx) { return rows[dy + 1][x + dx]; };
        const auto next = NextFree<long double, Hood, Parity, Zeros>(at);
        out[x] = next;
        std::memcpy(&copy[x], &rows[2][x], sizeof(long double));
        anyFreezes |= Freezes(next);
    }
    if (!anyFreezes)
        return;
    for (std::int32_t x = from; x < to; ++x)
        if (Freezes(out[x])) {
            state[x] = 1;
            ++found.Developed;
        }
}

template <const TNeighbourhood& Hood, std::size_t Parity, TZeroSigns Zeros>
void MixedSpanExtended(const TExtendedRows& f, long double* vapour, long double* copy,
                       const std::uint8_t* receptive, std::uint8_t* state, long double supply,
                       std::int32_t from, std::int32_t to, TSpanFindings& found) {
    const long double* const rows[3] = {f.Up, f.Mid, f.Down};
    long double most = 0;
    for (std::int32_t x = from; x < to; ++x) {
        const auto at = [&](std::int32_t dy, std::int32_t dx) { return rows[dy + 1][x + dx]; };
        const long double next = Recombined(NextFree<long double, Hood, Parity, Zeros>(at),
                                            vapour[x], receptive[x] != 0, supply);
        vapour[x] = next;
        std::memcpy(&copy[x], &rows[2][x], sizeof(long double));
        if (Freezes(next))
            state[x] = 1;
        found.Developed += state[x] > 0 ? 1 : 0;
        const long double size = std::fabs(next);
        most = size > most ? size : most;
    }
    found.Largest = std::max(found.Largest, MagnitudeAbove(most));
}

template <const TNeighbourhood& Hood, std::size_t Parity>
void EndCellExtended(const TExtendedRows& f, const std::int32_t (&column)[3], long double& vapour,
                     bool receptive, std::uint8_t& state, long double supply,
                     TSpanFindings& found) {
    const long double* const rows[3] = {f.Up, f.Mid, f.Down};
    const auto at = [&](std::int32_t dy, std::int32_t dx) { return rows[dy + 1][column[dx + 1]]; };
    const long double next = Recombined(NextFree<long double, Hood, Parity, TZeroSigns::Exact>(at),
                                        vapour, receptive, supply);
    vapour = next;
    if (Freezes(next))
        state = 1;
    found.Developed += state > 0 ? 1 : 0;
    found.Largest = std::max(found.Largest, MagnitudeAbove(next));
}

// Calls body with the neighbourhood, the parity and the zero rule of a row as constants.
template <const TNeighbourhood& Hood, std::size_t Parity, class Body>
void WithZeros(TZeroSigns zeros, Body& body) {
    if (zeros == TZeroSigns::Exact)
        body.template operator()<Hood, Parity, TZeroSigns::Exact>();
    else
        body.template operator()<Hood, Parity, TZeroSigns::NoNegativeZero>();
}
template <class Body>
void WithKernel(TLatticeKind kind, std::int32_t parity, TZeroSigns zeros, Body&& body) {
    if (kind == TLatticeKind::Square)
        WithZeros<SquareNeighbourhood, 0>(zeros, body);
    else if (parity == 0)
        WithZeros<HexNeighbourhood, 0>(zeros, body);
    else
        WithZeros<HexNeighbourhood, 1>(zeros, body);
}

// Which of the six a row takes: 0 square, 1 hex even row, 2 hex odd row; then the zero rule.
int KernelOf(TLatticeKind kind, std::int32_t parity, TZeroSigns zeros) {
    const int shape = kind == TLatticeKind::Square ? 0 : (parity == 0 ? 1 : 2);
    return 2 * shape + (zeros == TZeroSigns::Exact ? 0 : 1);
}

FROSTBLOOM_CLONES void Greys(const double* __restrict vapour, const std::uint8_t* __restrict state,
                             std::int32_t* __restrict grey, std::size_t count) {
    // SafeGrey's rounding of the product to an integer, halves to even, and its low 32 bits:
    // below 2^51 in magnitude, adding 1.5 x 2^52 rounds the product to an integer exactly as
    // llrint does and leaves it in the low bits of the sum.
    constexpr double shifter = 0x1.8p52;
    for (std::size_t i = 0; i < count; ++i) {
        const bool frozen = state[i] == 1;
        const double product = vapour[i] * (frozen ? 25.0 : 125.0);
        const auto low =
            static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(product + shifter));
        grey[i] = static_cast<std::int32_t>(frozen ? 255U - low : low);
    }
}

} // namespace

double MagnitudeAbove(long double v) {
    const long double size = std::fabs(v);
    const auto rounded = static_cast<double>(size);
    return static_cast<long double>(rounded) < size
               ? std::nextafter(rounded, std::numeric_limits<double>::infinity())
               : rounded;
}

void SweepFree(TLatticeKind kind, std::int32_t parity, TZeroSigns zeros, const TFreeRows& f,
               double* out, double* copy, std::uint8_t* state, std::int32_t from, std::int32_t to,
               TSpanFindings& found) {
    using TSpan = void (*)(const TFreeRows&, double*, double*, std::uint8_t*, std::int32_t,
                           std::int32_t, TSpanFindings&);
    static constexpr TSpan spans[] = {FreeSquareExact, FreeSquareFast,  FreeHexEvenExact,
                                      FreeHexEvenFast, FreeHexOddExact, FreeHexOddFast};
    spans[KernelOf(kind, parity, zeros)](f, out, copy, state, from, to, found);
}

void SweepFree(TLatticeKind kind, std::int32_t parity, TZeroSigns zeros,
               const TFreeRowsOf<long double>& f, long double* out, long double* copy,
               std::uint8_t* state, std::int32_t from, std::int32_t to, TSpanFindings& found) {
    WithKernel(kind, parity, zeros,
               [&]<const TNeighbourhood & Hood, std::size_t Parity, TZeroSigns Zeros>() {
                   FreeSpanExtended<Hood, Parity, Zeros>(f, out, copy, state, from, to, found);
               });
}

void SweepMixed(TLatticeKind kind, std::int32_t parity, TZeroSigns zeros, const TFreeRows& f,
                double* vapour, double* copy, const std::uint8_t* receptive, std::uint8_t* state,
                double supply, std::int32_t from, std::int32_t to, TSpanFindings& found) {
    using TSpan = void (*)(const TFreeRows&, double*, double*, const std::uint8_t*, std::uint8_t*,
                           double, std::int32_t, std::int32_t, TSpanFindings&);
    static constexpr TSpan spans[] = {MixedSquareExact, MixedSquareFast,  MixedHexEvenExact,
                                      MixedHexEvenFast, MixedHexOddExact, MixedHexOddFast};
    spans[KernelOf(kind, parity, zeros)](f, vapour, copy, receptive, state, supply, from, to,
                                         found);
}

void SweepMixed(TLatticeKind kind, std::int32_t parity, TZeroSigns zeros,
                const TFreeRowsOf<long double>& f, long double* vapour, long double* copy,
                const std::uint8_t* receptive, std::uint8_t* state, long double supply,
                std::int32_t from, std::int32_t to, TSpanFindings& found) {
    WithKernel(kind, parity, zeros,
               [&]<const TNeighbourhood & Hood, std::size_t Parity, TZeroSigns Zeros>() {
                   MixedSpanExtended<Hood, Parity, Zeros>(f, vapour, copy, receptive, state, supply,
                                                          from, to, found);
               });
}

void SweepEndCell(TLatticeKind kind, std::int32_t parity, const TFreeRowsOf<long double>& f,
                  const std::int32_t (&column)[3], long double& vapour, bool receptive,
                  std::uint8_t& state, long double supply, TSpanFindings& found) {
    WithKernel(kind, parity, TZeroSigns::Exact,
               [&]<const TNeighbourhood & Hood, std::size_t Parity, TZeroSigns>() {
                   EndCellExtended<Hood, Parity>(f, column, vapour, receptive, state, supply,
                                                 found);
               });
}

void SweepEndCell(TLatticeKind kind, std::int32_t parity, const TFreeRows& f,
                  const std::int32_t (&column)[3], double& vapour, bool receptive,
                  std::uint8_t& state, double supply, TSpanFindings& found) {
    if (kind == TLatticeKind::Square)
        MixedCell<SquareNeighbourhood, 0>(f, column, vapour, receptive, state, supply, found);
    else if (parity == 0)
        MixedCell<HexNeighbourhood, 0>(f, column, vapour, receptive, state, supply, found);
    else
        MixedCell<HexNeighbourhood, 1>(f, column, vapour, receptive, state, supply, found);
}

void GreysDouble(const double* vapour, const std::uint8_t* state, std::int32_t* grey,
                 std::size_t count) {
    Greys(vapour, state, grey, count);
}
