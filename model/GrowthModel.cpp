#include "GrowthModel.h"

#include "FloatErrors.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace {

bool IsFinite(long double v) { return std::fabs(v) <= std::numeric_limits<long double>::max(); }

} // namespace

std::int32_t LatticeSizeFromPixels(std::int32_t pixels)
{
    return static_cast<std::int32_t>(RoundHalfEven(static_cast<long double>(pixels) / CellPitch));
}

std::int32_t SeedIndex(std::int32_t size)
{
    return static_cast<std::int32_t>(RoundHalfEven(static_cast<long double>(size) / 2));
}

TGrowthModel::TGrowthModel(std::int32_t gridCols, std::int32_t gridRows)
    : cols_(gridCols), rows_(gridRows)
{
    if (gridCols < 1 || gridRows < 1)
        throw std::invalid_argument("a lattice needs at least one column and one row, not " +
                                    std::to_string(gridCols) + " x " + std::to_string(gridRows));
    const std::size_t n = static_cast<std::size_t>(gridCols) * static_cast<std::size_t>(gridRows);
    delta_.assign(n, 0.0L);
    bound_.assign(n, 0.0L);
    free_.assign(n, 0.0L);
    rowStateSums_.assign(n, 0);
}

std::int32_t TGrowthModel::WrapCol(std::int32_t x) const
{
    if (x < 0)
        x = cols_ - 1;
    if (x > cols_ - 1)
        x = 0;
    return x;
}

std::int32_t TGrowthModel::WrapRow(std::int32_t y) const
{
    if (y < 0)
        y = rows_ - 1;
    if (y > rows_ - 1)
        y = 0;
    return y;
}

std::pair<std::int32_t, std::int32_t> TGrowthModel::Neighbour(std::int32_t x, std::int32_t y,
                                                              int k) const
{
    const auto [dx, dy] = NeighbourOffsets[static_cast<std::size_t>(k)];
    return {WrapCol(x + dx), WrapRow(y + dy)};
}

void TGrowthModel::CreateCells(const VapourReader& background)
{
    cells_.clear();
    cells_.reserve(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_));
    for (std::int32_t y = 0; y < rows_; ++y)
        for (std::int32_t x = 0; x < cols_; ++x)
            cells_.emplace_back(CellPitch * x + CellPitch / 2, CellPitch * y + CellPitch / 2,
                                CellPitch / 2, 0);
    ResetGrid(background);
}

std::pair<std::int32_t, std::int32_t> TGrowthModel::SeedCell() const
{
    return {SeedIndex(cols_), SeedIndex(rows_)};
}

void TGrowthModel::ResetGrid(const VapourReader& background)
{
    for (TCell& cell : cells_) {
        cell.SetState(0);
        cell.Vapour = background();
        cell.Brightness = cell.State() * 255;
    }
    const auto [sx, sy] = SeedCell();
    TCell& seed = Cells(sx, sy);
    seed.SetState(1);
    seed.Vapour = 1;
    seed.Brightness = seed.State() * 255;
}

std::int32_t TGrowthModel::CountFrozenNeighbours(std::int32_t x, std::int32_t y) const
{
    std::int32_t count = 0;
    for (int k = 0; k < 8; ++k) {
        const auto [nx, ny] = Neighbour(x, y, k);
        count += Cells(nx, ny).State();
    }
    return count;
}

void TGrowthModel::DiffuseCell(std::int32_t x, std::int32_t y)
{
    const std::size_t i = Index(x, y);
    long double& delta = delta_[i];
    delta = 0;
    for (int k = 0; k < 8; ++k) {
        const auto [nx, ny] = Neighbour(x, y, k);
        if (nx == x && ny == y)
            continue; // only on a lattice one cell wide or high
        const long double difference = free_[Index(nx, ny)] - free_[i];
        const long double term = difference * (k < 4 ? OrthogonalWeight : DiagonalWeight);
        delta = term + delta;
    }
}

void TGrowthModel::GrowthSubstep(const VapourReader& supply)
{
    ClassifyCells();
    DiffuseAll();
    SupplyAll(supply);
}

// A cell is receptive when it is frozen or one of its eight neighbours is. The neighbours' State
// sum is the 3 x 3 block sum less the cell's own; the block sum is taken as three row sums, which
// on narrow lattices visits exactly the same wrapped positions as the eight-neighbour walk.
void TGrowthModel::ClassifyCells()
{
    for (std::int32_t y = 0; y < rows_; ++y) {
        const TCell* row = &cells_[Index(0, y)];
        std::int64_t* sums = &rowStateSums_[Index(0, y)];
        for (std::int32_t x = 0; x < cols_; ++x)
            sums[x] = std::int64_t{row[WrapCol(x - 1)].State()} + row[x].State() +
                      row[WrapCol(x + 1)].State();
    }
    for (std::int32_t y = 0; y < rows_; ++y) {
        const std::int64_t* above = &rowStateSums_[Index(0, WrapRow(y - 1))];
        const std::int64_t* here = &rowStateSums_[Index(0, y)];
        const std::int64_t* below = &rowStateSums_[Index(0, WrapRow(y + 1))];
        for (std::int32_t x = 0; x < cols_; ++x) {
            const std::size_t i = Index(x, y);
            const TCell& cell = cells_[i];
            const std::int64_t frozenNeighbours = above[x] + here[x] + below[x] - cell.State();
            if (frozenNeighbours > 0 || cell.State() == 1) {
                free_[i] = 0;
                bound_[i] = cell.Vapour;
            } else {
                free_[i] = cell.Vapour;
                bound_[i] = 0;
            }
        }
    }
}

// Interior columns take their neighbours at fixed offsets; the two edge columns, and every cell of
// a lattice too small for that, go through DiffuseCell with its wrapping. Both compute the same
// sequence of rounded operations.
void TGrowthModel::DiffuseAll()
{
    constexpr long double w12 = OrthogonalWeight;
    constexpr long double w6 = DiagonalWeight;
    const bool fastRows = cols_ >= 3 && rows_ >= 2;
    for (std::int32_t y = 0; y < rows_; ++y) {
        bool overflow = false;
        if (!fastRows) {
            for (std::int32_t x = 0; x < cols_; ++x) {
                DiffuseCell(x, y);
                overflow |= !IsFinite(delta_[Index(x, y)]);
            }
        } else {
            DiffuseCell(0, y);
            const long double* f = &free_[Index(0, y)];
            const long double* fn = &free_[Index(0, WrapRow(y - 1))];
            const long double* fs = &free_[Index(0, WrapRow(y + 1))];
            long double* d = &delta_[Index(0, y)];
            for (std::int32_t x = 1; x < cols_ - 1; ++x) {
                const long double c = f[x];
                long double s = 0;
                s = (fs[x] - c) * w12 + s;
                s = (fn[x] - c) * w12 + s;
                s = (f[x + 1] - c) * w12 + s;
                s = (f[x - 1] - c) * w12 + s;
                s = (fs[x + 1] - c) * w6 + s;
                s = (fn[x + 1] - c) * w6 + s;
                s = (fn[x - 1] - c) * w6 + s;
                s = (fs[x - 1] - c) * w6 + s;
                d[x] = s;
                overflow |= !IsFinite(s);
            }
            DiffuseCell(cols_ - 1, y);
            overflow |= !IsFinite(d[0]) || !IsFinite(d[cols_ - 1]);
        }
        // Inputs are always finite, so a non-finite result means an operation overflowed.
        if (overflow)
            throw EOverflow();
    }
}

void TGrowthModel::SupplyAll(const VapourReader& supply)
{
    const std::size_t n = cells_.size();
    for (std::size_t i = 0; i < n; ++i) {
        free_[i] = free_[i] + delta_[i];
        if (!IsFinite(free_[i]))
            throw EOverflow();
        if (bound_[i] > 0) {
            bound_[i] = supply() + bound_[i];
            if (!IsFinite(bound_[i]))
                throw EOverflow();
        }
    }
}

void TGrowthModel::FreezeCells()
{
    const std::size_t n = cells_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const long double vapour = free_[i] + bound_[i];
        // Checked before it is stored, so no cell ever holds an overflowed value.
        if (!IsFinite(vapour))
            throw EOverflow();
        TCell& cell = cells_[i];
        cell.Vapour = vapour;
        if (cell.Vapour >= 1)
            cell.SetState(1);
    }
}

std::int32_t TGrowthModel::CountDeveloped() const
{
    std::int32_t count = 0;
    for (const TCell& cell : cells_)
        count += cell.State() > 0 ? 1 : 0;
    return count;
}
