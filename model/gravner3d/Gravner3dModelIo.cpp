#include "Gravner3dModel.h"

#include "RealBits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

bool SameValue(double value, double expected) {
    return SameBits(value, expected);
}

std::string CellText(const TCell3d& c) {
    return "(" + std::to_string(c.Q) + ", " + std::to_string(c.R) + ", " + std::to_string(c.Z) +
           ")";
}

// The grey of n cells along a ray when the view's most is most.
std::uint8_t Grey(std::int64_t n, std::int64_t most) {
    return n == 0 ? 0 : static_cast<std::uint8_t>(1 + (254 * n + most / 2) / most);
}

constexpr std::int32_t BlockWidth = 8;
constexpr std::int32_t BlockHeight = 7;
constexpr std::int32_t LayerHeight = 8;
constexpr std::int32_t Gap = 8;

} // namespace

void TGravner3dModel::WriteFields(std::uint8_t* a, double* b, double* c, double* d) const {
    const double* vapour = d_[current_].data();
    // Each place's column in the wedge, found once for all layers (its search costs more than the
    // copies); none outside the plane's domain.
    constexpr std::int64_t none = -1;
    std::vector<std::int64_t> columns(static_cast<std::size_t>(Rows()) * Cols(), none);
    for (std::size_t at = 0; at < columns.size(); ++at) {
        const TCell3d cell = domain_.CellAt(static_cast<std::int32_t>(at % Cols()),
                                            static_cast<std::int32_t>(at / Cols()), 0);
        if (domain_.InDomain({cell.Q, cell.R, 0}))
            columns[at] = ColumnOf(cell.Q, cell.R);
    }
    std::size_t i = 0;
    for (std::int32_t layer = 0; layer < Layers(); ++layer)
        for (std::size_t at = 0; at < columns.size(); ++at, ++i) {
            const TCell3d cell = domain_.CellAt(static_cast<std::int32_t>(at % Cols()),
                                                static_cast<std::int32_t>(at / Cols()), layer);
            WriteCell(i,
                      columns[at] == none || !domain_.InDomain(cell)
                          ? Reservoir
                          : static_cast<std::size_t>(columns[at]) * Stride() +
                                static_cast<std::size_t>(std::abs(cell.Z)),
                      vapour, a, b, c, d);
        }
}

void TGravner3dModel::WriteCell(std::size_t i, std::size_t id, const double* vapour,
                                std::uint8_t* a, double* b, double* c, double* d) const {
    const bool reservoir = id == Reservoir;
    if (a != nullptr)
        a[i] = reservoir ? 0 : a_[id];
    if (b != nullptr)
        b[i] = reservoir ? 0 : b_[id];
    if (c != nullptr)
        c[i] = reservoir ? 0 : c_[id];
    if (d != nullptr)
        d[i] = reservoir ? p_.Rho : vapour[id];
}

void TGravner3dModel::Load(std::span<const std::uint8_t> a, std::span<const double> b,
                           std::span<const double> c, std::span<const double> d,
                           std::uint64_t ticks) {
    const std::size_t cells = Cells();
    const struct {
        const char* Name;
        std::size_t Size;
    } sizes[] = {{"a", a.size()}, {"b", b.size()}, {"c", c.size()}, {"d", d.size()}};
    for (const auto& s : sizes)
        if (s.Size != cells)
            throw std::invalid_argument("field " + std::string(s.Name) + " has " +
                                        std::to_string(s.Size) + " cells, not " +
                                        std::to_string(cells));
    const std::span<const double> masses[] = {b, c, d};
    const char* const massNames[] = {"b", "c", "d"};
    std::size_t i = 0;
    for (std::int32_t layer = 0; layer < Layers(); ++layer)
        for (std::int32_t y = 0; y < Rows(); ++y)
            for (std::int32_t x = 0; x < Cols(); ++x, ++i) {
                const TCell3d cell = domain_.CellAt(x, y, layer);
                const std::string where = " at cell " + CellText(cell);
                if (a[i] > 1)
                    throw std::invalid_argument("field a holds " + std::to_string(a[i]) + where +
                                                ", neither 0 nor 1");
                for (int k = 0; k < 3; ++k)
                    if (!(masses[k][i] >= 0 && std::isfinite(masses[k][i])))
                        throw std::invalid_argument("field " + std::string(massNames[k]) +
                                                    " holds " + Gravner3dNumberText(masses[k][i]) +
                                                    where + ", not a finite number of at least 0");
                if (!domain_.InDomain(cell)) {
                    const bool reservoir = a[i] == 0 && SameValue(b[i], 0) && SameValue(c[i], 0) &&
                                           SameValue(d[i], p_.Rho);
                    if (!reservoir)
                        throw std::invalid_argument(
                            "the fields" + where +
                            " lie outside the domain and are not the reservoir (a = b = c = 0, "
                            "d = rho)");
                    continue;
                }
                const auto image = static_cast<std::size_t>(domain_.IndexOf(Canonical(cell)));
                if (a[i] != a[image])
                    throw std::invalid_argument("field a lacks the 24-fold symmetry" + where);
                for (int k = 0; k < 3; ++k)
                    if (!SameValue(masses[k][i], masses[k][image]))
                        throw std::invalid_argument("field " + std::string(massNames[k]) +
                                                    " lacks the 24-fold symmetry" + where);
            }
    std::fill(a_.begin(), a_.end(), 0);
    std::fill(columnAttached_.begin(), columnAttached_.end(), 0);
    std::fill(nearTop_.begin(), nearTop_.end(), -1);
    attachedCount_ = 0;
    reachedEnd_ = false;
    maxSteps_ = 0;
    maxZ_ = 0;
    double* vapour = d_[current_].data();
    for (std::size_t col = 0; col < ColumnCount(); ++col)
        for (std::int32_t z = 0; z < p_.Height; ++z) {
            const std::size_t id = col * Stride() + static_cast<std::size_t>(z);
            const auto from =
                static_cast<std::size_t>(domain_.IndexOf({columns_[col].Q, columns_[col].R, z}));
            a_[id] = a[from];
            b_[id] = b[from];
            c_[id] = c[from];
            vapour[id] = d[from];
            if (a_[id] != 0)
                NoteAttached(id);
        }
    ticks_ = ticks;
    ++loads_;
    RebuildFromFlags();
}

void TGravner3dModel::UpdateFlags(std::uint8_t* a, TFlagsSeen& seen) const {
    const std::size_t n = ColumnCount();
    if (seen.Loads != loads_ || seen.Counts.size() != n) {
        WriteFields(a, nullptr, nullptr, nullptr);
        seen.Loads = loads_;
        seen.Counts.assign(columnAttached_.begin(),
                           columnAttached_.begin() + static_cast<std::ptrdiff_t>(n));
        return;
    }
    const std::int32_t height = Height();
    for (std::size_t col = 0; col < n; ++col) {
        if (seen.Counts[col] == columnAttached_[col])
            continue;
        seen.Counts[col] = columnAttached_[col];
        // The column's twelve images in the plane: the cube coordinates (q, r, -q - r) in any
        // order, with or without every sign changed; each layer z also at -z.
        const std::int64_t cube[3] = {columns_[col].Q, columns_[col].R,
                                      -columns_[col].Q - columns_[col].R};
        static constexpr int orders[6][2] = {{0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}};
        for (const auto& order : orders)
            for (const std::int64_t sign : {1, -1})
                for (std::int32_t z = 0; z < height; ++z) {
                    const std::uint8_t flag = a_[col * Stride() + static_cast<std::size_t>(z)];
                    for (const std::int64_t way : {1, -1}) {
                        const std::int64_t at = domain_.IndexOf(
                            {sign * cube[order[0]], sign * cube[order[1]], way * z});
                        if (at >= 0)
                            a[at] = flag;
                    }
                }
    }
}

void TGravner3dModel::WriteRows(std::int64_t first, std::int64_t count, std::uint8_t* a, double* b,
                                double* c, double* d) const {
    const double* vapour = d_[current_].data();
    std::size_t i = 0;
    for (std::int64_t row = first; row < first + count; ++row) {
        const auto layer = static_cast<std::int32_t>(row / Rows());
        const auto y = static_cast<std::int32_t>(row % Rows());
        for (std::int32_t x = 0; x < Cols(); ++x, ++i) {
            const TCell3d cell = domain_.CellAt(x, y, layer);
            WriteCell(i,
                      !domain_.InDomain(cell)
                          ? Reservoir
                          : static_cast<std::size_t>(ColumnOf(cell.Q, cell.R)) * Stride() +
                                static_cast<std::size_t>(std::abs(cell.Z)),
                      vapour, a, b, c, d);
        }
    }
}

void TGravner3dModel::WriteCut(bool horizontal, std::int32_t at, double* b, double* d) const {
    const double* vapour = d_[current_].data();
    const std::int32_t high = horizontal ? Rows() : Layers();
    std::size_t i = 0;
    for (std::int32_t k = 0; k < high; ++k)
        for (std::int32_t x = 0; x < Cols(); ++x, ++i) {
            const TCell3d cell = horizontal ? domain_.CellAt(x, k, at) : domain_.CellAt(x, at, k);
            if (!domain_.InDomain(cell)) {
                b[i] = 0, d[i] = p_.Rho;
                continue;
            }
            const std::size_t id = static_cast<std::size_t>(ColumnOf(cell.Q, cell.R)) * Stride() +
                                   static_cast<std::size_t>(std::abs(cell.Z));
            b[i] = b_[id], d[i] = vapour[id];
        }
}

std::pair<std::int64_t, std::int64_t>
TGravner3dModel::ViewsSides(std::int32_t cols, std::int32_t rows, std::int32_t layers) {
    return {2 * (std::int64_t{BlockWidth} * cols + BlockWidth / 2) + Gap,
            std::max(std::int64_t{BlockHeight} * rows, std::int64_t{LayerHeight} * layers)};
}

std::int32_t TGravner3dModel::ViewsWidth() const {
    return static_cast<std::int32_t>(ViewsSides(Cols(), Rows(), Layers()).first);
}

std::int32_t TGravner3dModel::ViewsHeight() const {
    return static_cast<std::int32_t>(ViewsSides(Cols(), Rows(), Layers()).second);
}

void TGravner3dModel::PaintViews(std::uint8_t* pixels, std::ptrdiff_t bytesPerLine) const {
    const std::int32_t viewWidth = BlockWidth * Cols() + BlockWidth / 2;
    const std::int32_t bins = 2 * Cols() + 1; // half cells across the plane
    // Cells along each ray: per plane cell (x, y) for the top view, per (layer, half cell) for the
    // side view.
    std::vector<std::int64_t> top(static_cast<std::size_t>(Cols()) * Rows(), 0);
    std::vector<std::int64_t> side(static_cast<std::size_t>(Layers()) * bins, 0);
    for (std::int32_t y = 0; y < Rows(); ++y)
        for (std::int32_t x = 0; x < Cols(); ++x) {
            const TCell3d cell = domain_.CellAt(x, y, 0);
            if (!domain_.InDomain(cell))
                continue;
            const std::size_t col = static_cast<std::size_t>(ColumnOf(cell.Q, cell.R)) * Stride();
            const std::int32_t bin = 2 * x + (y & 1);
            for (std::int32_t layer = 0; layer < Layers(); ++layer) {
                if (a_[col + static_cast<std::size_t>(std::abs(layer - (p_.Height - 1)))] == 0)
                    continue;
                ++top[static_cast<std::size_t>(y) * Cols() + x];
                ++side[static_cast<std::size_t>(layer) * bins + bin];
                ++side[static_cast<std::size_t>(layer) * bins + bin + 1];
            }
        }
    const std::int64_t topMost =
        std::max<std::int64_t>(1, *std::max_element(top.begin(), top.end()));
    const std::int64_t sideMost =
        std::max<std::int64_t>(1, *std::max_element(side.begin(), side.end()));
    const std::int32_t width = ViewsWidth();
    const std::int32_t height = ViewsHeight();
    for (std::int32_t line = 0; line < height; ++line)
        std::memset(pixels + line * bytesPerLine, 0, static_cast<std::size_t>(width));
    for (std::int32_t y = 0; y < Rows(); ++y)
        for (std::int32_t x = 0; x < Cols(); ++x) {
            const std::uint8_t grey = Grey(top[static_cast<std::size_t>(y) * Cols() + x], topMost);
            const std::int32_t left = BlockWidth * x + ((y & 1) != 0 ? BlockWidth / 2 : 0);
            for (std::int32_t py = 0; py < BlockHeight; ++py)
                std::memset(pixels + (BlockHeight * y + py) * bytesPerLine + left, grey,
                            BlockWidth);
        }
    const std::int32_t sideLeft = viewWidth + Gap;
    const std::int32_t sideTop = (height - LayerHeight * Layers()) / 2;
    for (std::int32_t layer = 0; layer < Layers(); ++layer)
        for (std::int32_t bin = 0; bin < bins; ++bin) {
            const std::uint8_t grey =
                Grey(side[static_cast<std::size_t>(layer) * bins + bin], sideMost);
            const std::int32_t row = sideTop + LayerHeight * (Layers() - 1 - layer);
            for (std::int32_t py = 0; py < LayerHeight; ++py)
                std::memset(pixels + (row + py) * bytesPerLine + sideLeft +
                                static_cast<std::ptrdiff_t>(BlockWidth / 2) * bin,
                            grey, BlockWidth / 2);
        }
}
