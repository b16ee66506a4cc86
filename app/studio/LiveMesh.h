#pragma once

#include "CrystalMesh.h"
#include "LiveMeshFaces.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The surface of a growing crystal of layers, kept in chunks of ChunkWidth cells a side in the
// plane and ChunkLayers high (wide, for the caps that merge across a layer), so that a
// frame re-meshes only the chunks where a cell changed (or a neighbour across their border did).
// The faces are the mesh's own (ExposedFaces), those of a plane merged within a chunk (the caps of
// a layer's cells into strips, a column's sides into tall quads) so that a software renderer draws
// few triangles, their edges split where they pass another face's corner so that the surface has
// no T-junction; each chunk holds them as triangles, three floats a corner, in mesh units about
// the middle of the crystal's first frame.
class TLiveMesh {
public:
    static constexpr std::int32_t ChunkWidth = 32;
    static constexpr std::int32_t ChunkLayers = 16;

    struct TChunk {
        std::vector<float> Vertices;
        // Counts every re-mesh, so that a reader knows which chunks to take again.
        std::uint64_t Version = 0;
    };

    // Takes a frame's cells, each layer layerHeight cell pitches high. A lattice of another size
    // or layer height, or restart, meshes every chunk again about a new middle; otherwise only
    // the chunks touched by a changed cell. The chunks re-meshed.
    std::size_t Update(const TMeshCells& cells, bool restart = false, double layerHeight = 1);

    // Whether coplanar faces are merged (the default), or each cell's faces drawn as they are:
    // the same surface in more triangles, to compare with. Meshes every chunk again.
    void SetMerging(bool on);
    bool Merging() const { return merging_; }

    const std::vector<TChunk>& Chunks() const { return chunks_; }
    std::size_t Triangles() const;
    // The crystal's bounds in mesh units; Low > High when there is no crystal.
    const std::array<float, 3>& Low() const { return low_; }
    const std::array<float, 3>& High() const { return high_; }
    // A point of the lattice's corner units (TMeshCorner) in mesh units.
    std::array<float, 3> MeshPoint(double x, double y, double z) const;

private:
    std::size_t ChunkOf(std::int32_t x, std::int32_t y, std::int32_t layer) const;
    void Remesh(std::size_t chunk, const TMeshCells& cells);
    void Bounds();

    std::int32_t cols_ = -1, rows_ = -1, layers_ = -1;
    TLatticeKind lattice_ = TLatticeKind::Hex;
    double layerHeight_ = 1;
    bool merging_ = true;
    std::array<std::int32_t, 3> counts_{}; // chunks along x, y, layers
    std::array<double, 3> origin_{};       // in corner units
    std::array<double, 3> scale_{};
    std::vector<std::uint8_t> cells_;
    std::vector<TChunk> chunks_;
    // Per chunk, the corner bounds of its faces (low x, y, z, high x, y, z); low > high: none.
    std::vector<std::array<std::int64_t, 6>> chunkBounds_;
    std::array<float, 3> low_{1, 1, 1}, high_{0, 0, 0};
    // Kept between re-meshes for their memory.
    std::vector<LiveMeshFaces::TFace> faces_;
    LiveMeshFaces::TTriangulator triangulator_;
    std::vector<std::array<double, 3>> corners_;
};
