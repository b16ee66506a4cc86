#include "ReiterReference.h"

#include "FloatErrors.h"
#include "LatticeGeometry.h"

template <class Real>
TReiterReference<Real>::TReiterReference(const TReiterParameters<Real>& p)
    : p_((CheckReiterParameters(p), p)), disc_(p.Radius) {
    s_.assign(static_cast<std::size_t>(Cols()) * static_cast<std::size_t>(Rows()), p_.Beta);
    const auto [seedX, seedY] = SeedCell();
    s_[At(seedX, seedY)] = 1;
}

template <class Real> std::int32_t TReiterReference<Real>::Tick() {
    const std::size_t cells = s_.size();

    // 1. Receptive cells.
    std::vector<bool> receptive(cells);
    for (std::int32_t y = 0; y < Rows(); ++y)
        for (std::int32_t x = 0; x < Cols(); ++x) {
            bool r = IsIce(s_[At(x, y)]);
            for (std::size_t k = 0; k < HexNeighbourhood.Count; ++k)
                r = r || IsIce(s_[disc_.NeighbourIndex(x, y, k)]);
            receptive[At(x, y)] = r;
        }

    // 2. The split.
    std::vector<Real> v(cells);
    std::vector<Real> u(cells);
    for (std::size_t i = 0; i < cells; ++i) {
        v[i] = receptive[i] ? s_[i] : Real{0};
        u[i] = receptive[i] ? Real{0} : s_[i];
    }

    // 3. Diffusion.
    const Real halfAlpha = p_.Alpha / Real{2};
    std::vector<Real> diffused(cells);
    for (std::int32_t y = 0; y < Rows(); ++y)
        for (std::int32_t x = 0; x < Cols(); ++x) {
            Real sum = u[disc_.NeighbourIndex(x, y, 0)];
            for (std::size_t k = 1; k < HexNeighbourhood.Count; ++k)
                sum = sum + u[disc_.NeighbourIndex(x, y, k)];
            at_ = At(x, y);
            diffused[At(x, y)] = DiffusedValue(u[At(x, y)], sum, halfAlpha);
            if (!IsHoldable(diffused[At(x, y)]))
                throw EOverflow();
        }

    // 4. New values.
    std::vector<Real> next(cells);
    for (std::size_t i = 0; i < cells; ++i) {
        at_ = i;
        next[i] = receptive[i] ? ReceptiveValue(v[i], p_.Gamma, diffused[i])
                               : NonReceptiveValue(diffused[i]);
        if (!IsHoldable(next[i]))
            throw EOverflow();
    }

    // 5. The edge.
    for (std::int32_t y = 0; y < Rows(); ++y)
        for (std::int32_t x = 0; x < Cols(); ++x)
            if (disc_.OnEdge(x, y))
                next[At(x, y)] = p_.Beta;

    s_ = std::move(next);
    return IceCount();
}

template <class Real> std::int32_t TReiterReference<Real>::IceCount() const {
    std::int32_t count = 0;
    for (std::int32_t y = 0; y < Rows(); ++y)
        for (std::int32_t x = 0; x < Cols(); ++x)
            count += InDisc(x, y) && IsIce(s_[At(x, y)]) ? 1 : 0;
    return count;
}

template <class Real> bool TReiterReference<Real>::ReachedRim() const {
    for (std::int32_t y = 0; y < Rows(); ++y)
        for (std::int32_t x = 0; x < Cols(); ++x)
            if (InDisc(x, y) && disc_.AtRim(x, y) && IsIce(s_[At(x, y)]))
                return true;
    return false;
}

template class TReiterReference<double>;
template class TReiterReference<long double>;
