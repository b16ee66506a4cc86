/*
 * Works out new binary64 vapours four cells at a time, with a scalar loop for the cells left over,
 * and turns finished vapours into greys. Vector and scalar cells go through the same NextFree and
 * Recombined templates, so a cell takes the same operations wherever a stretch starts or ends. The
 * span bodies are inlined into twelve named functions, which SweepFree and SweepMixed reach
 * through tables indexed by KernelOf; SweepEndCell picks its scalar kernel directly. Findings are
 * carried on from call to call, so one TSpanFindings can gather a whole row.
 */
#include "FusedSpans.h"

#include "FusedFormulas.h"
#include "VectorClones.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

namespace {

using namespace FusedFormulas;

template <const TNeighbourhood& Hood, std::size_t Parity, TZeroSigns Zeros>
[[gnu::always_inline]] inline void
FreeSpan(const TFreeRows& f, double* __restrict out, double* __restrict copy,
         std::uint8_t* __restrict state, std::int32_t from, std::int32_t to, TSpanFindings& found) {
    const double* const rows[3] = {f.Up, f.Mid, f.Down};
    V4L freezes{};
    std::int32_t x = from;
    // Whole vectors only: for columns 1 to 12, vectors start at 1 and 5, and columns 9 to 11 go to
    // the scalar loop. Neighbour loads reach one column past either side of a vector, hence the
    // room the caller leaves at the row's ends.
    for (; x + Lanes <= to; x += Lanes) {
        const auto at = [&](std::int32_t dy, std::int32_t dx) {
            return Load(rows[dy + 1] + x + dx);
        };
        const V4 next = NextFree<V4, Hood, Parity, Zeros>(at);
        Store(out + x, next);
        Store(copy + x, at(1, 0));
        // A comparison sets all bits of a lane where it holds and none elsewhere, so the OR
        // remembers any lane that reached 1 and one test after the loop is enough.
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
        // The old vapours, which carry the bound parts, have been read by now. Mid must be another
        // buffer, since the next vector still needs the old value of column x + 3 as a neighbour.
        Store(vapour + x, next);
        Store(copy + x, at(1, 0));
        // A lane that reaches 1 gets State 1 and the others keep theirs, so a frozen cell stays
        // frozen even when its new vapour is below 1.
        const V4L frozen = Select(next >= Splat<V4>(1), ones, LoadBytes(state + x));
        StoreBytes(state + x, frozen);
        // Summing the States counts cells as long as each is 0 or 1; the scalar loop tests for
        // above 0, which agrees for those values.
        developed += frozen;
        most = Larger(Magnitude(next), most);
    }
    // Starting from the caller's value keeps the maximum of earlier stretches; the four lanes and
    // then the leftover cells are folded into it.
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

// One cell with wrapped neighbours, so neither vectors nor a copy of the row below: FusedRow saves
// the two end columns of that row itself.
template <const TNeighbourhood& Hood, std::size_t Parity>
void MixedCell(const TFreeRows& f, const std::int32_t (&column)[3], double& vapour, bool receptive,
               std::uint8_t& state, double supply, TSpanFindings& found) {
    const double* const rows[3] = {f.Up, f.Mid, f.Down};
    // For the last of 8 cells the table is {6, 7, 0}, so dx = 1 reads column 0.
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

// Each line makes one Free and one Mixed function. Square rows use parity 0 throughout, so they
// need two lines where hex rows need four.
FROSTBLOOM_SPANS(SquareExact, SquareNeighbourhood, 0, TZeroSigns::Exact)
FROSTBLOOM_SPANS(SquareFast, SquareNeighbourhood, 0, TZeroSigns::NoNegativeZero)
FROSTBLOOM_SPANS(HexEvenExact, HexNeighbourhood, 0, TZeroSigns::Exact)
FROSTBLOOM_SPANS(HexEvenFast, HexNeighbourhood, 0, TZeroSigns::NoNegativeZero)
FROSTBLOOM_SPANS(HexOddExact, HexNeighbourhood, 1, TZeroSigns::Exact)
FROSTBLOOM_SPANS(HexOddFast, HexNeighbourhood, 1, TZeroSigns::NoNegativeZero)
#undef FROSTBLOOM_SPANS

// Which of the six a row takes: 0 square, 1 hex even row, 2 hex odd row; then the zero rule.
int KernelOf(TLatticeKind kind, std::int32_t parity, TZeroSigns zeros) {
    const int shape = kind == TLatticeKind::Square ? 0 : (parity == 0 ? 1 : 2);
    // The zero rule picks within a pair: a hex row of parity 1 with NoNegativeZero gives 2 x 2 + 1
    // = 5, the last entry of the tables below.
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
        // Vapours below 2^44 keep the product below 2^51, since 125 is less than 2^7. An unfrozen
        // cell at 0.5 gives 62.5, rounded to the even 62; a frozen one at 2 gives 50 and then 255
        // - 50 = 205.
        const double product = vapour[i] * (frozen ? 25.0 : 125.0);
        const auto low =
            static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(product + shifter));
        // The subtraction is unsigned, so a rounded product above 255 wraps and comes out negative
        // after the cast: 275 gives -20.
        grey[i] = static_cast<std::int32_t>(frozen ? 255U - low : low);
    }
}

} // namespace

void SweepFree(TLatticeKind kind, std::int32_t parity, TZeroSigns zeros, const TFreeRows& f,
               double* out, double* copy, std::uint8_t* state, std::int32_t from, std::int32_t to,
               TSpanFindings& found) {
    using TSpan = void (*)(const TFreeRows&, double*, double*, std::uint8_t*, std::int32_t,
                           std::int32_t, TSpanFindings&);
    // The order must follow KernelOf: square, hex even, hex odd, with Exact first in each pair.
    // The table in SweepMixed is indexed the same way, so the two change together.
    static constexpr TSpan spans[] = {FreeSquareExact, FreeSquareFast,  FreeHexEvenExact,
                                      FreeHexEvenFast, FreeHexOddExact, FreeHexOddFast};
    spans[KernelOf(kind, parity, zeros)](f, out, copy, state, from, to, found);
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

void SweepEndCell(TLatticeKind kind, std::int32_t parity, const TFreeRows& f,
                  const std::int32_t (&column)[3], double& vapour, bool receptive,
                  std::uint8_t& state, double supply, TSpanFindings& found) {
    // No zero rule is passed here: MixedCell uses Exact, which holds for either sign of zero.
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
