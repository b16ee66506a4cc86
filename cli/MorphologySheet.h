#pragma once

#include "SweepPlan.h"

#include <QImage>
#include <QSize>

#include <vector>

// The final pictures of a sweep side by side: one row per beta, one column per alpha, each
// picture captioned with its two values under a title line. Pictures are scaled to one tile size
// so that a sheet stays a few thousand pixels across; tiny lattices are enlarged by a whole factor
// so their blocks stay sharp. Drawing text needs a QGuiApplication.
class TMorphologySheet {
public:
    explicit TMorphologySheet(const TSweepPlan& plan);

    // False when the sweep has too many rows or columns for a sheet anyone could open.
    bool Fits() const { return fits_; }
    QSize TileSize() const { return tile_; }
    QSize SheetSize() const { return sheet_; }

    // A run's picture at tile size, in 8-bit grey.
    QImage Tile(const QImage& picture) const;
    // tiles holds one tile per run in run order; a null tile is drawn as "no picture".
    QImage Render(const std::vector<QImage>& tiles) const;

    static constexpr int MaxSide = 32767;

private:
    const TSweepPlan& plan_;
    QSize tile_;
    QSize sheet_;
    int captionPixels_ = 12;
    bool fits_ = false;
};
