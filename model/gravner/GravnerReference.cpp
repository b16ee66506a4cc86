#include "GravnerReference.h"

#include "FloatErrors.h"
#include "LatticeGeometry.h"
#include "NoiseHash.h"

#include <cmath>

template <class Real>
TGravnerReference<Real>::TGravnerReference(const TGravnerParameters<Real>& p)
    : p_((CheckGravnerParameters(p), p)), f_(p), disc_(p.Radius) {
    const std::size_t cells = static_cast<std::size_t>(Cols()) * static_cast<std::size_t>(Rows());
    a_.assign(cells, 0);
    b_.assign(cells, Real{0});
    c_.assign(cells, Real{0});
    d_.assign(cells, p_.Rho);
    const auto [seedX, seedY] = SeedCell();
    a_[At(seedX, seedY)] = 1;
    c_[At(seedX, seedY)] = 1;
    d_[At(seedX, seedY)] = 0;
}

template <class Real>
int TGravnerReference<Real>::AttachedNeighbours(const std::vector<std::uint8_t>& flags,
                                                std::int32_t x, std::int32_t y) const {
    int n = 0;
    for (std::size_t k = 0; k < HexNeighbourhood.Count; ++k)
        n += flags[disc_.NeighbourIndex(x, y, k)] != 0 ? 1 : 0;
    return n;
}

template <class Real> std::int32_t TGravnerReference<Real>::Tick() {
    std::vector<std::uint8_t> a = a_;
    std::vector<Real> b = b_;
    std::vector<Real> c = c_;
    std::vector<Real> d(d_.size());

    // 1. Diffusion off the crystal; the crystal keeps d = 0.
    for (std::int32_t y = 0; y < Rows(); ++y)
        for (std::int32_t x = 0; x < Cols(); ++x) {
            const std::size_t i = At(x, y);
            if (a_[i] != 0) {
                d[i] = d_[i];
                continue;
            }
            Real sum = d_[i];
            for (std::size_t k = 0; k < HexNeighbourhood.Count; ++k) {
                const std::size_t j = disc_.NeighbourIndex(x, y, k);
                sum = sum + (a_[j] != 0 ? d_[i] : d_[j]);
            }
            at_ = i;
            d[i] = Checked(DiffusedVapour(sum));
        }

    // 2. Freezing on the boundary.
    for (std::int32_t y = 0; y < Rows(); ++y)
        for (std::int32_t x = 0; x < Cols(); ++x) {
            const std::size_t i = At(x, y);
            if (a[i] != 0 || AttachedNeighbours(a, x, y) == 0)
                continue;
            at_ = i;
            b[i] = Checked(FrozenBoundaryMass(b[i], d[i], f_.OneMinusKappa));
            c[i] = Checked(FrozenCrystalMass(c[i], d[i], p_.Kappa));
            d[i] = 0;
        }

    // 3. Attachment, decided for every boundary cell before any attaches.
    std::vector<std::uint8_t> attaching(a.size(), 0);
    for (std::int32_t y = 0; y < Rows(); ++y)
        for (std::int32_t x = 0; x < Cols(); ++x) {
            const std::size_t i = At(x, y);
            const int n = AttachedNeighbours(a, x, y);
            if (a[i] != 0 || n == 0)
                continue;
            Real vapour = d[i];
            for (std::size_t k = 0; k < HexNeighbourhood.Count; ++k)
                vapour = vapour + d[disc_.NeighbourIndex(x, y, k)];
            attaching[i] = Attaches(n, b[i], vapour, p_) ? 1 : 0;
        }
    for (std::size_t i = 0; i < a.size(); ++i)
        if (attaching[i] != 0) {
            at_ = i;
            c[i] = Checked(AttachedCrystalMass(c[i], b[i]));
            b[i] = 0;
            a[i] = 1;
        }

    // 4. Melting on the boundary of the new crystal.
    for (std::int32_t y = 0; y < Rows(); ++y)
        for (std::int32_t x = 0; x < Cols(); ++x) {
            const std::size_t i = At(x, y);
            if (a[i] != 0 || AttachedNeighbours(a, x, y) == 0)
                continue;
            at_ = i;
            d[i] = Checked(MeltedVapour(d[i], b[i], c[i], p_.Mu, p_.Gamma));
            b[i] = MeltedMass(b[i], f_.OneMinusMu);
            c[i] = MeltedMass(c[i], f_.OneMinusGamma);
        }

    // 5. Noise off the crystal.
    if (p_.Sigma > 0) {
        const std::uint64_t key = NoiseKey(p_.Seed, ticks_ + 1);
        for (std::size_t i = 0; i < d.size(); ++i)
            if (a[i] == 0) {
                at_ = i;
                d[i] = Checked(NoisyVapour(d[i], NoiseBits(key, i), f_));
            }
    }

    // 6. The reservoir.
    for (std::int32_t y = 0; y < Rows(); ++y)
        for (std::int32_t x = 0; x < Cols(); ++x)
            if (!InDisc(x, y)) {
                const std::size_t i = At(x, y);
                a[i] = 0;
                b[i] = 0;
                c[i] = 0;
                d[i] = p_.Rho;
            }

    a_ = std::move(a);
    b_ = std::move(b);
    c_ = std::move(c);
    d_ = std::move(d);
    ++ticks_;
    return AttachedCount();
}

template <class Real> std::int32_t TGravnerReference<Real>::AttachedCount() const {
    std::int32_t count = 0;
    for (std::int32_t y = 0; y < Rows(); ++y)
        for (std::int32_t x = 0; x < Cols(); ++x)
            count += InDisc(x, y) && a_[At(x, y)] != 0 ? 1 : 0;
    return count;
}

template <class Real> bool TGravnerReference<Real>::ReachedEnd() const {
    const std::int64_t r2 = std::int64_t{disc_.Radius()} * disc_.Radius();
    for (std::int32_t y = 0; y < Rows(); ++y)
        for (std::int32_t x = 0; x < Cols(); ++x)
            if (InDisc(x, y) && a_[At(x, y)] != 0 && 3 * disc_.SquaredDistance(x, y) >= r2)
                return true;
    return false;
}

template <class Real>
void TGravnerReference<Real>::SetParameters(const TGravnerParameters<Real>& p) {
    CheckGravnerChange(p_, p);
    p_ = p;
    f_ = TGravnerFactors<Real>(p);
    for (std::int32_t y = 0; y < Rows(); ++y)
        for (std::int32_t x = 0; x < Cols(); ++x)
            if (!InDisc(x, y))
                d_[At(x, y)] = p_.Rho;
}

template class TGravnerReference<double>;
template class TGravnerReference<long double>;
