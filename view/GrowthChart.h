#pragma once

#include <cstdint>
#include <functional>

class TLineChart;

// The growth chart's part of start-up, reset and tick, for the window to call.

// The count at the top of the y axis.
inline constexpr std::int32_t GrowthChartTop = 600;

// The chart holds the start point and the segments of steps 0 to 998: the segment of step 999 and
// later ones are never appended, so the chart's capacity error never comes.
inline constexpr std::int32_t LastPlottedStep = 998;

// Reads the end of the x axis from its field when called; may throw the conversion error.
using AxisEndReader = std::function<std::int32_t()>;

// After a reset has drawn every cell: empties the chart, adds the start point (0, 0) and sets the
// end of the x axis, which repaints. A failing read leaves the start point and the old x range,
// and nothing is repainted.
void RestartGrowthChart(TLineChart& chart, const AxisEndReader& readAxisEnd);

// At the end of start-up: x from 0 to the field's value, y from 0 to GrowthChartTop, then shows.
void ShowGrowthChartRanges(TLineChart& chart, const AxisEndReader& readAxisEnd);

// One tick's segment, from (stepCount - 1, lastDevelopedCount) to (stepCount, developedCount) in
// red, drawn from the next repaint on; lastDevelopedCount becomes developedCount. The repaint of
// the segments so far comes first. From stepCount 1000 on nothing happens; at 999, or when the
// chart is full, the chart repaints but nothing is appended and lastDevelopedCount stays.
void PlotGrowthSegment(TLineChart& chart, std::int32_t stepCount, std::int32_t& lastDevelopedCount,
                       std::int32_t developedCount);
