#pragma once

#include <QColor>
#include <Qt>

#include <cstdint>

// One stored drawing element of the chart, with the drawing state it was appended with.
struct TChartElement {
    enum class TKind { MoveTo, Line };

    TKind Kind = TKind::MoveTo;
    double X1 = 0;
    double Y1 = 0;
    // A move-to keeps its point in X1, Y1; X2 and Y2 repeat it.
    double X2 = 0;
    double Y2 = 0;
    QColor Color;
    Qt::PenStyle PenStyle = Qt::SolidLine;
    std::int32_t LineWidth = 1;
    std::int32_t Layer = 1;

    bool operator==(const TChartElement&) const = default;
};
