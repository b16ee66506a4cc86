#pragma once

#include "cell_P.h"

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// Distance in pixels between the centres of neighbouring cells.
inline constexpr std::int32_t CellPitch = 4;

// Cells along one side of a drawing area of the given size in pixels (halves to even).
std::int32_t LatticeSizeFromPixels(std::int32_t pixels);

// Index of the seed along a dimension of the given size (halves to even).
std::int32_t SeedIndex(std::int32_t size);

// Reads a number field at the moment its value is needed. It may throw EConvertError.
using VapourReader = std::function<long double()>;

// The eight neighbour offsets (column, row) in their fixed order: orthogonal first, then diagonal.
inline constexpr std::array<std::pair<std::int32_t, std::int32_t>, 8> NeighbourOffsets{{
    {0, 1},
    {0, -1},
    {1, 0},
    {-1, 0},
    {1, 1},
    {1, -1},
    {-1, -1},
    {-1, 1},
}};

// The lattice of cells on a torus and its growth rule. Every pass sweeps row by row, each row
// column by column; vapour arithmetic is 80-bit, one rounding per operation, in the written order.
class TGrowthModel {
public:
    // Allocates zero-filled lattices; the cells come with CreateCells.
    // Throws std::invalid_argument when a dimension is below 1.
    TGrowthModel(std::int32_t gridCols, std::int32_t gridRows);

    std::int32_t GridCols() const { return cols_; }
    std::int32_t GridRows() const { return rows_; }

    TCell& Cells(std::int32_t x, std::int32_t y) { return cells_[Index(x, y)]; }
    const TCell& Cells(std::int32_t x, std::int32_t y) const { return cells_[Index(x, y)]; }
    long double& FreeVapour(std::int32_t x, std::int32_t y) { return free_[Index(x, y)]; }
    long double& BoundVapour(std::int32_t x, std::int32_t y) { return bound_[Index(x, y)]; }
    long double& DiffusionDelta(std::int32_t x, std::int32_t y) { return delta_[Index(x, y)]; }

    // Cells in sweep order (row by row), for passes that visit every cell.
    std::vector<TCell>& AllCells() { return cells_; }
    const std::vector<TCell>& AllCells() const { return cells_; }

    // Neighbour k (0 to 7) of (x, y), each index wrapped on its own.
    std::pair<std::int32_t, std::int32_t> Neighbour(std::int32_t x, std::int32_t y, int k) const;

    // Constructs every cell once, then resets the lattice.
    void CreateCells(const VapourReader& background);

    // Every cell back to not developed with the background vapour, read once per cell after its
    // State is cleared; then the centre cell is seeded with vapour 1. A failing read ends the reset
    // there. Brightness follows State (0 or 255); drawing is the caller's.
    void ResetGrid(const VapourReader& background);
    std::pair<std::int32_t, std::int32_t> SeedCell() const;

    // Classification, diffusion and supply; writes only the scratch lattices. The supply is read
    // at every cell whose bound vapour is positive.
    void GrowthSubstep(const VapourReader& supply);
    // Recombines each cell's vapour and freezes the cells that reach 1.
    void FreezeCells();

    std::int32_t CountFrozenNeighbours(std::int32_t x, std::int32_t y) const;
    void DiffuseCell(std::int32_t x, std::int32_t y);

    // Cells whose State is greater than 0.
    std::int32_t CountDeveloped() const;

    static constexpr long double OrthogonalWeight = 1.0L / 12;
    static constexpr long double DiagonalWeight = 1.0L / 6;

private:
    std::size_t Index(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(cols_) +
               static_cast<std::size_t>(x);
    }
    std::int32_t WrapCol(std::int32_t x) const;
    std::int32_t WrapRow(std::int32_t y) const;

    void SumRowStates(std::int32_t y);
    void ClassifyRow(std::int32_t y);
    // What diffusing a row overflowed: a delta (an error of the diffusion pass), or the first
    // column whose new free part overflowed (an error of the supply pass, raised in its turn).
    struct TRowOverflow {
        bool Delta = false;
        std::int32_t FirstNextFree = -1;
    };
    TRowOverflow DiffuseRow(std::int32_t y);
    void SupplyRow(std::int32_t y, std::int32_t nextFreeOverflowAt, const VapourReader& supply);
    void DiffuseRemainingRows(std::int32_t afterRow);

    std::int32_t cols_;
    std::int32_t rows_;
    std::vector<TCell> cells_;
    std::vector<long double> free_;
    std::vector<long double> bound_;
    std::vector<long double> delta_;
    // The next diffusing part (free + delta), built while neighbours still read the current one.
    std::vector<long double> nextFree_;
    std::vector<std::int64_t> rowStateSums_; // per cell: State of the cell and its row neighbours
    std::vector<unsigned char> receptive_;
    std::vector<std::uint64_t> rowSumsStamp_; // the sub-step whose row sums a row holds
    std::uint64_t substeps_ = 0;
};
