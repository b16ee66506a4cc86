#pragma once

#include "FloatErrors.h"
#include "LatticeGeometry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Finds the cell at which a tick of the fast passes failed, with the readable rule
// (TDescribedReference), so that the fast passes need not report it. After a completed tick every
// cell's grey was counted, so each vapour is below 2^63 / 25 and, with a supply below a quarter of
// the largest number, nothing before the grey pass can overflow: the failure is in the grey pass,
// and the first cell whose grey fails, on the cells the tick left, is the one. Any other tick
// (the first after a reset, a load or a failure, or one with a vast supply) whose cells are not
// all small is kept at its start, and the reference's tick from there finds the cell.
template <class Real> class TFailedTickFinder {
public:
    // Before a tick from these cells with that supply.
    void Before(std::span<const Real> vapour, std::span<const std::uint8_t> state, Real supply);
    // After it completed.
    void Completed();
    // The cells were changed other than by a tick.
    void Forget() { checked_ = false; }

    // After the tick failed with error, leaving these cells: the first failing cell as the
    // reference's At gives it, or nothing when the reference does not fail alike.
    std::optional<std::size_t> FailedCell(std::int32_t cols, std::int32_t rows, TLatticeKind kind,
                                          std::span<const Real> vapour,
                                          std::span<const std::uint8_t> state,
                                          const EMathError& error) const;

private:
    // Whether the last tick completed, so that its greys bound every vapour.
    bool checked_ = false;
    // Whether the tick could fail in its grey pass alone, and whether its start is kept.
    bool greysOnly_ = false;
    bool kept_ = false;
    Real supply_ = 0;
    std::vector<Real> vapour_;
    std::vector<std::uint8_t> state_;
};

extern template class TFailedTickFinder<long double>;
extern template class TFailedTickFinder<double>;
