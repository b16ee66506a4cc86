#include "Gravner3dModel.h"

#include "Gravner3dDiffusion.h"
#include "NoiseHash.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// The doubles of each task's scratch column (a column's e with a layer each side), whole cache
// lines with one to spare: the workers write their columns' e for every column, and two of them
// writing one line would pass it between their cores at each write.
std::size_t ScratchPerTask(std::size_t stride) {
    constexpr std::size_t perLine = 64 / sizeof(double);
    return (stride + 1 + 2 * perLine - 1) / perLine * perLine;
}

// The parts a tick's pass is split into. The crystal makes some columns dearer than others (and
// another process may hold up a worker), so each thread has several parts, taken from the others
// when its own are done; one thread runs the pass as one part.
constexpr std::size_t TasksPerThread = 8;
int TasksOf(int threads, std::size_t columns) {
    if (threads <= 1)
        return 1;
    return static_cast<int>(std::max<std::size_t>(
        1, std::min(columns, static_cast<std::size_t>(threads) * TasksPerThread)));
}

// The wedge's columns of a radius: rows r = 0, 1, ... of q from r while in the plane's domain.
template <class Visit> void ForEachWedgeColumn(std::int32_t radius, const Visit& visit) {
    const std::int64_t bound = 3 * std::int64_t{radius} * radius;
    for (std::int64_t r = 0; 12 * r * r < bound; ++r)
        for (std::int64_t q = r; 4 * SquaredDistance3d(q, r) < bound; ++q)
            visit(static_cast<std::int32_t>(q), static_cast<std::int32_t>(r));
}

} // namespace

std::optional<std::uint64_t> TGravner3dModel::MemoryNeed(std::int32_t radius, std::int32_t height,
                                                         int threads) {
    TGravner3dParameters p;
    p.Radius = radius;
    p.Height = height;
    try {
        CheckGravner3dParameters(p);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
    if (threads < 1)
        return std::nullopt;
    std::uint64_t columns = 0;
    std::uint64_t rows = 0;
    ForEachWedgeColumn(radius, [&](std::int32_t q, std::int32_t r) {
        ++columns;
        rows = q == r ? rows + 1 : rows;
    });
    const std::uint64_t stride = static_cast<std::uint64_t>(height) + 1;
    const std::uint64_t cells = (columns + 1) * stride;
    const std::uint64_t wedgeCells = columns * static_cast<std::uint64_t>(height);
    const auto tasks = static_cast<std::uint64_t>(TasksOf(threads, columns));
    return sizeof(TGravner3dModel) + columns * (sizeof(TColumn) + 6 * sizeof(std::int32_t)) +
           (columns + 1) * 8 + rows * 8 + cells * (4 * sizeof(double) + 2) + wedgeCells * 4 +
           tasks * (ScratchPerTask(stride) * sizeof(double) + sizeof(std::int32_t));
}

std::optional<std::uint64_t> TGravner3dModel::UpdatedFlagsBytes(std::int32_t radius,
                                                                std::int32_t height) {
    if (!MemoryNeed(radius, height, 1))
        return std::nullopt;
    std::uint64_t columns = 0;
    ForEachWedgeColumn(radius, [&](std::int32_t, std::int32_t) { ++columns; });
    return Gravner3dWholeCells(radius, height) + columns * sizeof(std::int32_t);
}

TGravner3dModel::TGravner3dModel(const TGravner3dParameters& p, int threads)
    : p_((CheckGravner3dParameters(p), p)), f_(p), domain_(p.Radius, p.Height), workers_(threads) {
    ForEachWedgeColumn(p_.Radius, [&](std::int32_t q, std::int32_t r) {
        if (q == r) {
            rowStart_.push_back(static_cast<std::int32_t>(columns_.size()));
            rowEnd_.push_back(static_cast<std::int32_t>(columns_.size()));
        }
        columns_.push_back({q, r});
        ++rowEnd_.back();
    });
    columns_.shrink_to_fit();
    workers_.SetRows(0, static_cast<std::int32_t>(ColumnCount()));
    rowStart_.shrink_to_fit();
    rowEnd_.shrink_to_fit();
    const std::size_t n = ColumnCount();
    neighbours_.resize(6 * n);
    for (std::size_t col = 0; col < n; ++col)
        for (int k = 0; k < 6; ++k)
            neighbours_[6 * col + k] =
                ColumnOf(columns_[col].Q + PairDq[k], columns_[col].R + PairDr[k]);
    columnAttached_.assign(n + 1, 0);
    nearTop_.assign(n + 1, -1);

    const std::size_t cells = (n + 1) * Stride();
    for (auto& d : d_)
        d.assign(cells, p_.Rho);
    b_.assign(cells, 0);
    c_.assign(cells, 0);
    a_.assign(cells, 0);
    onBoundary_.assign(cells, 0);
    const std::size_t wedgeCells = n * static_cast<std::size_t>(p_.Height);
    attaching_.resize(wedgeCells);
    SplitTasks();

    // The seed: column 0, layer 0.
    for (auto& d : d_)
        d[0] = 0;
    c_[0] = 1;
    a_[0] = 1;
    NoteAttached(0);
    attachedCount_ = 1;
    RebuildFromFlags();
}

std::int32_t TGravner3dModel::ColumnOf(std::int64_t q, std::int64_t r) const {
    if (!domain_.InDomain({q, r, 0}))
        return static_cast<std::int32_t>(ColumnCount());
    const TCell3d w = Canonical({q, r, 0});
    return rowStart_[static_cast<std::size_t>(w.R)] + static_cast<std::int32_t>(w.Q - w.R);
}

std::uint64_t TGravner3dModel::HeldBytes() const {
    const auto bytes = [](const auto& v) {
        return static_cast<std::uint64_t>(v.capacity() * sizeof(v[0]));
    };
    return sizeof(TGravner3dModel) + bytes(columns_) + bytes(rowStart_) + bytes(rowEnd_) +
           bytes(neighbours_) + bytes(columnAttached_) + bytes(nearTop_) + bytes(d_[0]) +
           bytes(d_[1]) + bytes(b_) + bytes(c_) + bytes(a_) + bytes(onBoundary_) +
           bytes(attaching_) + bytes(scratch_) + bytes(taskAttaching_);
}

void TGravner3dModel::SetParameters(const TGravner3dParameters& p) {
    CheckGravner3dParameters(p);
    if (p.Radius != p_.Radius || p.Height != p_.Height)
        throw std::invalid_argument("a run keeps its radius and height");
    p_ = p;
    f_ = TGravner3dFactors(p);
    // The reservoir: its column and every column's layer above the domain.
    const std::size_t stride = Stride();
    for (auto& d : d_) {
        for (std::size_t z = 0; z < stride; ++z)
            d[ColumnCount() * stride + z] = p_.Rho;
        for (std::size_t col = 0; col < ColumnCount(); ++col)
            d[col * stride + stride - 1] = p_.Rho;
    }
}

void TGravner3dModel::SplitTasks() {
    tasks_ = TasksOf(workers_.Threads(), ColumnCount());
    scratch_.assign(static_cast<std::size_t>(tasks_) * ScratchPerTask(Stride()), 0);
    taskAttaching_.assign(static_cast<std::size_t>(tasks_), 0);
}

std::pair<std::int32_t, std::int32_t> TGravner3dModel::TaskColumns(int task) const {
    return ChunkRowsOf(0, static_cast<std::int32_t>(ColumnCount()), task, tasks_);
}

void TGravner3dModel::SetThreads(int threads) {
    workers_.SetThreads(threads);
    SplitTasks();
}

std::pair<int, int> TGravner3dModel::AttachedAround(std::size_t id) const {
    const std::size_t stride = Stride();
    const std::size_t col = id / stride;
    const std::size_t z = id % stride;
    int inPlane = 0;
    for (int k = 0; k < 6; ++k)
        inPlane += a_[static_cast<std::size_t>(neighbours_[6 * col + k]) * stride + z];
    // Above: z + 1, the reservoir layer at the top; below z = 0: z = 1's image.
    const int vertical = a_[id + 1] + a_[z == 0 ? id + 1 : id - 1];
    return {inPlane, vertical};
}

template <class Visit>
void TGravner3dModel::ForEachNeighbour(std::size_t id, const Visit& visit) const {
    const std::size_t stride = Stride();
    const std::size_t col = id / stride;
    const std::size_t z = id % stride;
    for (int k = 0; k < 6; ++k) {
        const auto other = static_cast<std::size_t>(neighbours_[6 * col + k]);
        if (other < ColumnCount())
            visit(other * stride + z);
    }
    const auto height = static_cast<std::size_t>(p_.Height);
    if (z + 1 < height)
        visit(id + 1);
    if (z >= 1)
        visit(id - 1);
}

void TGravner3dModel::NoteAttached(std::size_t id) {
    const std::size_t col = id / Stride();
    const auto z = static_cast<std::int32_t>(id % Stride());
    const TCell3d cell{columns_[col].Q, columns_[col].R, z};
    attachedCount_ += OrbitSize(cell);
    reachedEnd_ = reachedEnd_ || domain_.BeyondEnd(cell);
    maxSteps_ = std::max(maxSteps_, columns_[col].Q + columns_[col].R);
    maxZ_ = std::max(maxZ_, z);
    ++columnAttached_[col];
    // The neighbours' lists are symmetric: a column lists each column that lists it.
    nearTop_[col] = std::max(nearTop_[col], z);
    for (int k = 0; k < 6; ++k) {
        std::int32_t& top = nearTop_[static_cast<std::size_t>(neighbours_[6 * col + k])];
        top = std::max(top, z);
    }
    nearTop_[ColumnCount()] = -1; // the reservoir's column is never diffused
}

void TGravner3dModel::DiffuseColumns(int task) {
    const auto [first, end] = TaskColumns(task);
    const std::size_t stride = Stride();
    const std::int32_t height = p_.Height;
    const double* from = d_[current_].data();
    double* to = d_[1 - current_].data();
    TDiffusedColumn column{};
    column.E = scratch_.data() + static_cast<std::size_t>(task) * ScratchPerTask(stride);
    std::int32_t* attaching =
        attaching_.data() + static_cast<std::size_t>(first) * static_cast<std::size_t>(height);
    std::int32_t count = 0;
    for (std::int32_t col = first; col < end; ++col) {
        const std::size_t at = static_cast<std::size_t>(col) * stride;
        const std::int32_t* around = &neighbours_[6 * static_cast<std::size_t>(col)];
        column.Own = from + at;
        column.OwnFlags = a_.data() + at;
        column.Out = to + at;
        for (int k = 0; k < 6; ++k) {
            column.Around[k] = from + static_cast<std::size_t>(around[k]) * stride;
            column.AroundFlags[k] = a_.data() + static_cast<std::size_t>(around[k]) * stride;
        }
        const std::int32_t top = nearTop_[static_cast<std::size_t>(col)];
        DiffuseColumn(column, height, top, p_.Rho);
        // 2. Freezing and 3. the decision to attach, which read only the cell's own masses and
        // the flags, unchanged until the decisions are applied. A boundary cell lies at most one
        // layer above the crystal in its column and beside it.
        for (std::int32_t z = 0; z < BoundaryLayers(top); ++z) {
            const std::size_t id = at + static_cast<std::size_t>(z);
            if (onBoundary_[id] == 0)
                continue;
            b_[id] = FrozenBoundaryMass(b_[id], to[id], f_);
            c_[id] = FrozenCrystalMass(c_[id], to[id], f_);
            to[id] = 0;
            const auto [inPlane, vertical] = AttachedAround(id);
            if (Attaches3d(inPlane, vertical, b_[id], p_))
                attaching[count++] = static_cast<std::int32_t>(id);
        }
    }
    taskAttaching_[static_cast<std::size_t>(task)] = count;
}

void TGravner3dModel::MeltColumns(int task) {
    const auto [first, end] = TaskColumns(task);
    const std::size_t stride = Stride();
    double* d = d_[current_].data();
    const bool noisy = p_.Sigma > 0;
    for (std::int32_t col = first; col < end; ++col) {
        const std::size_t at = static_cast<std::size_t>(col) * stride;
        const std::int32_t top = nearTop_[static_cast<std::size_t>(col)];
        for (std::int32_t z = 0; z < BoundaryLayers(top); ++z) {
            const std::size_t id = at + static_cast<std::size_t>(z);
            if (onBoundary_[id] != 0)
                Melt3d(b_[id], c_[id], d[id], f_);
        }
        if (!noisy)
            continue;
        // 5. The noise, after the melting of each cell it follows.
        const TColumn& c = columns_[static_cast<std::size_t>(col)];
        for (std::int32_t z = 0; z < p_.Height; ++z) {
            const std::size_t id = at + static_cast<std::size_t>(z);
            if (a_[id] == 0)
                d[id] = NoisyVapour3d(d[id], NoiseBits(noiseKey_, NoiseCellKey({c.Q, c.R, z})), f_);
        }
    }
}

std::int32_t TGravner3dModel::Tick() {
    ++ticks_;
    noiseKey_ = NoiseKey(p_.Seed, ticks_);
    // 1. Diffusion, 2. freezing and 3. attachment decided for every cell, in one pass.
    workers_.Run(tasks_, [&](int task) { DiffuseColumns(task); });
    current_ = 1 - current_;
    double* d = d_[current_].data();

    // 3. The decisions applied at once, in the order of the cells. Each task's cells follow the
    // earlier tasks' ones.
    std::size_t attachingCount = 0;
    for (int task = 0; task < tasks_; ++task) {
        const std::size_t from =
            static_cast<std::size_t>(TaskColumns(task).first) * static_cast<std::size_t>(p_.Height);
        const auto count = static_cast<std::size_t>(taskAttaching_[static_cast<std::size_t>(task)]);
        if (from != attachingCount)
            std::memmove(attaching_.data() + attachingCount, attaching_.data() + from,
                         count * sizeof(std::int32_t));
        attachingCount += count;
    }
    const std::span<const std::int32_t> attaching(attaching_.data(), attachingCount);
    if (!attaching.empty()) {
        for (const std::int32_t cell : attaching) {
            const auto id = static_cast<std::size_t>(cell);
            c_[id] = AttachedCrystalMass3d(c_[id], b_[id]);
            b_[id] = 0;
            d[id] = 0;
            a_[id] = 1;
            onBoundary_[id] = 0;
            NoteAttached(id);
        }
        // The boundary loses the attached cells and gains their free neighbours.
        for (const std::int32_t cell : attaching)
            ForEachNeighbour(static_cast<std::size_t>(cell), [&](std::size_t other) {
                if (a_[other] == 0)
                    onBoundary_[other] = 1;
            });
    }

    // 4. Melting of the new boundary and 5. the noise, each part by the worker that diffused
    // it, most likely.
    workers_.Run(tasks_, [&](int task) { MeltColumns(task); });

    return attachedCount_;
}

void TGravner3dModel::RebuildFromFlags() {
    std::fill(onBoundary_.begin(), onBoundary_.end(), 0);
    const std::size_t stride = Stride();
    for (std::size_t col = 0; col < ColumnCount(); ++col)
        for (std::size_t z = 0; z < static_cast<std::size_t>(p_.Height); ++z) {
            const std::size_t id = col * stride + z;
            const auto [inPlane, vertical] = AttachedAround(id);
            if (a_[id] == 0 && inPlane + vertical > 0)
                onBoundary_[id] = 1;
        }
}
