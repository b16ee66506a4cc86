#include "LiveMeshFaces.h"

#include <algorithm>

namespace LiveMeshFaces {

namespace {

using TFlatCorners = std::array<std::array<std::int64_t, 2>, 4>;

// A cap's polygon, counter-clockwise seen from above, turned round for a cap facing down.
void AddCap(std::vector<TFace>& faces, TFlatCorners corners, std::int64_t z, bool up) {
    if (!up)
        std::reverse(corners.begin(), corners.end());
    std::array<TMeshCorner, 4> c{};
    for (std::size_t k = 0; k < 4; ++k)
        c[k] = {corners[k][0], corners[k][1], z};
    AddFace(faces, c);
}

// Whether c lies on the line through a and b.
bool Collinear(const TMeshCorner& a, const TMeshCorner& b, const TMeshCorner& c) {
    const std::int64_t u[3] = {b.X - a.X, b.Y - a.Y, b.Z - a.Z};
    const std::int64_t v[3] = {c.X - a.X, c.Y - a.Y, c.Z - a.Z};
    return u[1] * v[2] == u[2] * v[1] && u[2] * v[0] == u[0] * v[2] && u[0] * v[1] == u[1] * v[0];
}

} // namespace

void AddFace(std::vector<TFace>& faces, std::span<const TMeshCorner> corners) {
    TFace face;
    for (const TMeshCorner& c : corners)
        if (face.Count == 0 || !(face.Corners[face.Count - 1] == c))
            face.Corners[face.Count++] = c;
    if (face.Count > 1 && face.Corners[face.Count - 1] == face.Corners[0])
        --face.Count;
    if (face.Count >= 3)
        faces.push_back(face);
}

void HexCaps(const std::uint8_t* plane, std::int32_t x0, std::int32_t y0, std::int32_t w,
             std::int32_t h, std::int64_t z, bool up, std::vector<TFace>& faces) {
    for (std::int32_t r = 0; r < h; ++r) {
        const std::int64_t y = y0 + r, odd = y & 1, middle = -3 * y;
        for (std::int32_t i = 0; i < w;) {
            if (plane[r * w + i] == 0) {
                ++i;
                continue;
            }
            std::int32_t j = i;
            while (j + 1 < w && plane[r * w + j + 1] != 0)
                ++j;
            const std::int64_t left = 2 * std::int64_t{x0 + i} + odd - 1;
            const std::int64_t right = 2 * std::int64_t{x0 + j} + odd + 1;
            AddCap(faces,
                   {{{left, middle - 1},
                     {right, middle - 1},
                     {right, middle + 1},
                     {left, middle + 1}}},
                   z, up);
            i = j + 1;
        }
    }
    // Between rows y (above) and y + 1: the lower row's points up, the upper row's down, each
    // by the x of its point, in half cells from first.
    const std::int64_t first = 2 * std::int64_t{x0} - 1;
    std::vector<std::int8_t> band(static_cast<std::size_t>(2 * w + 3));
    for (std::int32_t r = -1; r < h; ++r) {
        std::fill(band.begin(), band.end(), 0);
        const std::int64_t y = y0 + r, low = -3 * y - 2;
        for (const std::int32_t row : {r, r + 1})
            if (row >= 0 && row < h)
                for (std::int32_t i = 0; i < w; ++i)
                    if (plane[row * w + i] != 0)
                        band[static_cast<std::size_t>(2 * std::int64_t{x0 + i} + ((y0 + row) & 1) -
                                                      first)] = row == r ? -1 : 1;
        for (std::size_t i = 0; i < band.size();) {
            if (band[i] == 0) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j + 1 < band.size() && band[j + 1] != 0)
                ++j;
            const std::int64_t p0 = first + static_cast<std::int64_t>(i);
            const std::int64_t p1 = first + static_cast<std::int64_t>(j);
            const bool upFirst = band[i] > 0, upLast = band[j] > 0;
            AddCap(faces,
                   {{{upFirst ? p0 - 1 : p0, low},
                     {upLast ? p1 + 1 : p1, low},
                     {upLast ? p1 : p1 + 1, low + 1},
                     {upFirst ? p0 : p0 - 1, low + 1}}},
                   z, up);
            i = j + 1;
        }
    }
}

void SquareCaps(const std::uint8_t* plane, std::int32_t x0, std::int32_t y0, std::int32_t w,
                std::int32_t h, std::int64_t z, bool up, std::vector<TFace>& faces) {
    std::vector<std::uint8_t> left(plane, plane + static_cast<std::size_t>(w) * h);
    for (std::int32_t r = 0; r < h; ++r)
        for (std::int32_t i = 0; i < w; ++i) {
            if (left[r * w + i] == 0)
                continue;
            std::int32_t j = i + 1;
            while (j < w && left[r * w + j] != 0)
                ++j;
            std::int32_t s = r + 1;
            while (s < h && std::all_of(left.begin() + std::ptrdiff_t{s} * w + i,
                                        left.begin() + std::ptrdiff_t{s} * w + j,
                                        [](std::uint8_t c) { return c != 0; }))
                ++s;
            for (std::int32_t t = r; t < s; ++t)
                std::fill(left.begin() + std::ptrdiff_t{t} * w + i,
                          left.begin() + std::ptrdiff_t{t} * w + j, 0);
            const std::int64_t xl = x0 + i, xr = x0 + j, top = -std::int64_t{y0 + r};
            const std::int64_t bottom = -std::int64_t{y0 + s};
            AddCap(faces, {{{xl, bottom}, {xr, bottom}, {xr, top}, {xl, top}}}, z, up);
        }
}

bool TChunkBorder::OnLine(std::int64_t x, std::int64_t y) const {
    return std::find(X.begin(), X.end(), x) != X.end() ||
           std::find(Y.begin(), Y.end(), y) != Y.end();
}

bool TChunkBorder::OnPlane(std::int64_t z) const {
    return std::find(Z.begin(), Z.end(), z) != Z.end();
}

TChunkBorder BorderOf(TLatticeKind lattice, std::array<std::int32_t, 3> low,
                      std::array<std::int32_t, 3> high, std::array<std::int32_t, 3> size) {
    // The corners a cell of the chunk shares with a cell beyond a border: hex cells (odd rows
    // half a cell right) reach two half cells across a column's border and two thirds of the
    // rows' spacing across a row's; square cells meet on one line.
    const bool hex = lattice == TLatticeKind::Hex;
    TChunkBorder border;
    const auto add = [hex](std::vector<std::int64_t>& lines, std::int64_t a, std::int64_t b) {
        lines.push_back(a);
        if (hex)
            lines.push_back(b);
    };
    if (low[0] > 0)
        add(border.X, hex ? 2 * std::int64_t{low[0]} - 1 : low[0], 2 * std::int64_t{low[0]});
    if (high[0] < size[0])
        add(border.X, hex ? 2 * std::int64_t{high[0]} - 1 : high[0], 2 * std::int64_t{high[0]});
    if (low[1] > 0)
        add(border.Y, hex ? -3 * std::int64_t{low[1]} + 1 : -std::int64_t{low[1]},
            -3 * std::int64_t{low[1]} + 2);
    if (high[1] < size[1])
        add(border.Y, hex ? -3 * std::int64_t{high[1]} + 1 : -std::int64_t{high[1]},
            -3 * std::int64_t{high[1]} + 2);
    if (low[2] > 0)
        border.Z.push_back(low[2]);
    if (high[2] < size[2])
        border.Z.push_back(high[2]);
    return border;
}

bool TTriangulator::Marked(const TMeshCorner& c) const {
    const std::int64_t x = c.X - low_[0], y = c.Y - low_[1], z = c.Z - low_[2];
    if (x < 0 || y < 0 || z < 0 || x >= size_[0] || y >= size_[1] || z >= size_[2])
        return false;
    return marks_[static_cast<std::size_t>((z * size_[1] + y) * size_[0] + x)] != 0;
}

void TTriangulator::Triangulate(const std::vector<TFace>& faces, const TChunkBorder& border,
                                std::vector<std::array<double, 3>>& corners) {
    corners.clear();
    if (faces.empty())
        return;
    // Every corner of the chunk's faces, on a grid about them.
    std::array<std::int64_t, 3> high{};
    low_ = high = {faces[0].Corners[0].X, faces[0].Corners[0].Y, faces[0].Corners[0].Z};
    for (const TFace& face : faces)
        for (std::size_t k = 0; k < face.Count; ++k) {
            const std::int64_t at[3] = {face.Corners[k].X, face.Corners[k].Y, face.Corners[k].Z};
            for (int a = 0; a < 3; ++a)
                low_[a] = std::min(low_[a], at[a]), high[a] = std::max(high[a], at[a]);
        }
    for (int a = 0; a < 3; ++a)
        size_[a] = high[a] - low_[a] + 1;
    marks_.assign(static_cast<std::size_t>(size_[0] * size_[1] * size_[2]), 0);
    for (const TFace& face : faces)
        for (std::size_t k = 0; k < face.Count; ++k) {
            const TMeshCorner& c = face.Corners[k];
            marks_[static_cast<std::size_t>(
                ((c.Z - low_[2]) * size_[1] + c.Y - low_[1]) * size_[0] + c.X - low_[0])] = 1;
        }

    for (const TFace& face : faces) {
        // The outline with the corners its edges pass; split_[k]: whether edge k got any.
        outline_.clear();
        split_.assign(face.Count, 0);
        for (std::size_t k = 0; k < face.Count; ++k) {
            const TMeshCorner& a = face.Corners[k];
            const TMeshCorner& b = face.Corners[(k + 1) % face.Count];
            outline_.push_back(a);
            const std::array<std::int64_t, 3> d = {b.X - a.X, b.Y - a.Y, b.Z - a.Z};
            const int moving = (d[0] != 0 ? 1 : 0) + (d[1] != 0 ? 1 : 0) + (d[2] != 0 ? 1 : 0);
            // Only an edge along an axis, longer than one unit, passes the corners of others.
            const int axis = d[0] != 0 ? 0 : d[1] != 0 ? 1 : 2;
            if (moving != 1 || std::abs(d[axis]) < 2)
                continue;
            const std::int64_t step = d[axis] > 0 ? 1 : -1;
            TMeshCorner p = a;
            std::int64_t& along = axis == 0 ? p.X : axis == 1 ? p.Y : p.Z;
            for (along += step; !(p == b); along += step)
                if (Marked(p) || border.OnLine(p.X, p.Y) || (axis != 2 && border.OnPlane(p.Z))) {
                    outline_.push_back(p);
                    split_[k] = 1;
                }
        }
        const auto corner = [&](const TMeshCorner& c) {
            corners.push_back(
                {static_cast<double>(c.X), static_cast<double>(c.Y), static_cast<double>(c.Z)});
        };
        // A fan from a corner whose two edges kept their ends alone.
        std::size_t apex = face.Count;
        for (std::size_t k = 0; k < face.Count && apex == face.Count; ++k)
            if (split_[k] == 0 && split_[(k + face.Count - 1) % face.Count] == 0)
                apex = k;
        const std::size_t n = outline_.size();
        if (apex < face.Count) {
            const auto at = static_cast<std::size_t>(
                std::find(outline_.begin(), outline_.end(), face.Corners[apex]) - outline_.begin());
            for (std::size_t i = 1; i + 1 < n; ++i) {
                corner(outline_[at]);
                corner(outline_[(at + i) % n]);
                corner(outline_[(at + i + 1) % n]);
            }
            continue;
        }
        // Else ears cut off one at a time, each at a corner off the line of its neighbours and
        // leaving a face with an area: no triangle is flat, and each piece of a split edge is a
        // triangle's edge.
        ring_.assign(outline_.begin(), outline_.end());
        while (ring_.size() > 3) {
            const std::size_t m = ring_.size();
            std::size_t ear = m;
            for (std::size_t k = 0; k < m && ear == m; ++k) {
                const TMeshCorner& a = ring_[(k + m - 1) % m];
                const TMeshCorner& c = ring_[(k + 1) % m];
                if (Collinear(a, ring_[k], c))
                    continue;
                for (std::size_t j = 0; j < m && ear == m; ++j)
                    if (j != k && !Collinear(a, c, ring_[j]))
                        ear = k;
            }
            if (ear == m)
                break;
            corner(ring_[(ear + m - 1) % m]);
            corner(ring_[ear]);
            corner(ring_[(ear + 1) % m]);
            ring_.erase(ring_.begin() + static_cast<std::ptrdiff_t>(ear));
        }
        if (ring_.size() == 3 && !Collinear(ring_[0], ring_[1], ring_[2])) {
            for (const TMeshCorner& c : ring_)
                corner(c);
        }
    }
}

} // namespace LiveMeshFaces
