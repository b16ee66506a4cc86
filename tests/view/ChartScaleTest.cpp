/*
 * Checks how a tick step, its label decimals and the shown range are worked out from plain
 * numbers, then how a scale applies them to a real QValueAxis. The fixture binds a TChartScale to
 * an axis, sets its ends and reads the axis back, while a counter records the callback that
 * reports a change. The ends as set and the range the axis shows are separate values, and the last
 * test rests on that difference.
 */
#include "ChartScale.h"

#include <QValueAxis>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace {

struct TIntervalCase {
    double Width;
    double Interval;
    int Decimals;
};

void PrintTo(const TIntervalCase& c, std::ostream* out) {
    *out << "width " << c.Width;
}

class TickIntervalTest : public testing::TestWithParam<TIntervalCase> {};

TEST_P(TickIntervalTest, IsTheWidestRoundStepGivingThreeIntervals) {
    const TIntervalCase c = GetParam();
    const double interval = TChartScale::TickInterval(c.Width);
    EXPECT_NEAR(interval, c.Interval, c.Interval * 1e-12);
    EXPECT_EQ(TChartScale::LabelDecimals(interval), c.Decimals);
}

INSTANTIATE_TEST_SUITE_P(Widths, TickIntervalTest,
                         testing::Values(TIntervalCase{500, 100, 0}, TIntervalCase{600, 200, 0},
                                         TIntervalCase{1, 0.2, 1}, TIntervalCase{3, 1, 0},
                                         TIntervalCase{7, 2, 0}, TIntervalCase{10, 2, 0},
                                         TIntervalCase{29, 5, 0}, TIntervalCase{30, 10, 0},
                                         TIntervalCase{0.3, 0.1, 1},
                                         TIntervalCase{1e-10, 2e-11, 11},
                                         TIntervalCase{2147483647, 5e8, 0}));

TEST(TickIntervalTest, DividesEveryWidthIntoThreeToEightRoundSteps) {
    for (int exponent = -10; exponent <= 10; ++exponent) {
        for (const double mantissa : {1.0, 1.5, 2.0, 2.5, 3.0, 4.99, 5.0, 6.0, 7.5, 9.99}) {
            const double width = mantissa * std::pow(10.0, exponent);
            const double interval = TChartScale::TickInterval(width);
            // The count stays under 8 because the widest gap between neighbouring steps is from 2
            // to 5: a width just under 15 misses three steps of 5, falls back to 2 and gets nearly
            // 7.5 intervals.
            const double intervals = width / interval;
            EXPECT_GE(intervals, 3 - 1e-9) << width;
            EXPECT_LT(intervals, 8) << width;
            // The small addend keeps a step such as 0.001, whose logarithm may come out just under
            // -3, from landing in the decade below with a factor of 10.
            const double power = std::pow(10.0, std::floor(std::log10(interval) + 1e-9));
            const double factor = std::round(interval / power);
            EXPECT_TRUE(factor == 1 || factor == 2 || factor == 5) << width;
            EXPECT_NEAR(interval / power, factor, 1e-9) << width;
        }
    }
}

struct TRangeCase {
    double Low;
    double High;
    double ShownLow;
    double ShownHigh;
};

void PrintTo(const TRangeCase& c, std::ostream* out) {
    *out << c.Low << " to " << c.High;
}

class ShownRangeTest : public testing::TestWithParam<TRangeCase> {};

TEST_P(ShownRangeTest, KeepsLowAndIsNeverNarrowerThanTheMinimum) {
    const TRangeCase c = GetParam();
    const TChartScale::TRange shown = TChartScale::ShownRange(c.Low, c.High);
    EXPECT_EQ(shown.Low, c.ShownLow);
    EXPECT_DOUBLE_EQ(shown.High, c.ShownHigh);
    EXPECT_GT(shown.High, shown.Low);
}

// The minimum width is 1e-10 at a Low of 0 and a billionth of Low at 3 and at 1e9. A High below
// Low gets the same minimum as an empty range, so 0 to -5 is shown as 0 to 1e-10.
INSTANTIATE_TEST_SUITE_P(
    Ends, ShownRangeTest,
    testing::Values(TRangeCase{0, 500, 0, 500}, TRangeCase{0, 600, 0, 600}, TRangeCase{0, 1, 0, 1},
                    TRangeCase{-5, 0, -5, 0}, TRangeCase{0, 0, 0, 1e-10},
                    TRangeCase{0, -5, 0, 1e-10}, TRangeCase{0, 1e-11, 0, 1e-10},
                    TRangeCase{0, -2147483648.0, 0, 1e-10}, TRangeCase{3, 3, 3, 3 + 3e-9},
                    TRangeCase{1e9, 1e9, 1e9, 1e9 + 1}, TRangeCase{1e9, 0, 1e9, 1e9 + 1}));

class ChartScaleAxisTest : public testing::Test {
protected:
    QValueAxis axis;
    int changes = 0;
    // Declared last because members are built in order of declaration: the scale needs a finished
    // axis, and its callback writes to changes.
    TChartScale scale{axis, [this] { ++changes; }};
};

TEST_F(ChartScaleAxisTest, StartsFromZeroToOneWithoutTellingTheChart) {
    EXPECT_EQ(scale.RangeLow(), 0);
    EXPECT_EQ(scale.RangeHigh(), 1);
    EXPECT_EQ(axis.min(), 0);
    EXPECT_EQ(axis.max(), 1);
    EXPECT_EQ(changes, 0);
}

TEST_F(ChartScaleAxisTest, EveryChangeOfAnEndReworksTheAxisAndTellsTheChart) {
    scale.RangeHigh(500);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(axis.max(), 500);
    EXPECT_EQ(axis.tickType(), QValueAxis::TicksDynamic);
    EXPECT_EQ(axis.tickInterval(), 100);
    EXPECT_EQ(axis.tickAnchor(), 0);
    // Four minor ticks cut the step of 100 into parts of 20; further down, three cut 200 into
    // parts of 50.
    EXPECT_EQ(axis.minorTickCount(), 4);
    EXPECT_EQ(axis.labelFormat(), "%.0f");

    scale.RangeHigh(600);
    scale.RangeLow(0);
    // Setting the low end to the 0 it already has counts as a change too.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(axis.min(), 0);
    EXPECT_EQ(axis.max(), 600);
    EXPECT_EQ(axis.tickInterval(), 200);
    EXPECT_EQ(axis.minorTickCount(), 3);
}

TEST_F(ChartScaleAxisTest, KeepsTheEndsAsSetWhenTheAxisCannotShowThem) {
    scale.RangeLow(0);
    scale.RangeHigh(-5);
    EXPECT_EQ(scale.RangeLow(), 0);
    EXPECT_EQ(scale.RangeHigh(), -5);
    EXPECT_EQ(axis.min(), 0);
    EXPECT_DOUBLE_EQ(axis.max(), 1e-10);
    EXPECT_EQ(axis.labelFormat(), "%.11f");

    // From the narrowest range straight back to a wide one and down again.
    scale.RangeHigh(2147483647);
    EXPECT_EQ(axis.max(), 2147483647);
    EXPECT_EQ(axis.tickInterval(), 5e8);
    scale.RangeHigh(0);
    EXPECT_DOUBLE_EQ(axis.max(), 1e-10);
    EXPECT_EQ(changes, 4);
}

} // namespace
