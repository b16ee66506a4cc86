/*
 * Feeds the growth curve to the chart: a restart empties it and puts back the start point, then
 * each segment begins at the count where the last one ended, carried in the caller's
 * lastDevelopedCount.
 */
#include "GrowthChart.h"

#include "LineChart.h"

void RestartGrowthChart(TLineChart& chart, const AxisEndReader& readAxisEnd) {
    chart.ClearElements();
    chart.AppendMoveTo(0, 0);
    chart.Scale1X().RangeHigh(readAxisEnd());
}

void ShowGrowthChartRanges(TLineChart& chart, const AxisEndReader& readAxisEnd) {
    chart.Scale1X().RangeLow(0);
    chart.Scale1X().RangeHigh(readAxisEnd());
    chart.Scale1Y().RangeLow(0);
    chart.Scale1Y().RangeHigh(GrowthChartTop);
    chart.ShowElements();
}

void PlotGrowthSegment(TLineChart& chart, std::int32_t stepCount, std::int32_t& lastDevelopedCount,
                       std::int32_t developedCount) {
    if (stepCount >= 1000) {
        return;
    }
    // SelectLayer repaints even when the layer stays the same, which is how segments appended by
    // earlier ticks get shown.
    chart.SelectLayer(1);
    chart.DataColor(QColor(255, 0, 0));
    if (stepCount > LastPlottedStep || chart.Elements().size() >= TLineChart::MaxElements) {
        return;
    }
    chart.AppendLine(static_cast<double>(stepCount) - 1, lastDevelopedCount, stepCount,
                     developedCount);
    lastDevelopedCount = developedCount;
}
