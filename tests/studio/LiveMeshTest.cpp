#include "LiveMesh.h"
#include "CrystalMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <vector>

namespace {

using TTriangle = std::array<long, 9>;

// The mesh's triangles from its bounds' low corner, to a thousandth of a cell, each turned to
// start at its least corner, sorted: the same surface gives the same list whatever its middle
// and the order of its chunks and faces.
std::vector<TTriangle> SortedTriangles(const TLiveMesh& mesh) {
    std::vector<TTriangle> triangles;
    for (const TLiveMesh::TChunk& chunk : mesh.Chunks())
        for (std::size_t i = 0; i + 9 <= chunk.Vertices.size(); i += 9) {
            TTriangle t{};
            for (int k = 0; k < 9; ++k)
                t[k] = std::lround(1000.0 * (chunk.Vertices[i + k] - mesh.Low()[k % 3]));
            std::array<std::array<long, 3>, 3> corners{};
            for (int k = 0; k < 3; ++k)
                corners[k] = {t[3 * std::size_t(k)], t[3 * std::size_t(k) + 1],
                              t[3 * std::size_t(k) + 2]};
            const auto first = std::min_element(corners.begin(), corners.end()) - corners.begin();
            for (int k = 0; k < 3; ++k)
                for (int c = 0; c < 3; ++c)
                    t[3 * k + c] = corners[(first + k) % 3][c];
            triangles.push_back(t);
        }
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

using TPoint = std::array<double, 3>;

// A plane of the surface, facing one way: its normal to a thousandth, its offset to a hundredth.
using TPlaneKey = std::array<long, 4>;

struct TPlaneTriangles {
    double Area = 0;
    std::vector<std::array<TPoint, 3>> Triangles;
};

TPlaneKey PlaneOf(const TPoint& a, const TPoint& b, const TPoint& c, double* area) {
    const TPoint u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    TPoint n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    *area = length / 2;
    for (double& k : n)
        k /= length;
    return {std::lround(1000 * n[0]), std::lround(1000 * n[1]), std::lround(1000 * n[2]),
            std::lround(100 * (n[0] * a[0] + n[1] * a[1] + n[2] * a[2]))};
}

bool Inside(const std::array<TPoint, 3>& t, const TPoint& p) {
    // On the axis plane the triangle shows most of itself.
    const TPoint u{t[1][0] - t[0][0], t[1][1] - t[0][1], t[1][2] - t[0][2]};
    const TPoint v{t[2][0] - t[0][0], t[2][1] - t[0][1], t[2][2] - t[0][2]};
    const TPoint n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    int drop = 0;
    for (int k = 1; k < 3; ++k)
        if (std::abs(n[k]) > std::abs(n[drop]))
            drop = k;
    const int i = (drop + 1) % 3, j = (drop + 2) % 3;
    const auto cross = [&](const TPoint& a, const TPoint& b) {
        return (b[i] - a[i]) * (p[j] - a[j]) - (b[j] - a[j]) * (p[i] - a[i]);
    };
    const double s = n[drop] > 0 ? 1 : -1, e = -1e-6;
    return s * cross(t[0], t[1]) >= e && s * cross(t[1], t[2]) >= e && s * cross(t[2], t[0]) >= e;
}

// The view's merged faces cover the unit faces of the crystal's surface and nothing else: per
// plane and way it faces, the same area, and points across each unit face (its middle and three
// quarters of the way to each corner) lie on a triangle of that plane.
void ExpectCoversTheUnitFaces(const TLiveMesh& mesh, const TMeshCells& cells) {
    std::map<TPlaneKey, TPlaneTriangles> drawn;
    for (const TLiveMesh::TChunk& chunk : mesh.Chunks())
        for (std::size_t i = 0; i + 9 <= chunk.Vertices.size(); i += 9) {
            std::array<TPoint, 3> t{};
            for (int k = 0; k < 9; ++k)
                t[k / 3][k % 3] = chunk.Vertices[i + k];
            double area = 0;
            TPlaneTriangles& plane = drawn[PlaneOf(t[0], t[1], t[2], &area)];
            plane.Area += area;
            plane.Triangles.push_back(t);
        }
    std::map<TPlaneKey, double> unit;
    for (std::int32_t layer = 0; layer < cells.Layers; ++layer)
        for (std::int32_t y = 0; y < cells.Rows; ++y)
            for (std::int32_t x = 0; x < cells.Cols; ++x)
                ExposedFaces(cells, x, y, layer, [&](std::span<const TMeshCorner> face) {
                    std::vector<TPoint> corners;
                    TPoint middle{};
                    for (const TMeshCorner& c : face) {
                        const auto p =
                            mesh.MeshPoint(static_cast<double>(c.X), static_cast<double>(c.Y),
                                           static_cast<double>(c.Z));
                        corners.push_back({p[0], p[1], p[2]});
                        for (int k = 0; k < 3; ++k)
                            middle[k] += p[k] / static_cast<double>(face.size());
                    }
                    double area = 0, piece = 0;
                    TPlaneKey key = PlaneOf(corners[0], corners[1], corners[2], &piece);
                    for (std::size_t i = 1; i + 1 < corners.size(); ++i) {
                        PlaneOf(corners[0], corners[i], corners[i + 1], &piece);
                        area += piece;
                    }
                    unit[key] += area;
                    const auto found = drawn.find(key);
                    ASSERT_NE(found, drawn.end()) << "a face's plane is not drawn";
                    std::vector<TPoint> samples{middle};
                    for (const TPoint& c : corners)
                        samples.push_back({middle[0] + 0.75 * (c[0] - middle[0]),
                                           middle[1] + 0.75 * (c[1] - middle[1]),
                                           middle[2] + 0.75 * (c[2] - middle[2])});
                    for (const TPoint& p : samples)
                        EXPECT_TRUE(std::any_of(
                            found->second.Triangles.begin(), found->second.Triangles.end(),
                            [&](const std::array<TPoint, 3>& t) { return Inside(t, p); }))
                            << "cell " << x << ", " << y << ", " << layer << " has a hole";
                });
    ASSERT_EQ(unit.size(), drawn.size());
    for (const auto& [key, area] : unit)
        EXPECT_NEAR(drawn[key].Area, area, 1e-6 * (1 + area));
}

// No corner of a triangle lies inside another's edge (a T-junction, where a rasteriser leaves
// pixels that neither face covers), and each edge is an edge of the triangles beside it, run the
// other way: the surface is closed.
void ExpectNoTJunction(const TLiveMesh& mesh) {
    using TPointKey = std::array<long, 3>;
    std::vector<std::array<TPointKey, 3>> triangles;
    for (const TLiveMesh::TChunk& chunk : mesh.Chunks())
        for (std::size_t i = 0; i + 9 <= chunk.Vertices.size(); i += 9) {
            std::array<TPointKey, 3> t{};
            for (int k = 0; k < 9; ++k)
                t[k / 3][k % 3] = std::lround(1000.0 * (chunk.Vertices[i + k] - mesh.Low()[k % 3]));
            triangles.push_back(t);
        }
    // The corners on each line along an axis, by the line's other two coordinates.
    std::array<std::map<std::array<long, 2>, std::vector<long>>, 3> lines;
    for (const auto& t : triangles)
        for (const TPointKey& p : t)
            for (int axis = 0; axis < 3; ++axis)
                lines[axis][{p[(axis + 1) % 3], p[(axis + 2) % 3]}].push_back(p[axis]);
    for (auto& byLine : lines)
        for (auto& [line, along] : byLine)
            std::sort(along.begin(), along.end());
    std::map<std::pair<TPointKey, TPointKey>, int> balance;
    std::size_t inside = 0;
    for (const auto& t : triangles)
        for (int k = 0; k < 3; ++k) {
            const TPointKey& a = t[k];
            const TPointKey& b = t[(k + 1) % 3];
            a < b ? ++balance[{a, b}] : --balance[{b, a}];
            for (int axis = 0; axis < 3; ++axis) {
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                if (a[u] != b[u] || a[v] != b[v])
                    continue;
                // The first corner on the edge's line past its lower end lies beyond its other.
                const auto line = lines[axis].find({a[u], a[v]});
                const auto first = std::upper_bound(line->second.begin(), line->second.end(),
                                                    std::min(a[axis], b[axis]));
                inside +=
                    first != line->second.end() && *first < std::max(a[axis], b[axis]) ? 1 : 0;
            }
        }
    EXPECT_EQ(inside, 0U) << "triangle edges with another triangle's corner inside them";
    std::size_t open = 0;
    for (const auto& [edge, count] : balance)
        open += count != 0 ? 1 : 0;
    EXPECT_EQ(open, 0U) << "edges without their other side, of " << balance.size();
}

struct TLattice {
    TLatticeKind Kind;
    std::int32_t Cols, Rows, Layers;
};

// A crystal that grows (and here and there melts back) across the chunks' borders, frame by
// frame: the mesh kept up to date equals the mesh made afresh from the same cells, and covers
// the runner's mesh's faces.
TEST(LiveMesh, UpdatedChunksGiveTheSurfaceMadeAfresh) {
    for (const TLattice lattice :
         {TLattice{TLatticeKind::Hex, 37, 34, 19}, TLattice{TLatticeKind::Square, 33, 18, 17}}) {
        const std::size_t plane = static_cast<std::size_t>(lattice.Cols) * lattice.Rows;
        std::vector<std::uint8_t> cells(plane * lattice.Layers, 0);
        const auto at = [&](std::int32_t x, std::int32_t y, std::int32_t z) -> std::uint8_t& {
            return cells[plane * z + static_cast<std::size_t>(y) * lattice.Cols + x];
        };
        const TMeshCells view{lattice.Kind, lattice.Cols, lattice.Rows, lattice.Layers, cells};
        at(lattice.Cols / 2, lattice.Rows / 2, lattice.Layers / 2) = 1;
        TLiveMesh live;
        live.Update(view, true);
        std::mt19937 random(7);
        for (int frame = 0; frame < 25; ++frame) {
            // A few cells beside the crystal join it, one in ten leaves it.
            for (int change = 0; change < 40; ++change) {
                const auto x = static_cast<std::int32_t>(random() % lattice.Cols);
                const auto y = static_cast<std::int32_t>(random() % lattice.Rows);
                const auto z = static_cast<std::int32_t>(random() % lattice.Layers);
                at(x, y, z) = random() % 10 != 0 ? 1 : 0;
            }
            live.Update(view);
            TLiveMesh fresh;
            fresh.Update(view, true);
            ASSERT_EQ(SortedTriangles(live), SortedTriangles(fresh)) << "frame " << frame;
            if (frame % 8 == 0 || frame == 24) {
                ExpectCoversTheUnitFaces(live, view);
                ExpectNoTJunction(live);
            }
        }
    }
}

// A thick disc across the chunks' borders, pierced here and there: its merged faces still cover
// each unit face, and the broad caps and sides take far fewer triangles than the runner's mesh.
TEST(LiveMesh, MergedFacesCoverADenseCrystal) {
    for (const TLattice lattice :
         {TLattice{TLatticeKind::Hex, 41, 39, 21}, TLattice{TLatticeKind::Square, 35, 37, 20}}) {
        const std::size_t plane = static_cast<std::size_t>(lattice.Cols) * lattice.Rows;
        std::vector<std::uint8_t> cells(plane * lattice.Layers, 0);
        std::mt19937 random(11);
        for (std::int32_t z = 3; z < 19; ++z)
            for (std::int32_t y = 0; y < lattice.Rows; ++y)
                for (std::int32_t x = 0; x < lattice.Cols; ++x) {
                    const double dx = x - lattice.Cols / 2.0, dy = y - lattice.Rows / 2.0;
                    cells[plane * z + static_cast<std::size_t>(y) * lattice.Cols + x] =
                        dx * dx + dy * dy < 17.0 * 17.0 && random() % 150 != 0 ? 1 : 0;
                }
        const TMeshCells view{lattice.Kind, lattice.Cols, lattice.Rows, lattice.Layers, cells};
        TLiveMesh live;
        live.Update(view, true);
        ExpectCoversTheUnitFaces(live, view);
        ExpectNoTJunction(live);
        const TCrystalMesh runner =
            CrystalMesh(lattice.Kind, lattice.Cols, lattice.Rows, lattice.Layers, cells);
        EXPECT_LT(live.Triangles() * 3, runner.Triangles.size());
    }
}

TEST(LiveMesh, OnlyTheChunksAboutAChangedCellAreMeshedAgain) {
    const TLattice lattice{TLatticeKind::Hex, 64, 64, 48};
    const std::size_t plane = static_cast<std::size_t>(lattice.Cols) * lattice.Rows;
    std::vector<std::uint8_t> cells(plane * lattice.Layers, 0);
    const TMeshCells view{lattice.Kind, lattice.Cols, lattice.Rows, lattice.Layers, cells};
    cells[plane * 24 + 32 * std::size_t{64} + 32] = 1;
    TLiveMesh live;
    const std::size_t all = live.Update(view, true);
    EXPECT_EQ(all, live.Chunks().size());
    EXPECT_EQ(live.Update(view), 0U);
    const std::vector<TTriangle> before = SortedTriangles(live);
    // A cell inside a chunk, then one on a corner of eight chunks.
    cells[plane * 24 + 33 * std::size_t{64} + 36] = 1;
    EXPECT_EQ(live.Update(view), 1U);
    cells[plane * 31 + 31 * std::size_t{64} + 31] = 1;
    EXPECT_EQ(live.Update(view), 8U);
    TLiveMesh same;
    std::vector<std::uint8_t> first(cells.size(), 0);
    first[plane * 24 + 32 * std::size_t{64} + 32] = 1;
    same.Update({lattice.Kind, lattice.Cols, lattice.Rows, lattice.Layers, first}, true);
    EXPECT_EQ(SortedTriangles(same), before);
    same.Update(view);
    EXPECT_EQ(SortedTriangles(same), SortedTriangles(live));
    EXPECT_GT(SortedTriangles(live).size(), before.size());
}

} // namespace
