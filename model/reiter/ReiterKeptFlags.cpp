#include "ReiterModel.h"

#include "ReiterModelParts.h"
#include "ReiterRows.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace {

// Ten roundings at most lie between a bound and what it bounds one tick later, each within a
// relative 2^-53: a bound grown by this factor (itself rounded) stays a bound.
template <class Real> constexpr Real BoundGrowth = Real{1} + Real{0x1p-48};

// The cells with a receptive cell among themselves and their neighbours lie within one column
// of the flags' span in the rows around; widened to whole steps of four from the disc's first
// cell, so that the span before them ends on a whole step.
TReiterDisc::TSpan HotOf(TReiterDisc::TSpan disc, std::int32_t flagsFirst, std::int32_t flagsEnd) {
    const std::int32_t first = std::max(flagsFirst - 1, disc.First);
    const std::int32_t end = std::min(flagsEnd + 1, disc.End);
    if (first >= end)
        return {};
    return {disc.First + ((first - disc.First) & ~3),
            std::min(disc.End, disc.First + ((end - disc.First + 3) & ~3))};
}

} // namespace

template <class Real> Real TReiterModel<Real>::LargestValue() const {
    Real largest = p_.Beta;
    const Real* values = values_[current_].data();
    for (std::int32_t y = 0; y < Rows(); ++y)
        for (std::int32_t x = spans_[y].Disc.First; x < spans_[y].Disc.End; ++x)
            largest = std::max(largest, std::fabs(values[At(x, y)]));
    return largest;
}

template <class Real> bool TReiterModel<Real>::KeepFlags() {
    if constexpr (std::is_same_v<Real, double>) {
        RefreshIce();
        const double* values = values_[current_].data();
        const std::size_t cells = values_[current_].size();
        // The border rows and columns keep no flag: they lie two rings beyond the disc, among
        // cells at the background, which must not be ice.
        bool fits = !IsIce(p_.Beta);
        for (std::size_t i = 0; i < cells && fits; ++i)
            fits = values[i] >= 0 && !std::signbit(values[i]);
        if (fits) {
            const std::uint8_t* ice = ice_[current_].data();
            std::uint8_t* receptive = receptive_.data();
            std::fill(receptive_.begin(), receptive_.end(), 0);
            for (std::int32_t y = 1; y + 1 < Rows(); ++y)
                ReiterSplitSpanDouble(y & 1, ice + At(0, y - 1), ice + At(0, y), ice + At(0, y + 1),
                                      values + At(0, y), free_.data() + At(0, y),
                                      receptive + At(0, y), 1, Cols() - 1);
            freeBound_ = p_.Beta;
            for (std::int32_t y = 0; y < Rows(); ++y) {
                TReiterDisc::TSpan& flags = flagSpans_[static_cast<std::size_t>(y)];
                flags = {};
                for (std::int32_t x = 0; x < Cols(); ++x) {
                    if (receptive[At(x, y)] == 0) {
                        freeBound_ = std::max(freeBound_, values[At(x, y)]);
                        continue;
                    }
                    flags.First = flags.First < flags.End ? flags.First : x;
                    flags.End = x + 1;
                }
            }
            fits = freeBound_ * BoundGrowth<double> < ReiterIceFrom<double>;
        }
        if (!fits) {
            // The ticks that follow compute their own flags in receptive_ and u in free_, both
            // written here: every row is computed again.
            flagsRefused_ = true;
            MarkAllChanged();
            return false;
        }
        CountIce();
        for (std::int32_t y = 0; y < Rows(); ++y)
            rowIce_[static_cast<std::size_t>(y)] = rowResults_[static_cast<std::size_t>(y)].Ice;
        for (std::int32_t y = 1; y + 1 < Rows(); ++y)
            HotSpan(y);
        for (std::int32_t y = 0; y < Rows(); ++y)
            HotFreeSpan(y);
        flagsKept_ = true;
        return true;
    }
    return false;
}

template <class Real> void TReiterModel<Real>::HotSpan(std::int32_t y) {
    TRowSpans& span = spans_[static_cast<std::size_t>(y)];
    std::int32_t first = std::numeric_limits<std::int32_t>::max();
    std::int32_t end = std::numeric_limits<std::int32_t>::min();
    for (std::int32_t row = y - 1; row <= y + 1; ++row) {
        const TReiterDisc::TSpan flags = flagSpans_[static_cast<std::size_t>(row)];
        if (flags.First < flags.End) {
            first = std::min(first, flags.First);
            end = std::max(end, flags.End);
        }
    }
    span.Hot = first < end && span.Disc.First < span.Disc.End ? HotOf(span.Disc, first, end)
                                                              : TReiterDisc::TSpan{};
}

template <class Real> void TReiterModel<Real>::HotFreeSpan(std::int32_t y) {
    // A hot span's steps read u from a column before it to four beyond it in the rows around.
    TReiterDisc::TSpan need;
    for (std::int32_t row = std::max(y - 1, 0); row <= std::min(y + 1, Rows() - 1); ++row) {
        const TReiterDisc::TSpan hot = spans_[static_cast<std::size_t>(row)].Hot;
        if (hot.First >= hot.End)
            continue;
        const std::int32_t first = std::max(hot.First - 1, 0);
        const std::int32_t end = std::min(hot.End + 4, Cols());
        need = need.First < need.End
                   ? TReiterDisc::TSpan{std::min(need.First, first), std::max(need.End, end)}
                   : TReiterDisc::TSpan{first, end};
    }
    spans_[static_cast<std::size_t>(y)].HotFree = need;
}

template <class Real> void TReiterModel<Real>::UpdateHotSpans() {
    for (const std::int32_t row : flagsMoved_)
        for (std::int32_t y = std::max(row - 1, 1); y <= std::min(row + 1, Rows() - 2); ++y)
            HotSpan(y);
    for (const std::int32_t row : flagsMoved_) {
        for (std::int32_t y = std::max(row - 2, 0); y <= std::min(row + 2, Rows() - 1); ++y)
            HotFreeSpan(y);
        flagMoved_[static_cast<std::size_t>(row)] = 0;
    }
    flagsMoved_.clear();
}

template <class Real> void TReiterModel<Real>::FlagAround(std::int32_t x, std::int32_t y) {
    const auto flag = [&](std::int32_t fx, std::int32_t fy) {
        receptive_[At(fx, fy)] = 1;
        TReiterDisc::TSpan& flags = flagSpans_[static_cast<std::size_t>(fy)];
        const TReiterDisc::TSpan was = flags;
        flags = flags.First < flags.End
                    ? TReiterDisc::TSpan{std::min(flags.First, fx), std::max(flags.End, fx + 1)}
                    : TReiterDisc::TSpan{fx, fx + 1};
        if ((flags.First != was.First || flags.End != was.End) &&
            flagMoved_[static_cast<std::size_t>(fy)] == 0) {
            flagMoved_[static_cast<std::size_t>(fy)] = 1;
            flagsMoved_.push_back(fy); // within its reserve: one entry a row at most
        }
    };
    flag(x, y);
    for (const TNeighbour& n : HexNeighbourhood.ByParity[static_cast<std::size_t>(y & 1)])
        flag(x + n.Dx, y + n.Dy);
}

template <class Real> void TReiterModel<Real>::FreezeNew(std::int32_t y) {
    const TRowSpans& span = spans_[static_cast<std::size_t>(y)];
    const Real* before = values_[current_].data() + At(0, y);
    const Real* after = values_[1 - current_].data() + At(0, y);
    const bool noInside = span.Inside.First >= span.Inside.End;
    // No ice melts while the flags are kept, and none forms outside the hot span.
    for (std::int32_t x = span.Hot.First; x < span.Hot.End; ++x) {
        if (IsIce(after[x]) == IsIce(before[x]))
            continue;
        if (!IsIce(after[x])) {
            flagsKept_ = false; // cannot happen; the next tick builds the flags afresh
            continue;
        }
        FlagAround(x, y);
        reachedRim_ = reachedRim_ || noInside || x < span.Inside.First || x >= span.Inside.End;
    }
    rowIce_[static_cast<std::size_t>(y)] = rowResults_[static_cast<std::size_t>(y)].Ice;
}

template <class Real>
void TReiterModel<Real>::GrowChunkKeepingFlags(std::int32_t first, std::int32_t end,
                                               TRowWindow& window, TReport& report) {
    report = {};
    if constexpr (std::is_same_v<Real, double>) {
        const auto stride = static_cast<std::size_t>(Cols()) + 2 * TRowWindow::Margin;
        std::fill(std::begin(window.FreeRow), std::end(window.FreeRow), -1);
        const double* values = values_[current_].data();
        double* next = values_[1 - current_].data();
        const std::uint8_t* receptive = receptive_.data();
        const auto freeRow = [&](std::int32_t row) -> const double* {
            const std::int32_t slot = row % TRowWindow::Slots;
            double* u =
                window.Free.data() + static_cast<std::size_t>(slot) * stride + TRowWindow::Margin;
            if (window.FreeRow[slot] != row) {
                const TReiterDisc::TSpan need = spans_[static_cast<std::size_t>(row)].HotFree;
                ReiterFreeSpanDouble(values + At(0, row), receptive + At(0, row), u, need.First,
                                     need.End);
                window.FreeRow[slot] = row;
            }
            return u;
        };
        for (std::int32_t y = first; y < end; ++y) {
            TRowResult& result = rowResults_[static_cast<std::size_t>(y)];
            const TRowSpans& span = spans_[static_cast<std::size_t>(y)];
            // A row none of whose cells can see a change of the last tick keeps its values,
            // which the other lattice already holds from the tick before.
            if (span.Disc.First >= span.Disc.End || !ChangedNear(y, 2)) {
                result.Changed = false;
                report.Ice += result.Ice;
                continue;
            }
            const double* const s[3] = {values + At(0, y - 1), values + At(0, y),
                                        values + At(0, y + 1)};
            TReiterRowCut cut{span.Disc.First, span.Disc.End, span.Disc.End, span.Disc.End};
            const double* u[3] = {};
            if (span.Hot.First < span.Hot.End) {
                cut.HotFirst = span.Hot.First;
                cut.HotEnd = span.Hot.End;
                for (std::int32_t k = 0; k < 3; ++k)
                    u[k] = freeRow(y - 1 + k);
            }
            std::int32_t ice = 0;
            bool changed = false;
            ReiterGrowCutDouble(y & 1, s, u, receptive + At(0, y), next + At(0, y), halfAlpha_,
                                p_.Gamma, cut, ice, changed);
            result.Ice = ice;
            result.Changed = changed;
            report.Ice += ice;
        }
    }
}

template <class Real> bool TReiterModel<Real>::TickKeepingFlags(bool ringMayOverflow) {
    if (ringMayOverflow || flagsRefused_ || !InLanes(false))
        return false;
    if (!flagsKept_ && !KeepFlags())
        return false;
    // While this holds, no cell that is not receptive can turn to ice.
    if (!(freeBound_ * BoundGrowth<Real> < ReiterIceFrom<Real>)) {
        flagsKept_ = false;
        flagsRefused_ = true;
        MarkAllChanged();
        return false;
    }
    const auto count = static_cast<int>(reports_.size());
    workers_.Hold([&] {
        workers_.Run(count, [&](int part) {
            const auto [first, end] =
                ChunkRowsOf(workers_.FirstRow(), workers_.EndRow(), part, count);
            GrowChunkKeepingFlags(first, end, windows_[static_cast<std::size_t>(part)],
                                  reports_[static_cast<std::size_t>(part)]);
        });
    });
    std::int32_t ice = 0;
    for (int chunk = 0; chunk < count; ++chunk)
        ice += reports_[static_cast<std::size_t>(chunk)].Ice;
    for (std::int32_t y = workers_.FirstRow(); y < workers_.EndRow(); ++y)
        if (rowResults_[static_cast<std::size_t>(y)].Ice != rowIce_[static_cast<std::size_t>(y)])
            FreezeNew(y);
    current_ = 1 - current_;
    iceBehind_ = true;
    for (std::int32_t y = workers_.FirstRow(); y < workers_.EndRow(); ++y)
        changed_[static_cast<std::size_t>(y)] = rowResults_[static_cast<std::size_t>(y)].Changed;
    // A receptive cell's value is at most its own with the supply and the largest u around it.
    largest_ = std::max(p_.Beta, (largest_ + p_.Gamma + freeBound_) * BoundGrowth<Real>);
    largestBound_ = true;
    freeBound_ = freeBound_ * BoundGrowth<Real>;
    UpdateHotSpans();
    iceCount_ = ice;
    return true;
}

template bool TReiterModel<double>::TickKeepingFlags(bool);
template bool TReiterModel<long double>::TickKeepingFlags(bool);
template bool TReiterModel<double>::KeepFlags();
template bool TReiterModel<long double>::KeepFlags();
template void TReiterModel<double>::GrowChunkKeepingFlags(std::int32_t, std::int32_t, TRowWindow&,
                                                          TReport&);
template void TReiterModel<long double>::GrowChunkKeepingFlags(std::int32_t, std::int32_t,
                                                               TRowWindow&, TReport&);
template void TReiterModel<double>::FreezeNew(std::int32_t);
template void TReiterModel<long double>::FreezeNew(std::int32_t);
template void TReiterModel<double>::FlagAround(std::int32_t, std::int32_t);
template void TReiterModel<long double>::FlagAround(std::int32_t, std::int32_t);
template void TReiterModel<double>::UpdateHotSpans();
template void TReiterModel<long double>::UpdateHotSpans();
template void TReiterModel<double>::HotSpan(std::int32_t);
template void TReiterModel<long double>::HotSpan(std::int32_t);
template void TReiterModel<double>::HotFreeSpan(std::int32_t);
template void TReiterModel<long double>::HotFreeSpan(std::int32_t);
template double TReiterModel<double>::LargestValue() const;
template long double TReiterModel<long double>::LargestValue() const;
