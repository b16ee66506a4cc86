#pragma once

#include "ReiterDisc.h"
#include "ReiterRule.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

// Reiter's model as its definition reads: plain loops over the whole lattice, one per step of a
// tick. The fast kernel (TReiterModel) must give the same values bit for bit.
//
// Start: every cell beta, the seed 1. Each tick, from the previous tick's values:
//   1. a cell is receptive when it or one of its six neighbours is ice;
//   2. receptive cells keep their value as v (u = 0), the others give it all to u (v = 0);
//   3. every cell's u diffuses: u + (alpha / 2) * (sum of the neighbours' u / 6 - u);
//   4. a receptive cell's value becomes (v + gamma) + u', any other's u';
//   5. every cell outside the disc goes back to beta.
// The lattice closes into a torus; only cells outside the disc see across its seams, and those all
// hold beta. A tick whose arithmetic overflows throws EOverflow at the first cell in sweep order
// whose result is not finite, and leaves every value as it was before the tick.
template <class Real> class TReiterReference {
public:
    // Throws std::invalid_argument for parameters the rule refuses (CheckReiterParameters).
    explicit TReiterReference(const TReiterParameters<Real>& p);

    std::int32_t Cols() const { return disc_.Cols(); }
    std::int32_t Rows() const { return disc_.Rows(); }
    std::pair<std::int32_t, std::int32_t> SeedCell() const { return disc_.SeedCell(); }

    // One tick; returns the ice cells inside the disc afterwards.
    std::int32_t Tick();
    // Ice cells inside the disc now.
    std::int32_t IceCount() const;
    // Whether an ice cell inside the disc lies at the rim (TReiterDisc::AtRim).
    bool ReachedRim() const;
    // The values in sweep order, element y * Cols() + x.
    std::span<const Real> Values() const { return s_; }
    bool InDisc(std::int32_t x, std::int32_t y) const { return disc_.InDisc(x, y); }
    // Puts these values, Cols() x Rows() in sweep order, in place of the lattice's.
    // The parameters of the ticks that follow (CheckReiterChange).
    void SetParameters(const TReiterParameters<Real>& p) {
        CheckReiterChange(p_, p);
        p_ = p;
    }
    void Load(std::span<const Real> values) { std::copy(values.begin(), values.end(), s_.begin()); }
    // The cell the last tick's step was at, element y * Cols() + x: where a tick threw, the cell
    // whose result was not finite.
    std::size_t LastCell() const { return at_; }

private:
    std::size_t At(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(Cols()) +
               static_cast<std::size_t>(x);
    }

    TReiterParameters<Real> p_;
    TReiterDisc disc_;
    std::vector<Real> s_;
    std::size_t at_ = 0;
};

extern template class TReiterReference<double>;
extern template class TReiterReference<long double>;
