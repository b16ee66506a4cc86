#include "ReiterModel.h"

#include "DiscRows.h"
#include "FloatErrors.h"
#include "RealBits.h"
#include "ReiterModelParts.h"
#include "ReiterRows.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

template <class Real>
template <std::size_t Parity>
void TReiterModel<Real>::SplitRow(std::int32_t y) {
    const std::uint8_t* ice = ice_[current_].data();
    const std::uint8_t* const rows[3] = {ice + At(0, y - 1), ice + At(0, y), ice + At(0, y + 1)};
    const Real* s = values_[current_].data() + At(0, y);
    Real* u = free_.data() + At(0, y);
    std::uint8_t* receptive = receptive_.data() + At(0, y);
    const TReiterDisc::TSpan span = spans_[y].Split;
    if constexpr (std::is_same_v<Real, double>) {
        ReiterSplitSpanDouble(Parity, rows[0], rows[1], rows[2], s, u, receptive, span.First,
                              span.End);
        return;
    }
    for (std::int32_t x = span.First; x < span.End; ++x) {
        const std::uint8_t r = rows[1][x] | Neighbour<Parity, 0>(rows, x) |
                               Neighbour<Parity, 1>(rows, x) | Neighbour<Parity, 2>(rows, x) |
                               Neighbour<Parity, 3>(rows, x) | Neighbour<Parity, 4>(rows, x) |
                               Neighbour<Parity, 5>(rows, x);
        const Real value = s[x];
        receptive[x] = r;
        u[x] = r != 0 ? Real{0} : value;
    }
}

template <class Real>
template <bool Keep, std::size_t Parity>
Real TReiterModel<Real>::GrowCells(std::int32_t y, std::int32_t first, std::int32_t end,
                                   std::int32_t& ice, bool& changed) {
    // A row with no receptive cell has u = s and no split of its own.
    const auto freeRow = [&](std::int32_t row) -> const Real* {
        const Real* from = receptiveRows_[static_cast<std::size_t>(row)] != 0
                               ? free_.data()
                               : values_[current_].data();
        return from + At(0, row);
    };
    const Real* const rows[3] = {freeRow(y - 1), freeRow(y), freeRow(y + 1)};
    const Real* s = values_[current_].data() + At(0, y);
    const std::uint8_t* receptive = receptiveRows_[static_cast<std::size_t>(y)] != 0
                                        ? receptive_.data() + At(0, y)
                                        : noneReceptive_.data();
    Real* next = values_[1 - current_].data() + At(0, y);
    std::uint8_t* nextIce = ice_[1 - current_].data() + At(0, y);
    const Real halfAlpha = halfAlpha_;
    const Real gamma = p_.Gamma;
    if constexpr (std::is_same_v<Real, double> && Keep)
        return ReiterGrowSpanDouble(Parity, rows[0], rows[1], rows[2], s, receptive, next, nextIce,
                                    halfAlpha, gamma, first, end, ice, changed);
    int holdable = 1;
    Real largest = 0;
    for (std::int32_t x = first; x < end; ++x) {
        Real sum = Neighbour<Parity, 0>(rows, x);
        sum = sum + Neighbour<Parity, 1>(rows, x);
        sum = sum + Neighbour<Parity, 2>(rows, x);
        sum = sum + Neighbour<Parity, 3>(rows, x);
        sum = sum + Neighbour<Parity, 4>(rows, x);
        sum = sum + Neighbour<Parity, 5>(rows, x);
        const Real diffused = DiffusedValue(rows[1][x], sum, halfAlpha);
        // Both values, then a choice: no branch per cell.
        const Real grown = ReceptiveValue(s[x], gamma, diffused);
        const Real value = receptive[x] != 0 ? grown : NonReceptiveValue(diffused);
        // x - x is 0 exactly when x is finite.
        holdable &= value - value == Real{0} ? 1 : 0; // NOLINT(misc-redundant-expression)
        largest = std::max(largest, std::fabs(value));
        if constexpr (Keep) {
            changed = changed || !(TRealBits<Real>(value) == TRealBits<Real>(s[x]));
            next[x] = value;
            const std::uint8_t isIce = IsIce(value) ? 1 : 0;
            nextIce[x] = isIce;
            ice += isIce;
        }
    }
    return holdable != 0 ? largest : std::numeric_limits<Real>::infinity();
}

template <class Real>
template <std::size_t Parity>
bool TReiterModel<Real>::GrowRow(std::int32_t y, bool ringMayOverflow, TRowResult& result) {
    const TRowSpans& span = spans_[y];
    std::int32_t ice = 0;
    bool changed = false;
    const std::int32_t discFirst = std::clamp(span.Disc.First, span.Growth.First, span.Growth.End);
    const std::int32_t discEnd = std::clamp(span.Disc.End, discFirst, span.Growth.End);
    const Real largest = GrowCells<true, Parity>(y, discFirst, discEnd, ice, changed);
    bool holdable = largest <= std::numeric_limits<Real>::max();
    // The cells around the disc only count for whether they overflow: step 5 puts them back.
    if (ringMayOverflow) {
        const Real before = GrowCells<false, Parity>(y, span.Growth.First, discFirst, ice, changed);
        const Real after = GrowCells<false, Parity>(y, discEnd, span.Growth.End, ice, changed);
        holdable = holdable && before <= std::numeric_limits<Real>::max() &&
                   after <= std::numeric_limits<Real>::max();
    }
    result.Ice = ice;
    result.Largest = holdable ? largest : Real{0};
    result.Changed = changed;
    // Rim cells: the disc's cells outside its inner span.
    const std::uint8_t* nextIce = ice_[1 - current_].data() + At(0, y);
    const std::int32_t insideFirst = std::clamp(span.Inside.First, discFirst, discEnd);
    const std::int32_t insideEnd = std::clamp(span.Inside.End, insideFirst, discEnd);
    const bool noInside = span.Inside.First >= span.Inside.End;
    const auto anyIce = [&](std::int32_t from, std::int32_t to) {
        return std::any_of(nextIce + from, nextIce + to, [](std::uint8_t i) { return i != 0; });
    };
    result.Rim = noInside ? anyIce(discFirst, discEnd)
                          : anyIce(discFirst, insideFirst) || anyIce(insideEnd, discEnd);
    return holdable;
}

template <class Real> std::int32_t TReiterModel<Real>::Tick() {
    if (farOverflows_)
        throw EOverflow();
    const int count = workers_.ChunkCount();
    // Below a sixteenth of the largest number, no sum of six values nor any new value built from
    // them can overflow: the ring around the disc, whose values are thrown away, then needs no
    // computing at all.
    constexpr Real bound = std::numeric_limits<Real>::max() / 16;
    if (largestBound_ && !(largest_ < bound)) {
        largest_ = LargestValue();
        largestBound_ = false;
    }
    const bool ringMayOverflow = !(largest_ < bound && p_.Gamma < bound);
    if (TickKeepingFlags(ringMayOverflow))
        return iceCount_;
    if (flagsKept_) {
        // The rows' findings other than their ice are not kept with the flags.
        flagsKept_ = false;
        MarkAllChanged();
    }
    // A cell is receptive only next to ice: the rows more than one away from any have none.
    const bool farIce = IsIce(p_.Beta);
    for (std::int32_t y = workers_.FirstRow(); y < workers_.EndRow(); ++y) {
        const auto iceIn = [&](std::int32_t row) {
            return rowResults_[static_cast<std::size_t>(row)].Ice != 0;
        };
        receptiveRows_[static_cast<std::size_t>(y)] =
            farIce || iceIn(y - 1) || iceIn(y) || iceIn(y + 1) ? 1 : 0;
    }
    const bool inLanes = InLanes(ringMayOverflow);
    if (!inLanes)
        RefreshIce();
    workers_.Hold([&] {
        if (inLanes) {
            workers_.Run(count, [&](int chunk) {
                const auto [first, end] = workers_.ChunkRows(chunk);
                GrowChunkInLanes(first, end, windows_[static_cast<std::size_t>(chunk)],
                                 reports_[static_cast<std::size_t>(chunk)]);
            });
            return;
        }
        workers_.Run(count, [&](int chunk) {
            const auto [first, end] = workers_.ChunkRows(chunk);
            for (std::int32_t y = first; y < end; ++y)
                if (receptiveRows_[static_cast<std::size_t>(y)] != 0 && ChangedNear(y, 1))
                    (y & 1) != 0 ? SplitRow<1>(y) : SplitRow<0>(y);
        });
        workers_.Run(count, [&](int chunk) {
            TReport& report = reports_[static_cast<std::size_t>(chunk)];
            report = {};
            const auto [first, end] = workers_.ChunkRows(chunk);
            for (std::int32_t y = first; y < end; ++y) {
                TRowResult& result = rowResults_[static_cast<std::size_t>(y)];
                // A row none of whose cells can see a change of the last tick keeps its values,
                // which the other lattice already holds from the tick before.
                if (ChangedNear(y, 2)) {
                    const bool holdable = (y & 1) != 0 ? GrowRow<1>(y, ringMayOverflow, result)
                                                       : GrowRow<0>(y, ringMayOverflow, result);
                    report.Overflow = report.Overflow || !holdable;
                } else {
                    result.Changed = false;
                }
                report.Ice += result.Ice;
                report.Rim = report.Rim || result.Rim;
                report.Largest = std::max(report.Largest, result.Largest);
            }
        });
    });
    TReport total;
    for (int chunk = 0; chunk < count; ++chunk) {
        const TReport& report = reports_[static_cast<std::size_t>(chunk)];
        total.Ice += report.Ice;
        total.Rim = total.Rim || report.Rim;
        total.Overflow = total.Overflow || report.Overflow;
        total.Largest = std::max(total.Largest, report.Largest);
    }
    if (total.Overflow) {
        // The rows' findings now hold the failed tick's: the next tick computes every row again.
        MarkAllChanged();
        CountIce();
        throw EOverflow();
    }
    current_ = 1 - current_;
    iceBehind_ = iceBehind_ || inLanes;
    for (std::int32_t y = workers_.FirstRow(); y < workers_.EndRow(); ++y)
        changed_[static_cast<std::size_t>(y)] = rowResults_[static_cast<std::size_t>(y)].Changed;
    largest_ = std::max(total.Largest, p_.Beta);
    largestBound_ = false;
    iceCount_ = total.Ice;
    reachedRim_ = total.Rim;
    return iceCount_;
}

template std::int32_t TReiterModel<double>::Tick();
template std::int32_t TReiterModel<long double>::Tick();
template bool TReiterModel<double>::ChangedNear(std::int32_t, std::int32_t) const;
template bool TReiterModel<long double>::ChangedNear(std::int32_t, std::int32_t) const;
