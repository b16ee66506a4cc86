#pragma once

#include "DescribedRule.h"
#include "LatticeGeometry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The growth rule as it is defined: plain passes over the cells in sweep order (row by row, each
// row column by column), with the three scratch lattices, the neighbourhood walked and wrapped at
// every neighbour, the supply read at every cell that gets it, and every operation rounded on its
// own in the written order. It is the definition that the fast passes (TGrowthModel) must equal
// bit for bit, errors included; it is not meant to be fast. Real is long double (the window's
// 80-bit arithmetic) or double.
template <class Real> class TDescribedReference {
public:
    // Every cell State 0, Vapour 0, Brightness 0.
    TDescribedReference(std::int32_t gridCols, std::int32_t gridRows, TLatticeKind kind);

    std::int32_t GridCols() const { return cols_; }
    std::int32_t GridRows() const { return rows_; }
    std::size_t At(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(cols_) +
               static_cast<std::size_t>(x);
    }

    // Every cell not developed with the background vapour, read at each cell after its State is
    // cleared; then the centre cell seeded with vapour 1. Brightness follows State.
    void ResetGrid(const TValueReader<Real>& background);

    // The classification, diffusion and supply passes; writes only the scratch lattices.
    void GrowthSubstep(const TValueReader<Real>& supply);
    // Writes back every cell's vapour and freezes those that reach 1.
    void FreezeCells();
    // Gives every cell its grey and returns the cells whose State is greater than 0.
    std::int32_t DrawCells();
    // The three in turn, as one tick.
    std::int32_t Tick(const TValueReader<Real>& supply);

    // The cell the last pass was at, as At gives it: where a pass threw, the cell whose
    // arithmetic failed, the first in sweep order.
    std::size_t LastCell() const { return at_; }

    std::int32_t CountFrozenNeighbours(std::int32_t x, std::int32_t y) const;
    // That cell's DiffusionDelta, from FreeVapour.
    void DiffuseCell(std::int32_t x, std::int32_t y);

    // The cells and the scratch lattices in sweep order, element At(x, y).
    std::vector<Real> Vapour;
    std::vector<std::int32_t> State;
    std::vector<std::int32_t> Brightness;
    std::vector<Real> FreeVapour;
    std::vector<Real> BoundVapour;
    std::vector<Real> DiffusionDelta;

private:
    std::pair<std::int32_t, std::int32_t> Neighbour(std::int32_t x, std::int32_t y,
                                                    std::size_t k) const;

    std::int32_t cols_;
    std::int32_t rows_;
    const TNeighbourhood& hood_;
    std::size_t at_ = 0;
};
