#include "LiveMesh.h"

#include "LiveMeshFaces.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <tuple>

namespace {

constexpr std::array<std::int64_t, 6> NoBounds = {
    std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(),
    std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(),
    std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min()};

} // namespace

std::size_t TLiveMesh::ChunkOf(std::int32_t x, std::int32_t y, std::int32_t layer) const {
    return (static_cast<std::size_t>(layer / ChunkLayers) * counts_[1] + y / ChunkWidth) *
               counts_[0] +
           x / ChunkWidth;
}

std::array<float, 3> TLiveMesh::MeshPoint(double x, double y, double z) const {
    return {static_cast<float>((x - origin_[0]) * scale_[0]),
            static_cast<float>((y - origin_[1]) * scale_[1]),
            static_cast<float>((z - origin_[2]) * scale_[2])};
}

std::size_t TLiveMesh::Update(const TMeshCells& cells, bool restart, double layerHeight) {
    const bool fresh = restart || cells.Cols != cols_ || cells.Rows != rows_ ||
                       cells.Layers != layers_ || cells.Lattice != lattice_ ||
                       layerHeight != layerHeight_;
    const std::size_t plane = static_cast<std::size_t>(cells.Cols) * cells.Rows;
    std::vector<std::uint8_t> dirty;
    if (fresh) {
        cols_ = cells.Cols, rows_ = cells.Rows, layers_ = cells.Layers, lattice_ = cells.Lattice;
        layerHeight_ = layerHeight;
        counts_ = {(cols_ + ChunkWidth - 1) / ChunkWidth, (rows_ + ChunkWidth - 1) / ChunkWidth,
                   (layers_ + ChunkLayers - 1) / ChunkLayers};
        const auto count = static_cast<std::size_t>(counts_[0]) * counts_[1] * counts_[2];
        chunks_.assign(count, {});
        chunkBounds_.assign(count, NoBounds);
        dirty.assign(count, 1);
        cells_.assign(cells.Cells.begin(), cells.Cells.end());
        // About the middle of the crystal's corners now (its seed, at the start of a run), so
        // that the view stays put while it grows; the lattice's middle when it has none.
        scale_ = MeshCornerScale(lattice_);
        scale_[2] *= layerHeight_;
        std::array<std::int64_t, 6> b = NoBounds;
        for (std::int32_t layer = 0; layer < layers_; ++layer)
            for (std::int32_t y = 0; y < rows_; ++y)
                for (std::int32_t x = 0; x < cols_; ++x)
                    ExposedFaces(cells, x, y, layer, [&](std::span<const TMeshCorner> face) {
                        for (const TMeshCorner& c : face) {
                            const std::int64_t at[3] = {c.X, c.Y, c.Z};
                            for (int k = 0; k < 3; ++k)
                                b[k] = std::min(b[k], at[k]), b[k + 3] = std::max(b[k + 3], at[k]);
                        }
                    });
        if (b[0] > b[3]) {
            const double hex = lattice_ == TLatticeKind::Hex ? 2 : 1;
            b = {0, -static_cast<std::int64_t>(rows_ * (hex > 1 ? 3 : 1)),
                 0, static_cast<std::int64_t>(cols_ * hex),
                 0, layers_};
        }
        for (int k = 0; k < 3; ++k)
            origin_[k] = static_cast<double>(b[k] + b[k + 3]) / 2;
    } else {
        dirty.assign(chunks_.size(), 0);
        for (std::int32_t layer = 0; layer < layers_; ++layer)
            for (std::int32_t y = 0; y < rows_; ++y) {
                const std::size_t start = plane * layer + static_cast<std::size_t>(y) * cols_;
                std::uint8_t* old = cells_.data() + start;
                const std::uint8_t* now = cells.Cells.data() + start;
                if (std::memcmp(old, now, static_cast<std::size_t>(cols_)) == 0)
                    continue;
                for (std::int32_t x = 0; x < cols_; ++x) {
                    if (old[x] == now[x])
                        continue;
                    old[x] = now[x];
                    // Its neighbours' faces change with it, in whichever chunk they lie.
                    for (std::int32_t dz = -1; dz <= 1; ++dz)
                        for (std::int32_t dy = -1; dy <= 1; ++dy)
                            for (std::int32_t dx = -1; dx <= 1; ++dx) {
                                const std::int32_t nx = x + dx, ny = y + dy, nz = layer + dz;
                                if (nx >= 0 && nx < cols_ && ny >= 0 && ny < rows_ && nz >= 0 &&
                                    nz < layers_)
                                    dirty[ChunkOf(nx, ny, nz)] = 1;
                            }
                }
            }
    }
    std::size_t remeshed = 0;
    for (std::size_t chunk = 0; chunk < chunks_.size(); ++chunk)
        if (dirty[chunk] != 0) {
            Remesh(chunk, cells);
            ++remeshed;
        }
    if (remeshed > 0)
        Bounds();
    return remeshed;
}

void TLiveMesh::Remesh(std::size_t chunk, const TMeshCells& cells) {
    const auto cx = static_cast<std::int32_t>(chunk % counts_[0]);
    const auto cy = static_cast<std::int32_t>(chunk / counts_[0] % counts_[1]);
    const auto cz = static_cast<std::int32_t>(chunk / counts_[0] / counts_[1]);
    TChunk& out = chunks_[chunk];
    out.Vertices.clear();
    ++out.Version;
    std::array<std::int64_t, 6>& b = chunkBounds_[chunk];
    b = NoBounds;
    const std::int32_t x0 = cx * ChunkWidth, y0 = cy * ChunkWidth, z0 = cz * ChunkLayers;
    const std::int32_t x1 = std::min(cols_, x0 + ChunkWidth);
    const std::int32_t y1 = std::min(rows_, y0 + ChunkWidth);
    const std::int32_t z1 = std::min(layers_, z0 + ChunkLayers);
    const std::int32_t w = x1 - x0, h = y1 - y0;
    // The exposed faces of the chunk's cells: the sides by column, the caps by layer and way up.
    struct TSide {
        std::array<std::int64_t, 4> Edge; // its lower edge, from (x, y) to (x, y)
        std::int32_t Column, Layer;
        auto operator<=>(const TSide&) const = default;
    };
    std::vector<TSide> sides;
    std::vector<std::uint8_t> caps(static_cast<std::size_t>(w) * h * (z1 - z0) * 2, 0);
    std::vector<LiveMeshFaces::TFace>& faces = faces_;
    faces.clear();
    for (std::int32_t layer = z0; layer < z1; ++layer)
        for (std::int32_t y = y0; y < y1; ++y)
            for (std::int32_t x = x0; x < x1; ++x) {
                const std::int32_t column = (y - y0) * w + (x - x0);
                ExposedFaces(cells, x, y, layer, [&](std::span<const TMeshCorner> face) {
                    if (!merging_) {
                        LiveMeshFaces::AddFace(faces, face);
                        return;
                    }
                    if (face.size() == 4 && face[0].Z != face[2].Z) {
                        sides.push_back(
                            {{face[0].X, face[0].Y, face[1].X, face[1].Y}, column, layer});
                        return;
                    }
                    const std::size_t up = face[0].Z > layer ? 1 : 0;
                    caps[((static_cast<std::size_t>(layer - z0) * 2 + up) * h + (y - y0)) * w +
                         (x - x0)] = 1;
                });
            }
    // Sides: one tall quad for each run of layers a column shows the same side.
    std::sort(sides.begin(), sides.end(), [](const TSide& a, const TSide& s) {
        return std::tie(a.Column, a.Edge, a.Layer) < std::tie(s.Column, s.Edge, s.Layer);
    });
    for (std::size_t i = 0; i < sides.size();) {
        std::size_t j = i + 1;
        while (j < sides.size() && sides[j].Column == sides[i].Column &&
               sides[j].Edge == sides[i].Edge && sides[j].Layer == sides[j - 1].Layer + 1)
            ++j;
        const auto& e = sides[i].Edge;
        const std::int64_t bottom = sides[i].Layer, top = sides[j - 1].Layer + 1;
        LiveMeshFaces::AddFace(
            faces,
            {{{e[0], e[1], bottom}, {e[2], e[3], bottom}, {e[2], e[3], top}, {e[0], e[1], top}}});
        i = j;
    }
    for (std::int32_t layer = z0; layer < z1; ++layer)
        for (std::size_t up = 0; up < 2; ++up) {
            const std::uint8_t* plane =
                caps.data() + (static_cast<std::size_t>(layer - z0) * 2 + up) * h * w;
            const std::int64_t z = up != 0 ? layer + 1 : layer;
            if (lattice_ == TLatticeKind::Hex)
                LiveMeshFaces::HexCaps(plane, x0, y0, w, h, z, up != 0, faces);
            else
                LiveMeshFaces::SquareCaps(plane, x0, y0, w, h, z, up != 0, faces);
        }
    triangulator_.Triangulate(
        faces,
        LiveMeshFaces::BorderOf(lattice_, {x0, y0, z0}, {x1, y1, z1}, {cols_, rows_, layers_}),
        corners_);
    out.Vertices.reserve(corners_.size() * 3);
    for (const std::array<double, 3>& c : corners_) {
        const std::array<float, 3> p = MeshPoint(c[0], c[1], c[2]);
        out.Vertices.insert(out.Vertices.end(), p.begin(), p.end());
    }
    // The bounds of the faces' corners, which the fans' middles lie between.
    for (const LiveMeshFaces::TFace& face : faces)
        for (std::size_t k = 0; k < face.Count; ++k) {
            const TMeshCorner& c = face.Corners[k];
            const std::int64_t at[3] = {c.X, c.Y, c.Z};
            for (int a = 0; a < 3; ++a)
                b[a] = std::min(b[a], at[a]), b[a + 3] = std::max(b[a + 3], at[a]);
        }
}

void TLiveMesh::Bounds() {
    std::array<std::int64_t, 6> all = NoBounds;
    for (const auto& b : chunkBounds_)
        for (int k = 0; k < 3; ++k)
            all[k] = std::min(all[k], b[k]), all[k + 3] = std::max(all[k + 3], b[k + 3]);
    if (all[0] > all[3]) {
        low_ = {1, 1, 1}, high_ = {0, 0, 0};
        return;
    }
    low_ = MeshPoint(static_cast<double>(all[0]), static_cast<double>(all[1]),
                     static_cast<double>(all[2]));
    high_ = MeshPoint(static_cast<double>(all[3]), static_cast<double>(all[4]),
                      static_cast<double>(all[5]));
}

void TLiveMesh::SetMerging(bool on) {
    if (on == merging_)
        return;
    merging_ = on;
    for (std::size_t chunk = 0; chunk < chunks_.size(); ++chunk)
        Remesh(chunk, {lattice_, cols_, rows_, layers_, cells_});
    Bounds();
}

std::size_t TLiveMesh::Triangles() const {
    std::size_t floats = 0;
    for (const TChunk& chunk : chunks_)
        floats += chunk.Vertices.size();
    return floats / 9;
}
