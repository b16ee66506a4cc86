#include "FailedTickFinder.h"

#include "DescribedReference.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace {

// The supply and each vapour at a tick's start below which no sum or product before the grey
// pass can overflow: a new vapour is at most three times the largest vapour plus the supply.
template <class Real> constexpr Real LargestSafeSupply = std::numeric_limits<Real>::max() / 4;
template <class Real> constexpr Real LargestSafeVapour = std::numeric_limits<Real>::max() / 8;

template <class Real> bool Small(Real value, Real bound) {
    return std::fabs(value) < bound; // NaN is not small
}

} // namespace

template <class Real>
void TFailedTickFinder<Real>::Before(std::span<const Real> vapour,
                                     std::span<const std::uint8_t> state, Real supply) {
    kept_ = false;
    greysOnly_ = Small(supply, LargestSafeSupply<Real>) &&
                 (checked_ || std::ranges::all_of(vapour, [](Real v) {
                      return Small(v, LargestSafeVapour<Real>);
                  }));
    checked_ = false; // until the tick completes
    if (greysOnly_)
        return;
    try {
        vapour_.assign(vapour.begin(), vapour.end());
        state_.assign(state.begin(), state.end());
        supply_ = supply;
        kept_ = true;
    } catch (const std::bad_alloc&) {
        // Without room for the start, a failure before the grey pass is named by its tick alone.
        vapour_ = {};
        state_ = {};
    }
}

template <class Real> void TFailedTickFinder<Real>::Completed() {
    checked_ = true;
    if (kept_) {
        kept_ = false;
        vapour_ = {};
        state_ = {};
    }
}

template <class Real>
std::optional<std::size_t> TFailedTickFinder<Real>::FailedCell(std::int32_t cols, std::int32_t rows,
                                                               TLatticeKind kind,
                                                               std::span<const Real> vapour,
                                                               std::span<const std::uint8_t> state,
                                                               const EMathError& error) const {
    const auto same = [&](const EMathError& found) {
        return std::strcmp(found.what(), error.what()) == 0;
    };
    if (kept_) {
        TDescribedReference<Real> reference(cols, rows, kind);
        std::ranges::copy(vapour_, reference.Vapour.begin());
        std::ranges::copy(state_, reference.State.begin());
        const Real supply = supply_;
        try {
            reference.Tick([supply] { return supply; });
        } catch (const EMathError& found) {
            if (same(found))
                return reference.LastCell();
        }
        return std::nullopt;
    }
    if (!greysOnly_)
        return std::nullopt; // a start too large, not kept
    // The grey pass failed: freezing has written every cell.
    for (std::size_t i = 0; i < vapour.size(); ++i)
        try {
            GrowthBrightness(static_cast<std::int32_t>(state[i]), vapour[i]);
        } catch (const EMathError& found) {
            if (same(found))
                return i;
            return std::nullopt;
        }
    return std::nullopt;
}

template class TFailedTickFinder<long double>;
template class TFailedTickFinder<double>;
