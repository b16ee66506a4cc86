#pragma once

#include "GravnerRule.h"
#include "ReiterDisc.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

// Gravner and Griffeath's model as its definition reads: plain loops over the whole lattice, one
// per step of a tick. The fast kernel (TGravnerModel) must give the same values bit for bit.
//
// Each cell holds a flag a (attached) and masses b (boundary), c (crystal), d (vapour). The
// lattice is Reiter's disc (TReiterDisc): every cell outside it is a reservoir, holding d = rho
// and nothing else at the start and at the end of every tick. Start: the seed attached with c = 1,
// every other cell d = rho. Each tick, with A the attached cells and boundary cells those outside
// A with a neighbour in A:
//   1. diffusion of d off A, an attached neighbour's vapour replaced by the cell's own;
//   2. freezing on boundary cells: b += (1 - kappa) d, c += kappa d, d = 0;
//   3. attachment of boundary cells, all decided from the state after step 2 (Attaches);
//      an attaching cell takes c += b, b = 0, a = 1;
//   4. melting on the boundary cells of the new crystal;
//   5. noise, where sigma > 0: d of every cell off A times 1 + sigma or 1 - sigma, as the bits of
//      (seed, tick, cell index) say;
//   6. the reservoir back to d = rho, a = b = c = 0.
// The lattice closes into a torus; only reservoir cells see across its seams. A tick whose
// arithmetic overflows throws EOverflow and leaves the state as it was before the tick. A sum
// that only feeds the comparison with theta is no stored value: if it overflows, it is above
// theta either way.
template <class Real> class TGravnerReference {
public:
    // Throws std::invalid_argument for parameters the rule refuses (CheckGravnerParameters).
    explicit TGravnerReference(const TGravnerParameters<Real>& p);

    std::int32_t Cols() const { return disc_.Cols(); }
    std::int32_t Rows() const { return disc_.Rows(); }
    std::pair<std::int32_t, std::int32_t> SeedCell() const { return disc_.SeedCell(); }
    bool InDisc(std::int32_t x, std::int32_t y) const { return disc_.InDisc(x, y); }

    // One tick; returns the attached cells inside the disc afterwards.
    std::int32_t Tick();
    // Ticks done so far.
    std::uint64_t Ticks() const { return ticks_; }
    std::int32_t AttachedCount() const;
    // Whether an attached cell lies two thirds of the way to the reservoir or further: squared
    // distance at least 0.75 (2R/3)^2 = R^2 / 3, compared as 3 d2 >= R^2.
    bool ReachedEnd() const;

    // The cells in sweep order, element y * Cols() + x.
    std::span<const std::uint8_t> A() const { return a_; }
    std::span<const Real> B() const { return b_; }
    std::span<const Real> C() const { return c_; }
    std::span<const Real> D() const { return d_; }
    // The parameters of the ticks that follow, the reservoir at the new rho at once
    // (CheckGravnerChange).
    void SetParameters(const TGravnerParameters<Real>& p);
    // The cell the last tick's step was at, element y * Cols() + x: where a tick threw, the cell
    // whose result was not finite, the first in sweep order of the first step that failed.
    std::size_t LastCell() const { return at_; }
    // Puts these fields, Cols() x Rows() each in sweep order, and the tick count in place of the
    // lattice's.
    void Load(std::span<const std::uint8_t> a, std::span<const Real> b, std::span<const Real> c,
              std::span<const Real> d, std::uint64_t ticks) {
        std::copy(a.begin(), a.end(), a_.begin());
        std::copy(b.begin(), b.end(), b_.begin());
        std::copy(c.begin(), c.end(), c_.begin());
        std::copy(d.begin(), d.end(), d_.begin());
        ticks_ = ticks;
    }

private:
    std::size_t At(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(Cols()) +
               static_cast<std::size_t>(x);
    }
    // The attached neighbours of (x, y) in flags.
    int AttachedNeighbours(const std::vector<std::uint8_t>& flags, std::int32_t x,
                           std::int32_t y) const;

    TGravnerParameters<Real> p_;
    TGravnerFactors<Real> f_;
    TReiterDisc disc_;
    std::uint64_t ticks_ = 0;
    std::vector<std::uint8_t> a_;
    std::vector<Real> b_;
    std::vector<Real> c_;
    std::vector<Real> d_;
    std::size_t at_ = 0;
};

extern template class TGravnerReference<double>;
extern template class TGravnerReference<long double>;
