/*
 * Drives a TLineChart through its public calls and checks three things apart: the list of stored
 * elements, the colour and layer that new elements take on, and the picture, which follows the
 * list only at a repaint. Appending and clearing change the list alone, so the tests read
 * RepaintCount and ShownElementCount beside Elements to see when list and picture part and when
 * they meet again. Each test builds its own chart, so no state passes from one to another.
 */
#include "LineChart.h"
#include "ChartError.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using TKind = TChartElement::TKind;

const QColor Red(255, 0, 0);
const QColor Blue(0, 0, 255);

TChartElement Element(TKind kind, double x1, double y1, double x2, double y2, QColor color,
                      std::int32_t layer) {
    // Style and the 1 after it are fixed, because no test here changes them; only kind, points,
    // colour and layer vary.
    return {kind, x1, y1, x2, y2, color, Qt::SolidLine, 1, layer};
}

TEST(LineChartTest, StartsEmptyOnLayerOneInBlackWithRangesZeroToOne) {
    TLineChart chart;
    EXPECT_TRUE(chart.Elements().empty());
    EXPECT_EQ(chart.CurrentLayer(), 1);
    EXPECT_EQ(chart.DataColor(), QColor(Qt::black));
    for (TChartScale* scale :
         {&chart.Scale1X(), &chart.Scale1Y(), &chart.Scale2X(), &chart.Scale2Y()}) {
        EXPECT_EQ(scale->RangeLow(), 0);
        EXPECT_EQ(scale->RangeHigh(), 1);
    }
    EXPECT_EQ(chart.size(), QSize(369, 320));
    EXPECT_EQ(chart.focusPolicy(), Qt::NoFocus);
}

TEST(LineChartTest, EachElementKeepsTheDrawingStateItWasAppendedWith) {
    TLineChart chart;
    // Stored before a colour or layer is chosen, so it must carry the defaults, black and layer 1.
    chart.AppendMoveTo(0, 0);
    chart.DataColor(Red);
    chart.AppendLine(-1, 0, 0, 1);
    chart.SelectLayer(2);
    chart.DataColor(Blue);
    chart.AppendLine(0, 1, 1, 5.5);
    chart.AppendMoveTo(2, 3);
    // Set after the last append: neither green nor layer 1 may reach an element already stored, so
    // the last one stays blue on layer 2.
    chart.DataColor(Qt::green);
    chart.SelectLayer(1);

    // A MoveTo holds its one point as both start and end: AppendMoveTo(2, 3) is expected as 2, 3,
    // 2, 3.
    const std::vector<TChartElement> expected{
        Element(TKind::MoveTo, 0, 0, 0, 0, Qt::black, 1),
        Element(TKind::Line, -1, 0, 0, 1, Red, 1),
        Element(TKind::Line, 0, 1, 1, 5.5, Blue, 2),
        Element(TKind::MoveTo, 2, 3, 2, 3, Blue, 2),
    };
    EXPECT_EQ(chart.Elements(), expected);
}

// Selected goes into SelectLayer; Layer is the current layer expected afterwards, and Repaints the
// number of repaints that this one call adds.
struct TLayerCase {
    std::int32_t Selected;
    std::int32_t Layer;
    int Repaints;
};

// GoogleTest finds this overload through the argument's namespace and prints the parameter with
// it; otherwise a failure would show the struct's bytes.
void PrintTo(const TLayerCase& c, std::ostream* out) {
    *out << "layer " << c.Selected;
}

class SelectLayerTest : public testing::TestWithParam<TLayerCase> {};

TEST_P(SelectLayerTest, TakesOneOrTwoAndRepaintsIgnoringOtherValues) {
    const TLayerCase c = GetParam();
    TLineChart chart;
    // Starting from 2 instead of the default 1 tells an ignored value, which leaves 2, from one
    // that falls back to 1.
    chart.SelectLayer(2);
    const int before = chart.RepaintCount();
    chart.SelectLayer(c.Selected);
    EXPECT_EQ(chart.CurrentLayer(), c.Layer);
    EXPECT_EQ(chart.RepaintCount() - before, c.Repaints);
}

// Selecting 2 while 2 is current still repaints once; 0, 3 and -1 leave layer 2 in place and add
// no repaint.
INSTANTIATE_TEST_SUITE_P(Values, SelectLayerTest,
                         testing::Values(TLayerCase{1, 1, 1}, TLayerCase{2, 2, 1},
                                         TLayerCase{0, 2, 0}, TLayerCase{3, 2, 0},
                                         TLayerCase{-1, 2, 0}));

struct TOperationCase {
    std::string Name;
    std::function<void(TLineChart&)> Operation;
    bool Repaints;
};

void PrintTo(const TOperationCase& c, std::ostream* out) {
    *out << c.Name;
}

class RepaintTest : public testing::TestWithParam<TOperationCase> {};

// Three elements on the picture and a fourth stored after the last repaint.
TEST_P(RepaintTest, OnlyLayerRangeAndShowOperationsBringThePictureUpToDate) {
    const TOperationCase& c = GetParam();
    TLineChart chart;
    chart.AppendMoveTo(0, 0);
    chart.AppendLine(0, 0, 1, 1);
    chart.AppendLine(1, 1, 2, 4);
    chart.ShowElements();
    chart.AppendLine(2, 4, 3, 9);
    // Taken after the setup, so that the repaint made by ShowElements there is not counted.
    const int before = chart.RepaintCount();
    ASSERT_EQ(chart.ShownElementCount(), 3u);

    c.Operation(chart);

    EXPECT_EQ(chart.RepaintCount() - before, c.Repaints ? 1 : 0);
    // After a repaint the shown count equals the list as the operation left it, here 4. Without
    // one it stays 3, even where AppendLine makes the list 5 long or ClearElements empties it.
    EXPECT_EQ(chart.ShownElementCount(), c.Repaints ? chart.Elements().size() : 3u);
}

// The two Low cases set 0, which a new chart already has, so a limit that does not change must
// repaint too. Each Name becomes part of a test's name, so it must be unique and hold only letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    Operations, RepaintTest,
    testing::Values(
        TOperationCase{"AppendLine", [](TLineChart& c) { c.AppendLine(3, 9, 4, 16); }, false},
        TOperationCase{"AppendMoveTo", [](TLineChart& c) { c.AppendMoveTo(5, 5); }, false},
        TOperationCase{"DataColor", [](TLineChart& c) { c.DataColor(Red); }, false},
        TOperationCase{"ClearElements", [](TLineChart& c) { c.ClearElements(); }, false},
        TOperationCase{"SelectLayer", [](TLineChart& c) { c.SelectLayer(1); }, true},
        TOperationCase{"ShowElements", [](TLineChart& c) { c.ShowElements(); }, true},
        TOperationCase{"Scale1XLow", [](TLineChart& c) { c.Scale1X().RangeLow(0); }, true},
        TOperationCase{"Scale1XHigh", [](TLineChart& c) { c.Scale1X().RangeHigh(500); }, true},
        TOperationCase{"Scale1YLow", [](TLineChart& c) { c.Scale1Y().RangeLow(0); }, true},
        TOperationCase{"Scale1YHigh", [](TLineChart& c) { c.Scale1Y().RangeHigh(600); }, true}),
    [](const testing::TestParamInfo<TOperationCase>& info) { return info.param.Name; });

TEST(LineChartTest, ClearedElementsStayOnThePictureUntilTheNextRepaint) {
    TLineChart chart;
    chart.AppendMoveTo(0, 0);
    chart.AppendLine(0, 0, 1, 1);
    chart.ShowElements();

    chart.ClearElements();
    EXPECT_TRUE(chart.Elements().empty());
    EXPECT_EQ(chart.ShownElementCount(), 2u);

    chart.AppendMoveTo(0, 0);
    chart.ShowElements();
    EXPECT_EQ(chart.ShownElementCount(), 1u);
}

TEST(LineChartTest, RefusesTheThousandAndFirstElementAndAddsNothing) {
    TLineChart chart;
    chart.AppendMoveTo(0, 0);
    // One MoveTo and 999 lines fill the chart to exactly 1000 elements, the last line running from
    // (998, 999) to (999, 1000).
    for (int step = 0; step < 999; ++step) {
        chart.AppendLine(step - 1, step, step, step + 1);
    }
    ASSERT_EQ(chart.Elements().size(), 1000u);
    // A copy, so that the comparison after each refused append covers the content and not just the
    // count.
    const std::vector<TChartElement> full = chart.Elements();

    for (const auto& append : std::vector<std::function<void()>>{
             [&] { chart.AppendLine(998, 999, 999, 1000); }, [&] { chart.AppendMoveTo(0, 0); }}) {
        try {
            append();
            ADD_FAILURE() << "no error at the 1001st element";
        } catch (const EChartError& error) {
            EXPECT_STREQ(error.what(), "Chart: number of elements too high");
        }
        EXPECT_EQ(chart.Elements(), full);
    }
    // The error must also be catchable as std::runtime_error, for callers that do not know the
    // chart's own type.
    EXPECT_THROW(chart.AppendLine(0, 0, 1, 1), std::runtime_error);

    // The limit applies to what is stored now, so clearing makes room again.
    chart.ClearElements();
    EXPECT_NO_THROW(chart.AppendMoveTo(0, 0));
    EXPECT_EQ(chart.Elements().size(), 1u);
}

} // namespace
