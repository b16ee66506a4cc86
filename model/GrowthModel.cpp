#include "GrowthModel.h"

#include "FloatErrors.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

bool IsFinite(long double v) {
    return std::fabs(v) <= std::numeric_limits<long double>::max();
}

// The ten significant bytes of an extended value, read without loading it onto the x87 stack,
// which is far slower than integer loads.
struct ExtendedBits {
    std::uint64_t significand = 0;
    std::uint16_t signAndExponent = 0;

    explicit ExtendedBits(const long double& v) {
        std::memcpy(&significand, &v, sizeof significand);
        std::memcpy(&signAndExponent, reinterpret_cast<const char*>(&v) + 8,
                    sizeof signAndExponent);
    }
    bool IsPositiveZero() const { return (significand | signAndExponent) == 0; }
    bool operator==(const ExtendedBits&) const = default;
    bool IsNegative() const { return (signAndExponent & 0x8000u) != 0; }
    bool IsFinite() const { return (signAndExponent & 0x7FFFu) != 0x7FFFu; }
    // For a positive normal number: whether it is at least 1.
    bool IsAtLeastOne() const { return (signAndExponent & 0x7FFFu) >= 0x3FFFu; }
};

} // namespace

std::int32_t LatticeSizeFromPixels(std::int32_t pixels) {
    return static_cast<std::int32_t>(RoundHalfEven(static_cast<long double>(pixels) / CellPitch));
}

std::int32_t SeedIndex(std::int32_t size) {
    return static_cast<std::int32_t>(RoundHalfEven(static_cast<long double>(size) / 2));
}

TGrowthModel::TGrowthModel(std::int32_t gridCols, std::int32_t gridRows)
    : cols_(gridCols), rows_(gridRows) {
    if (gridCols < 1 || gridRows < 1)
        throw std::invalid_argument("a lattice needs at least one column and one row, not " +
                                    std::to_string(gridCols) + " x " + std::to_string(gridRows));
    const std::size_t n = static_cast<std::size_t>(gridCols) * static_cast<std::size_t>(gridRows);
    delta_.assign(n, 0.0L);
    bound_.assign(n, 0.0L);
    free_.assign(n, 0.0L);
    nextFree_.assign(n, 0.0L);
    rowStateSums_.assign(n, 0);
    receptive_.assign(n, 0);
    rowSumsStamp_.assign(static_cast<std::size_t>(gridRows), 0);
}

std::int32_t TGrowthModel::WrapCol(std::int32_t x) const {
    if (x < 0)
        x = cols_ - 1;
    if (x > cols_ - 1)
        x = 0;
    return x;
}

std::int32_t TGrowthModel::WrapRow(std::int32_t y) const {
    if (y < 0)
        y = rows_ - 1;
    if (y > rows_ - 1)
        y = 0;
    return y;
}

std::pair<std::int32_t, std::int32_t> TGrowthModel::Neighbour(std::int32_t x, std::int32_t y,
                                                              int k) const {
    const auto [dx, dy] = NeighbourOffsets[static_cast<std::size_t>(k)];
    return {WrapCol(x + dx), WrapRow(y + dy)};
}

void TGrowthModel::CreateCells(const VapourReader& background) {
    cells_.clear();
    cells_.reserve(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_));
    for (std::int32_t y = 0; y < rows_; ++y)
        for (std::int32_t x = 0; x < cols_; ++x)
            cells_.emplace_back(CellPitch * x + CellPitch / 2, CellPitch * y + CellPitch / 2,
                                CellPitch / 2, 0);
    ResetGrid(background);
}

std::pair<std::int32_t, std::int32_t> TGrowthModel::SeedCell() const {
    return {SeedIndex(cols_), SeedIndex(rows_)};
}

void TGrowthModel::ResetGrid(const VapourReader& background) {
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

std::int32_t TGrowthModel::CountFrozenNeighbours(std::int32_t x, std::int32_t y) const {
    std::int32_t count = 0;
    for (int k = 0; k < 8; ++k) {
        const auto [nx, ny] = Neighbour(x, y, k);
        count += Cells(nx, ny).State();
    }
    return count;
}

void TGrowthModel::DiffuseCell(std::int32_t x, std::int32_t y) {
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

// The three passes run as a pipeline over rows: a row is classified one row ahead of its
// diffusion, and supplied right after it. Diffusion writes the new diffusing part into a second
// lattice, so neighbours still read the classified one; the two are swapped at the end. Every cell
// sees the same rounded operations as in three whole passes, and the supply is read in sweep
// order. Errors surface as whole passes would raise them: an overflow anywhere in the diffusion
// comes before any error of the supply pass.
void TGrowthModel::GrowthSubstep(const VapourReader& supply) {
    ++substeps_;
    ClassifyRow(0);
    if (rows_ > 1)
        ClassifyRow(rows_ - 1);
    for (std::int32_t y = 0; y < rows_; ++y) {
        if (y + 1 < rows_ - 1)
            ClassifyRow(y + 1);
        const TRowOverflow overflow = DiffuseRow(y);
        if (overflow.Delta)
            throw EOverflow();
        try {
            SupplyRow(y, overflow.FirstNextFree, supply);
        } catch (const EConvertError&) {
            DiffuseRemainingRows(y);
            throw;
        }
    }
    free_.swap(nextFree_);
}

void TGrowthModel::DiffuseRemainingRows(std::int32_t afterRow) {
    for (std::int32_t y = afterRow + 1; y < rows_; ++y) {
        if (y + 1 < rows_ - 1)
            ClassifyRow(y + 1);
        if (DiffuseRow(y).Delta)
            throw EOverflow();
    }
}

// Row sums are taken when a classification first needs them, while the row is still in cache.
void TGrowthModel::SumRowStates(std::int32_t y) {
    std::uint64_t& stamp = rowSumsStamp_[static_cast<std::size_t>(y)];
    if (stamp == substeps_)
        return;
    stamp = substeps_;
    const TCell* row = &cells_[Index(0, y)];
    std::int64_t* sums = &rowStateSums_[Index(0, y)];
    for (std::int32_t x = 0; x < cols_; ++x)
        sums[x] = std::int64_t{row[WrapCol(x - 1)].State()} + row[x].State() +
                  row[WrapCol(x + 1)].State();
}

// A cell is receptive when it is frozen or one of its eight neighbours is. The neighbours' State
// sum is the 3 x 3 block sum less the cell's own; the block sum is taken as three row sums, which
// on narrow lattices visits exactly the same wrapped positions as the eight-neighbour walk. The
// vapour is copied bit for bit, and zero is all-zero bytes.
void TGrowthModel::ClassifyRow(std::int32_t y) {
    SumRowStates(WrapRow(y - 1));
    SumRowStates(y);
    SumRowStates(WrapRow(y + 1));
    const std::int64_t* above = &rowStateSums_[Index(0, WrapRow(y - 1))];
    const std::int64_t* here = &rowStateSums_[Index(0, y)];
    const std::int64_t* below = &rowStateSums_[Index(0, WrapRow(y + 1))];
    const std::size_t first = Index(0, y);
    const TCell* cells = &cells_[first];
    long double* free = &free_[first];
    long double* bound = &bound_[first];
    unsigned char* receptive = &receptive_[first];
    for (std::int32_t x = 0; x < cols_; ++x) {
        const std::int32_t state = cells[x].State();
        const std::int64_t frozenNeighbours = above[x] + here[x] + below[x] - state;
        const bool isReceptive = frozenNeighbours > 0 || state == 1;
        receptive[x] = isReceptive ? 1 : 0;
        long double* keeps = isReceptive ? &bound[x] : &free[x];
        long double* empties = isReceptive ? &free[x] : &bound[x];
        std::memcpy(keeps, &cells[x].Vapour, sizeof(long double));
        std::memset(empties, 0, sizeof(long double));
    }
}

// With at least three columns and two rows no neighbour can be the cell itself, and every cell
// takes the same sequence of rounded operations as DiffuseCell, with the columns wrapped once per
// row instead of per neighbour. Smaller lattices go through DiffuseCell.
TGrowthModel::TRowOverflow TGrowthModel::DiffuseRow(std::int32_t y) {
    const std::size_t first = Index(0, y);
    const long double* f = &free_[first];
    long double* d = &delta_[first];
    long double* next = &nextFree_[first];
    // Inputs are always finite, so a non-finite result means an operation overflowed. Checked on
    // the stored bytes: cheaper than comparing on the x87 stack. Columns go in ascending order.
    TRowOverflow overflow;
    const auto check = [&](std::int32_t x) {
        overflow.Delta |= !ExtendedBits(d[x]).IsFinite();
        if (overflow.FirstNextFree < 0 && !ExtendedBits(next[x]).IsFinite())
            overflow.FirstNextFree = x;
    };
    if (cols_ < 3 || rows_ < 2) {
        for (std::int32_t x = 0; x < cols_; ++x) {
            DiffuseCell(x, y);
            next[x] = f[x] + d[x];
            check(x);
        }
        return overflow;
    }
    constexpr long double w12 = OrthogonalWeight;
    constexpr long double w6 = DiagonalWeight;
    const long double* fn = &free_[Index(0, WrapRow(y - 1))];
    const long double* fs = &free_[Index(0, WrapRow(y + 1))];
    // A column is uniform when its three free parts are the same bits. Where three neighbouring
    // uniform columns agree, every difference is exactly +0, so the delta is +0 and the new free
    // part is the centre itself; far from the crystal most of the lattice is like that.
    auto uniform = [&](std::int32_t x) {
        const ExtendedBits mid(f[x]);
        return ExtendedBits(fn[x]) == mid && ExtendedBits(fs[x]) == mid;
    };
    bool leftUniform = uniform(cols_ - 1);
    bool midUniform = uniform(0);
    for (std::int32_t x = 0; x < cols_; ++x) {
        const std::int32_t xm = x == 0 ? cols_ - 1 : x - 1;
        const std::int32_t xp = x == cols_ - 1 ? 0 : x + 1;
        const bool rightUniform = uniform(xp);
        const ExtendedBits centre(f[x]);
        const bool quiet = leftUniform && midUniform && rightUniform &&
                           ExtendedBits(f[xm]) == centre && ExtendedBits(f[xp]) == centre &&
                           !centre.IsNegative() && centre.IsFinite();
        leftUniform = midUniform;
        midUniform = rightUniform;
        if (quiet) {
            std::memset(&d[x], 0, sizeof(long double));
            std::memcpy(&next[x], &f[x], sizeof(long double));
            continue;
        }
        const long double c = f[x];
        long double s = 0;
        s = (fs[x] - c) * w12 + s;
        s = (fn[x] - c) * w12 + s;
        s = (f[xp] - c) * w12 + s;
        s = (f[xm] - c) * w12 + s;
        s = (fs[xp] - c) * w6 + s;
        s = (fn[xp] - c) * w6 + s;
        s = (fn[xm] - c) * w6 + s;
        s = (fs[xm] - c) * w6 + s;
        d[x] = s;
        next[x] = c + s;
        check(x);
    }
    return overflow;
}

// Only a receptive cell can hold bound vapour; the others hold exactly zero and get no supply.
void TGrowthModel::SupplyRow(std::int32_t y, std::int32_t nextFreeOverflowAt,
                             const VapourReader& supply) {
    const std::size_t first = Index(0, y);
    long double* bound = &bound_[first];
    const unsigned char* receptive = &receptive_[first];
    for (std::int32_t x = 0; x < cols_; ++x) {
        if (x == nextFreeOverflowAt)
            throw EOverflow();
        if (receptive[x] && bound[x] > 0) {
            bound[x] = supply() + bound[x];
            if (!IsFinite(bound[x]))
                throw EOverflow();
        }
    }
}

void TGrowthModel::FreezeCells() {
    const std::size_t n = cells_.size();
    const long double* free = free_.data();
    const long double* bound = bound_.data();
    TCell* cells = cells_.data();
    for (std::size_t i = 0; i < n; ++i) {
        // Adding +0 changes nothing but the sign of a zero, so such a cell takes its free part
        // bit for bit and skips the 80-bit add and store.
        const ExtendedBits freeBits(free[i]);
        if (!freeBits.IsNegative() && ExtendedBits(bound[i]).IsPositiveZero()) {
            if (!freeBits.IsFinite())
                throw EOverflow();
            std::memcpy(&cells[i].Vapour, &free[i], sizeof(long double));
            if (freeBits.IsAtLeastOne())
                cells[i].SetState(1);
            continue;
        }
        const long double vapour = free[i] + bound[i];
        // Checked before it is stored, so no cell ever holds an overflowed value.
        if (!IsFinite(vapour))
            throw EOverflow();
        cells[i].Vapour = vapour;
        if (vapour >= 1)
            cells[i].SetState(1);
    }
}

std::int32_t TGrowthModel::CountDeveloped() const {
    std::int32_t count = 0;
    for (const TCell& cell : cells_)
        count += cell.State() > 0 ? 1 : 0;
    return count;
}
