/*
 * Checks how the growth curve is built up on the chart, tick by tick, and what a reset does to it.
 * Each test starts from a restarted chart and feeds steps and counts to PlotGrowthSegment, which
 * joins the previous count to the new one. The previous count lives with the caller and is updated
 * through the call. The tests compare the stored elements with the number shown at the last
 * repaint, since the two differ between ticks.
 */
#include "GrowthChart.h"
#include "LineChart.h"
#include "NumberField.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using TKind = TChartElement::TKind;

const QColor Red(255, 0, 0);

// Drawn in the colour the chart has at the time: black at start-up, red after a tick.
TChartElement StartPoint(QColor colour = Qt::black) {
    return {TKind::MoveTo, 0, 0, 0, 0, colour, Qt::SolidLine, 1, 1};
}

TChartElement Segment(double x1, double y1, double x2, double y2) {
    return {TKind::Line, x1, y1, x2, y2, Red, Qt::SolidLine, 1, 1};
}

// The text is converted when the chart calls the reader, not here, so a conversion error arises in
// the middle of RestartGrowthChart. The reader keeps only the pointer; the string literals passed
// in outlive it.
AxisEndReader Field(const char* text) {
    return [text] { return StrToIntField(text); };
}

// The chart as start-up leaves it with the window's default "500".
class GrowthChartTest : public testing::Test {
protected:
    void SetUp() override {
        RestartGrowthChart(chart, Field("500"));
        ShowGrowthChartRanges(chart, Field("500"));
    }

    TLineChart chart;
    std::int32_t lastDevelopedCount = 0;
};

TEST_F(GrowthChartTest, StartUpLeavesTheStartPointAndTheDefaultRanges) {
    EXPECT_EQ(chart.Elements(), std::vector<TChartElement>{StartPoint()});
    EXPECT_EQ(chart.ShownElementCount(), 1u);
    EXPECT_EQ(chart.Scale1X().RangeLow(), 0);
    EXPECT_EQ(chart.Scale1X().RangeHigh(), 500);
    EXPECT_EQ(chart.Scale1Y().RangeLow(), 0);
    EXPECT_EQ(chart.Scale1Y().RangeHigh(), 600);
}

TEST_F(GrowthChartTest, FirstTwoTicksPlotFromMinusOneAndShowAtTheNextTick) {
    PlotGrowthSegment(chart, 0, lastDevelopedCount, 1);
    EXPECT_EQ(lastDevelopedCount, 1);
    // The tick repaints before it appends, so the new segment is stored but not yet shown: two
    // elements, one on the picture.
    EXPECT_EQ(chart.ShownElementCount(), 1u);

    PlotGrowthSegment(chart, 1, lastDevelopedCount, 9);
    EXPECT_EQ(lastDevelopedCount, 9);
    EXPECT_EQ(chart.ShownElementCount(), 2u);

    // A segment runs from step - 1 to step, so step 0 starts at x = -1 with the initial count of
    // 0.
    const std::vector<TChartElement> expected{StartPoint(), Segment(-1, 0, 0, 1),
                                              Segment(0, 1, 1, 9)};
    EXPECT_EQ(chart.Elements(), expected);
}

TEST_F(GrowthChartTest, ResetDuringARunRestartsTheCurveAtMinusOne) {
    for (std::int32_t step = 0; step < 5; ++step) {
        PlotGrowthSegment(chart, step, lastDevelopedCount, 10 * step + 1);
    }
    const int repaints = chart.RepaintCount();

    // The restart is not handed this counter, so the caller has to zero it; otherwise the new
    // curve would start at the old count of 41.
    lastDevelopedCount = 0;
    RestartGrowthChart(chart, Field("300"));
    EXPECT_EQ(chart.Elements(), std::vector<TChartElement>{StartPoint(Red)});
    // The single repaint comes after the start point is appended, which is why one element is
    // shown.
    EXPECT_EQ(chart.RepaintCount(), repaints + 1);
    EXPECT_EQ(chart.ShownElementCount(), 1u);
    EXPECT_EQ(chart.Scale1X().RangeHigh(), 300);
    EXPECT_EQ(chart.Scale1Y().RangeHigh(), 600);

    PlotGrowthSegment(chart, 0, lastDevelopedCount, 1);
    EXPECT_EQ(chart.Elements().back(), Segment(-1, 0, 0, 1));
}

TEST_F(GrowthChartTest, BadAxisEndAtResetKeepsTheStartPointTheOldRangeAndTheOldPicture) {
    for (std::int32_t step = 0; step < 5; ++step) {
        PlotGrowthSegment(chart, step, lastDevelopedCount, 10 * step + 1);
    }
    // Without this repaint the picture would lag one segment behind; with it, the start point and
    // all five segments are shown, 6 in total.
    chart.ShowElements();
    const int repaints = chart.RepaintCount();

    try {
        RestartGrowthChart(chart, Field("5o0"));
        ADD_FAILURE() << "no conversion error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "'5o0' is not a valid integer value");
    }
    // The chart is emptied and given its start point before the axis end is read, while the range
    // and the repaint come after. A failing read therefore leaves one stored element, but the old
    // range and the six shown elements.
    EXPECT_EQ(chart.Elements(), std::vector<TChartElement>{StartPoint(Red)});
    EXPECT_EQ(chart.Scale1X().RangeHigh(), 500);
    EXPECT_EQ(chart.RepaintCount(), repaints);
    EXPECT_EQ(chart.ShownElementCount(), 6u);
}

TEST_F(GrowthChartTest, RunBeyondStepThousandKeepsTheThousandElementsWithoutError) {
    // A run restarted after its stop at 500 and left running.
    for (std::int32_t step = 0; step <= 998; ++step) {
        ASSERT_NO_THROW(PlotGrowthSegment(chart, step, lastDevelopedCount, step + 2));
    }
    // Steps 0 to 998 add 999 segments to the start point, which fills the chart exactly.
    ASSERT_EQ(chart.Elements().size(), TLineChart::MaxElements);
    EXPECT_EQ(chart.Elements().back(), Segment(997, 999, 998, 1000));
    EXPECT_EQ(lastDevelopedCount, 1000);

    // Step 999 still repaints, so the segment of step 998 reaches the picture.
    const int repaints = chart.RepaintCount();
    EXPECT_NO_THROW(PlotGrowthSegment(chart, 999, lastDevelopedCount, 2000));
    EXPECT_EQ(chart.RepaintCount(), repaints + 1);
    EXPECT_EQ(chart.ShownElementCount(), TLineChart::MaxElements);

    for (std::int32_t step = 1000; step < 1200; ++step) {
        EXPECT_NO_THROW(PlotGrowthSegment(chart, step, lastDevelopedCount, 3000));
    }
    // From step 1000 on the call does not even repaint, so the total stays at the one repaint of
    // step 999.
    EXPECT_EQ(chart.RepaintCount(), repaints + 1);
    EXPECT_EQ(chart.Elements().size(), TLineChart::MaxElements);
    EXPECT_EQ(chart.Elements().back(), Segment(997, 999, 998, 1000));
    // The counter moves only together with an appended segment, so neither 2000 nor 3000 gets into
    // it.
    EXPECT_EQ(lastDevelopedCount, 1000);
}

// A failed reset leaves the counter at 0 and the chart full: still no error, nothing added.
TEST_F(GrowthChartTest, FullChartAtAnEarlyStepAppendsNothing) {
    for (std::int32_t step = 0; step <= 998; ++step) {
        PlotGrowthSegment(chart, step, lastDevelopedCount, step + 2);
    }
    lastDevelopedCount = 0;
    const std::vector<TChartElement> full = chart.Elements();

    // Step 0 is well within the step limit, so here it is the full chart itself that has to stop
    // the append.
    EXPECT_NO_THROW(PlotGrowthSegment(chart, 0, lastDevelopedCount, 1));
    EXPECT_EQ(chart.Elements(), full);
    EXPECT_EQ(lastDevelopedCount, 0);
}

} // namespace
