#include "DescribedReference.h"

#include <cmath>
#include <stdexcept>
#include <string>

template <class Real>
TDescribedReference<Real>::TDescribedReference(std::int32_t gridCols, std::int32_t gridRows,
                                               TLatticeKind kind)
    : cols_(gridCols), rows_(gridRows), hood_(NeighbourhoodOf(kind)) {
    if (gridCols < 1 || gridRows < 1)
        throw std::invalid_argument("a lattice needs at least one column and one row");
    const std::size_t n = static_cast<std::size_t>(gridCols) * static_cast<std::size_t>(gridRows);
    for (auto* lattice : {&Vapour, &FreeVapour, &BoundVapour, &DiffusionDelta})
        lattice->assign(n, Real{0});
    State.assign(n, 0);
    Brightness.assign(n, 0);
}

template <class Real>
std::pair<std::int32_t, std::int32_t>
TDescribedReference<Real>::Neighbour(std::int32_t x, std::int32_t y, std::size_t k) const {
    const TNeighbour& n = hood_.ByParity[static_cast<std::size_t>(y & 1)][k];
    return {Wrap(x + n.Dx, cols_), Wrap(y + n.Dy, rows_)};
}

template <class Real>
void TDescribedReference<Real>::ResetGrid(const TValueReader<Real>& background) {
    for (std::int32_t y = 0; y < rows_; ++y)
        for (std::int32_t x = 0; x < cols_; ++x) {
            const std::size_t i = At(x, y);
            State[i] = 0;
            Vapour[i] = background();
            Brightness[i] = State[i] * 255;
        }
    const std::size_t seed = At(SeedIndex(cols_), SeedIndex(rows_));
    State[seed] = 1;
    Vapour[seed] = 1;
    Brightness[seed] = State[seed] * 255;
}

template <class Real>
std::int32_t TDescribedReference<Real>::CountFrozenNeighbours(std::int32_t x,
                                                              std::int32_t y) const {
    std::int32_t count = 0;
    for (std::size_t k = 0; k < hood_.Count; ++k) {
        const auto [nx, ny] = Neighbour(x, y, k);
        count += State[At(nx, ny)];
    }
    return count;
}

template <class Real> void TDescribedReference<Real>::DiffuseCell(std::int32_t x, std::int32_t y) {
    const std::size_t i = At(x, y);
    DiffusionDelta[i] = 0;
    for (std::size_t k = 0; k < hood_.Count; ++k) {
        const auto [nx, ny] = Neighbour(x, y, k);
        if (nx == x && ny == y)
            continue; // only on a lattice one cell wide or high
        const Real difference = Checked(FreeVapour[At(nx, ny)] - FreeVapour[i]);
        const Real term = Checked(difference * WeightOf<Real>(hood_.ByParity[y & 1][k]));
        DiffusionDelta[i] = Checked(term + DiffusionDelta[i]);
    }
}

template <class Real>
void TDescribedReference<Real>::GrowthSubstep(const TValueReader<Real>& supply) {
    // Classification.
    for (std::int32_t y = 0; y < rows_; ++y)
        for (std::int32_t x = 0; x < cols_; ++x) {
            const std::size_t i = At(x, y);
            const bool receptive = IsReceptive(CountFrozenNeighbours(x, y), State[i]);
            FreeVapour[i] = FreePart(receptive, Vapour[i]);
            BoundVapour[i] = BoundPart(receptive, Vapour[i]);
        }
    // Diffusion.
    for (std::int32_t y = 0; y < rows_; ++y)
        for (std::int32_t x = 0; x < cols_; ++x) {
            at_ = At(x, y);
            DiffuseCell(x, y);
        }
    // Supply.
    for (std::int32_t y = 0; y < rows_; ++y)
        for (std::int32_t x = 0; x < cols_; ++x) {
            const std::size_t i = at_ = At(x, y);
            FreeVapour[i] = Checked(FreeVapour[i] + DiffusionDelta[i]);
            if (GetsSupply(BoundVapour[i]))
                BoundVapour[i] = Checked(Supplied(supply(), BoundVapour[i]));
        }
}

template <class Real> void TDescribedReference<Real>::FreezeCells() {
    for (std::int32_t y = 0; y < rows_; ++y)
        for (std::int32_t x = 0; x < cols_; ++x) {
            const std::size_t i = at_ = At(x, y);
            Vapour[i] = Checked(FreeVapour[i] + BoundVapour[i]);
            if (Freezes(Vapour[i]))
                State[i] = 1;
        }
}

template <class Real> std::int32_t TDescribedReference<Real>::DrawCells() {
    std::int32_t count = 0;
    for (std::int32_t y = 0; y < rows_; ++y)
        for (std::int32_t x = 0; x < cols_; ++x) {
            const std::size_t i = at_ = At(x, y);
            if (State[i] > 0)
                ++count;
            Brightness[i] = GrowthBrightness(State[i], Vapour[i]);
        }
    return count;
}

template <class Real>
std::int32_t TDescribedReference<Real>::Tick(const TValueReader<Real>& supply) {
    GrowthSubstep(supply);
    FreezeCells();
    return DrawCells();
}

template class TDescribedReference<long double>;
template class TDescribedReference<double>;
