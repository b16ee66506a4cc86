#pragma once

#include "CrystalMesh.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The merged faces of one chunk of a TLiveMesh, in the lattice's corner units, and how they are
// cut into triangles without T-junctions.
namespace LiveMeshFaces {

// A convex polygon of 3 to 6 corners (a cell's hexagon unmerged), counter-clockwise seen from
// outside.
struct TFace {
    std::array<TMeshCorner, 6> Corners{};
    std::size_t Count = 0;
};

// Adds the polygon, corners that coincide taken once; nothing when fewer than three are left.
void AddFace(std::vector<TFace>& faces, std::span<const TMeshCorner> corners);

// The caps at height z of a chunk's plane of flags (w a row, h rows, from cell (x0, y0)), facing
// up or down, as few polygons. Hex: a rectangle across each run of a row's hexagons' middles and
// a trapezoid across each run of the triangles their points make between two rows; square:
// rectangles as wide and then as tall as the cells allow.
void HexCaps(const std::uint8_t* plane, std::int32_t x0, std::int32_t y0, std::int32_t w,
             std::int32_t h, std::int64_t z, bool up, std::vector<TFace>& faces);
void SquareCaps(const std::uint8_t* plane, std::int32_t x0, std::int32_t y0, std::int32_t w,
                std::int32_t h, std::int64_t z, bool up, std::vector<TFace>& faces);

// Where the faces of other chunks may have corners on this chunk's: on lines of the plane (every
// height) near the chunk's borders with its neighbours across the lattice, and on the planes of
// its borders with the chunks above and below.
struct TChunkBorder {
    std::vector<std::int64_t> X, Y, Z;

    bool OnLine(std::int64_t x, std::int64_t y) const;
    bool OnPlane(std::int64_t z) const;
};
// The chunk of cells [x0, x1) x [y0, y1) x [z0, z1) of a lattice of cols x rows x layers.
TChunkBorder BorderOf(TLatticeKind lattice, std::array<std::int32_t, 3> low,
                      std::array<std::int32_t, 3> high, std::array<std::int32_t, 3> size);

// Cuts faces into triangles, three corners each (in corner units). Where a merged face's edge
// passes a corner of another face (of the same chunk, or one that another chunk's may have there),
// the edge is split at it, so that the triangles on both sides share their corners and a rasteriser
// leaves no pixel between them.
class TTriangulator {
public:
    void Triangulate(const std::vector<TFace>& faces, const TChunkBorder& border,
                     std::vector<std::array<double, 3>>& corners);

private:
    bool Marked(const TMeshCorner& c) const;

    std::array<std::int64_t, 3> low_{}, size_{};
    std::vector<std::uint8_t> marks_;
    std::vector<TMeshCorner> outline_, ring_;
    std::vector<std::uint8_t> split_;
};

} // namespace LiveMeshFaces
