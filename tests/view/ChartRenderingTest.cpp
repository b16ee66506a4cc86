#include "GrowthChart.h"
#include "LineChart.h"

#include <QApplication>
#include <QChartView>
#include <QCoreApplication>
#include <QExposeEvent>
#include <QImage>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QScreen>
#include <QValueAxis>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

// The data area's frame in the chart's pixels, and where the ranges map to.
constexpr int Left = 50;
constexpr int Right = 349;
constexpr int Top = 20;
constexpr int Bottom = 280;

QImage Render(TLineChart& chart) {
    QApplication::processEvents();
    return chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool IsColour(QRgb pixel, const QColor& colour) {
    return std::abs(qRed(pixel) - colour.red()) < 60 &&
           std::abs(qGreen(pixel) - colour.green()) < 60 &&
           std::abs(qBlue(pixel) - colour.blue()) < 60;
}

bool IsRed(QRgb pixel) {
    return IsColour(pixel, QColor(255, 0, 0));
}

bool IsInk(QRgb pixel) {
    return qGray(pixel) < 128;
}

bool InsideDataArea(int x, int y) {
    return x >= Left && x <= Right && y >= Top && y <= Bottom;
}

int CountPixels(const QImage& image, const std::function<bool(QRgb)>& wanted,
                const std::function<bool(int, int)>& where) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += where(x, y) && wanted(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return count;
}

int CountRedOutside(const QImage& image) {
    return CountPixels(image, IsRed, [](int x, int y) { return !InsideDataArea(x, y); });
}

int CountRedInside(const QImage& image) {
    return CountPixels(image, IsRed, InsideDataArea);
}

// Whether a pixel of the colour lies within one pixel of the point.
bool ColourNear(const QImage& image, QPointF point, const QColor& colour) {
    const int cx = static_cast<int>(std::lround(point.x()));
    const int cy = static_cast<int>(std::lround(point.y()));
    for (int y = cy - 1; y <= cy + 1; ++y) {
        for (int x = cx - 1; x <= cx + 1; ++x) {
            if (image.valid(x, y) && IsColour(image.pixel(x, y), colour)) {
                return true;
            }
        }
    }
    return false;
}

// The chart after start-up with x from 0 to 500 and y from 0 to 600.
class ChartRenderingTest : public testing::Test {
protected:
    void SetUp() override {
        chart.Caption("number of developed cells");
        RestartGrowthChart(chart, [] { return 500; });
        ShowGrowthChartRanges(chart, [] { return 500; });
        chart.DataColor(QColor(255, 0, 0));
    }

    static QPointF Map(double x, double y) {
        return {Left + x / 500 * (Right - Left), Bottom - y / 600 * (Bottom - Top)};
    }

    // Every tenth point along the segment, ends left out, lies on a pixel of the colour.
    void ExpectSegment(const QImage& image, double x1, double y1, double x2, double y2,
                       const QColor& colour, const std::function<QPointF(double, double)>& map) {
        for (int i = 1; i < 10; ++i) {
            const double t = i / 10.0;
            const QPointF point = map(x1 + t * (x2 - x1), y1 + t * (y2 - y1));
            EXPECT_TRUE(ColourNear(image, point, colour))
                << "(" << x1 << ", " << y1 << ")-(" << x2 << ", " << y2 << ") at t " << t
                << ": pixel " << point.x() << ", " << point.y();
        }
    }

    TLineChart chart;
};

TEST_F(ChartRenderingTest, EmptyChartShowsAWhiteFramedDataAreaInTheFaceColour) {
    const QImage image = Render(chart);
    ASSERT_EQ(image.size(), QSize(369, 320));

    for (const QPoint frame : {QPoint(Left, 150), QPoint(Right, 150), QPoint(200, Top),
                               QPoint(200, Bottom), QPoint(Left, Top), QPoint(Right, Bottom)}) {
        EXPECT_EQ(image.pixel(frame), qRgb(0, 0, 0)) << frame.x() << ", " << frame.y();
    }
    // No grid, no ticks, no mark of the start point inside.
    EXPECT_EQ(CountPixels(
                  image, [](QRgb pixel) { return pixel != qRgb(255, 255, 255); },
                  [](int x, int y) { return x > Left && x < Right && y > Top && y < Bottom; }),
              0);
    // The white stops at the frame.
    EXPECT_NE(image.pixel(Left - 1, 150), qRgb(255, 255, 255));
    EXPECT_NE(image.pixel(Right + 1, 150), qRgb(255, 255, 255));
    EXPECT_NE(image.pixel(200, Top - 1), qRgb(255, 255, 255));
    EXPECT_NE(image.pixel(200, Bottom + 1), qRgb(255, 255, 255));

    const QRgb face = chart.palette().color(QPalette::Button).rgb();
    for (const QPoint margin : {QPoint(360, 150), QPoint(366, 10), QPoint(5, 315), QPoint(5, 5)}) {
        EXPECT_EQ(image.pixel(margin), face) << margin.x() << ", " << margin.y();
    }
}

TEST_F(ChartRenderingTest, TitleEndsAtTheDataAreaRightEdgeAndStartsAtYFour) {
    const QRectF title = chart.TitleRect();
    EXPECT_EQ(title.right(), Right + 1);
    EXPECT_EQ(title.top(), 4);

    const QImage image = Render(chart);
    const auto aboveDataArea = [](int, int y) { return y < Top; };
    ASSERT_GT(CountPixels(image, IsInk, aboveDataArea), 50);
    int inkLeft = INT_MAX;
    int inkRight = -1;
    int inkTop = INT_MAX;
    for (int y = 0; y < Top; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (IsInk(image.pixel(x, y))) {
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
                inkTop = std::min(inkTop, y);
            }
        }
    }
    EXPECT_LE(inkRight, Right);
    EXPECT_GE(inkRight, Right - 4);
    EXPECT_GE(inkTop, 4);
    EXPECT_LE(inkTop, 10);
    EXPECT_LT(inkLeft, 250);
}

TEST_F(ChartRenderingTest, AxesAreBelowAndLeftWithWholeNumberTicksInTahomaOrItsFallback) {
    const QValueAxis& x = chart.Scale1X().Axis();
    const QValueAxis& y = chart.Scale1Y().Axis();
    EXPECT_EQ(x.alignment(), Qt::AlignBottom);
    EXPECT_EQ(y.alignment(), Qt::AlignLeft);
    EXPECT_EQ(x.tickInterval(), 100);
    EXPECT_EQ(y.tickInterval(), 200);
    for (const QValueAxis* axis : {&x, &y}) {
        EXPECT_TRUE(axis->isVisible());
        EXPECT_FALSE(axis->isGridLineVisible());
        EXPECT_FALSE(axis->isMinorGridLineVisible());
        EXPECT_GT(axis->minorTickCount(), 0);
        EXPECT_EQ(axis->labelFormat(), "%.0f");
        EXPECT_EQ(axis->linePen().color(), QColor(Qt::black));
        EXPECT_EQ(axis->labelsBrush().color(), QColor(Qt::black));
        EXPECT_EQ(axis->labelsFont().families().value(0), "Tahoma");
        EXPECT_EQ(axis->labelsFont().pixelSize(), 11);
    }
    EXPECT_FALSE(chart.Scale2X().Axis().isVisible());
    EXPECT_FALSE(chart.Scale2Y().Axis().isVisible());

    // Labels and ticks below the data area and left of it.
    const QImage image = Render(chart);
    EXPECT_GT(CountPixels(image, IsInk, [](int x, int y) { return y > Bottom && x >= Left - 10; }),
              50);
    EXPECT_GT(CountPixels(image, IsInk, [](int x, int y) { return x < Left && y >= Top; }), 50);
}

// Long ticks at the labelled values, 0 to 500 by 100 and 0 to 600 by 200, short ones between;
// drawn right after start-up, before the event loop has run.
TEST_F(ChartRenderingTest, LongTicksMarkTheRoundValuesAtOnce) {
    const QImage image = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A one-pixel line at a fractional position fills the pixel that the position falls in.
    const auto pixel = [](double at) { return static_cast<int>(std::floor(at + 1e-9)); };
    const auto longTickBelow = [&](double x) { return IsInk(image.pixel(pixel(x), Bottom + 4)); };
    const auto longTickLeft = [&](double y) { return IsInk(image.pixel(Left - 5, pixel(y))); };
    for (int value = 0; value <= 500; value += 100) {
        EXPECT_TRUE(longTickBelow(Map(value, 0).x())) << value;
    }
    for (const int value : {50, 150, 250, 350, 450}) {
        EXPECT_FALSE(longTickBelow(Map(value, 0).x())) << value;
    }
    for (int value = 0; value <= 600; value += 200) {
        EXPECT_TRUE(longTickLeft(Map(0, value).y())) << value;
    }
    for (const int value : {120, 240, 300, 360, 480}) {
        EXPECT_FALSE(longTickLeft(Map(0, value).y())) << value;
    }
    // Short ticks between the long ones.
    EXPECT_GT(
        CountPixels(image, IsInk,
                    [](int x, int y) { return x == Left - 2 && y > Top + 2 && y < Bottom - 2; }),
        5);
}

TEST_F(ChartRenderingTest, SegmentsLieWhereTheRangesMapThem) {
    chart.AppendLine(100, 120, 300, 480);
    chart.AppendLine(300, 480, 420, 60);
    chart.ShowElements();
    const QImage image = Render(chart);

    ExpectSegment(image, 100, 120, 300, 480, Qt::red, Map);
    ExpectSegment(image, 300, 480, 420, 60, Qt::red, Map);
    EXPECT_FALSE(ColourNear(image, Map(100, 480), Qt::red));
    EXPECT_FALSE(ColourNear(image, Map(420, 480), Qt::red));
    EXPECT_EQ(CountRedOutside(image), 0);
}

TEST_F(ChartRenderingTest, OnlyThePartInsideTheDataAreaIsDrawn) {
    // Left of x = 0, above 600 and beyond the x range's end.
    chart.AppendLine(-100, 300, 100, 300);
    chart.AppendLine(400, 500, 450, 900);
    chart.AppendLine(450, 100, 700, 100);
    chart.ShowElements();
    const QImage image = Render(chart);

    EXPECT_EQ(CountRedOutside(image), 0);
    ExpectSegment(image, 0, 300, 100, 300, Qt::red, Map);
    ExpectSegment(image, 400, 500, 412, 596, Qt::red, Map);
    ExpectSegment(image, 450, 100, 498, 100, Qt::red, Map);
    // The cut ends reach the edges of the data area.
    EXPECT_TRUE(ColourNear(image, Map(412.5, 600) + QPointF(0, 1), Qt::red));
    EXPECT_TRUE(ColourNear(image, QPointF(Left + 1, Map(0, 300).y()), Qt::red));
    EXPECT_TRUE(ColourNear(image, QPointF(Right - 1, Map(0, 100).y()), Qt::red));
}

TEST_F(ChartRenderingTest, AppendedSegmentShowsFromTheNextRepaintOn) {
    std::int32_t lastDevelopedCount = 200;
    PlotGrowthSegment(chart, 100, lastDevelopedCount, 300);
    EXPECT_EQ(CountRedInside(Render(chart)), 0);

    chart.SelectLayer(1);
    const QImage image = Render(chart);
    ExpectSegment(image, 99, 200, 100, 300, Qt::red, Map);
    EXPECT_EQ(CountRedOutside(image), 0);
}

TEST_F(ChartRenderingTest, ClearedCurveStaysOnScreenUntilTheNextRepaint) {
    chart.AppendLine(100, 100, 200, 200);
    chart.ShowElements();
    ASSERT_GT(CountRedInside(Render(chart)), 0);

    chart.ClearElements();
    chart.AppendMoveTo(0, 0);
    EXPECT_GT(CountRedInside(Render(chart)), 0);

    chart.Scale1X().RangeHigh(500);
    EXPECT_EQ(CountRedInside(Render(chart)), 0);
}

// The chart as the screen shows it, read without asking for a paint.
QImage OnScreen(TLineChart& chart) {
    QApplication::processEvents();
    return chart.screen()
        ->grabWindow(chart.winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// What the window system sends when it uncovers part of a window.
void Expose(QWidget& widget, const QRegion& region) {
    QExposeEvent event(region);
    QCoreApplication::sendEvent(widget.window()->windowHandle(), &event);
}

// The parts of the chart that the window system uncovers.
class ExposeTest : public ChartRenderingTest, public testing::WithParamInterface<QRect> {};

// A segment appended after the program's last repaint is not on screen until the window system
// asks for a paint; then it is.
TEST_P(ExposeTest, ShowsTheSegmentAppendedSinceTheLastRepaint) {
    chart.show();
    ASSERT_EQ(CountRedInside(OnScreen(chart)), 0);
    std::int32_t lastDevelopedCount = 0;
    for (std::int32_t step = 0; step < 120; ++step)
        PlotGrowthSegment(chart, step, lastDevelopedCount, step < 119 ? 2 * step + 1 : 450);
    const QPointF newSegmentMiddle = Map(118.5, 343.5);
    ASSERT_FALSE(ColourNear(OnScreen(chart), newSegmentMiddle, Qt::red));
    ASSERT_TRUE(ColourNear(OnScreen(chart), Map(117.5, 236), Qt::red));

    Expose(chart, GetParam());
    const QImage image = OnScreen(chart);
    EXPECT_EQ(chart.ShownElementCount(), chart.Elements().size());
    ExpectSegment(image, 118, 237, 119, 450, Qt::red, Map);
    EXPECT_EQ(CountRedOutside(image), 0);
}

// A reset whose x range could not be read has emptied the chart and repainted nothing: the old
// curve stays on screen until the window system asks for a paint, which shows the empty chart.
TEST_P(ExposeTest, ShowsTheChartEmptiedSinceTheLastRepaint) {
    chart.show();
    chart.AppendLine(100, 100, 200, 200);
    chart.ShowElements();
    ASSERT_GT(CountRedInside(OnScreen(chart)), 0);

    EXPECT_THROW(RestartGrowthChart(chart, []() -> std::int32_t { throw std::runtime_error("x"); }),
                 std::runtime_error);
    ASSERT_EQ(chart.Elements().size(), 1u);
    ASSERT_GT(CountRedInside(OnScreen(chart)), 0);

    Expose(chart, GetParam());
    EXPECT_EQ(CountRedInside(OnScreen(chart)), 0);
}

std::string UncoveredName(const testing::TestParamInfo<QRect>& info) {
    const std::array<const char*, 3> names{"WholeChart", "DataArea", "PartOfDataArea"};
    return names.at(info.index);
}

INSTANTIATE_TEST_SUITE_P(Uncovered, ExposeTest,
                         testing::Values(QRect(0, 0, TLineChart::ChartWidth,
                                               TLineChart::ChartHeight),
                                         TLineChart::DataArea(), QRect(150, 100, 80, 80)),
                         UncoveredName);

TEST_F(ChartRenderingTest, EachSegmentKeepsItsColourAndItsLayerScales) {
    const QColor blue(0, 0, 255);
    const QColor green(0, 160, 0);
    chart.DataColor(blue);
    chart.AppendLine(50, 100, 150, 300);
    chart.DataColor(Qt::red);
    chart.AppendLine(150, 300, 250, 100);
    // The second layer maps from its own, hidden scales, 0 to 1 on both.
    chart.SelectLayer(2);
    chart.DataColor(green);
    chart.AppendLine(0.2, 0.5, 0.8, 0.5);
    chart.SelectLayer(1);
    const QImage image = Render(chart);

    ExpectSegment(image, 50, 100, 150, 300, blue, Map);
    ExpectSegment(image, 150, 300, 250, 100, Qt::red, Map);
    const auto mapUnit = [](double x, double y) {
        return QPointF(Left + x * (Right - Left), Bottom - y * (Bottom - Top));
    };
    ExpectSegment(image, 0.2, 0.5, 0.8, 0.5, green, mapUnit);
}

// From the narrowest range to the widest and back on one chart: the axis never holds a tick step
// that is tiny against its range, which would lay out ticks without end.
TEST_F(ChartRenderingTest, XRangeSwitchedBetweenNarrowestAndWidestRedrawsEachTime) {
    chart.AppendLine(0, 300, 250, 300);
    for (const std::int32_t end : {0, INT32_MAX, -5, 500, 1, INT32_MIN, 19, 500}) {
        chart.Scale1X().RangeHigh(end);
        const QImage image = Render(chart);
        EXPECT_GT(chart.Scale1X().Axis().max(), chart.Scale1X().Axis().min()) << end;
        EXPECT_EQ(CountRedOutside(image), 0) << end;
    }
    ExpectSegment(Render(chart), 0, 300, 250, 300, Qt::red, Map);
}

// The window on screen, painted by the event loop from what each repaint changed, matches a full
// rendering of the chart, through a run and through a reset.
TEST_F(ChartRenderingTest, ScreenFollowsEveryRepaint) {
    chart.show();
    QApplication::processEvents();
    const auto screen = [this] {
        QApplication::processEvents();
        return chart.screen()
            ->grabWindow(chart.winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    std::int32_t last = 0;
    for (std::int32_t step = 0; step < 300; ++step) {
        PlotGrowthSegment(chart, step, last, 2 * step + 1);
        QApplication::processEvents();
    }
    const QImage running = screen();
    EXPECT_GT(CountRedInside(running), 200);
    EXPECT_EQ(running, Render(chart));

    RestartGrowthChart(chart, [] { return 500; });
    const QImage restarted = screen();
    EXPECT_EQ(CountRedInside(restarted), 0);
    EXPECT_EQ(restarted, Render(chart));
}

TEST_F(ChartRenderingTest, MouseNeitherZoomsNorPans) {
    const auto* view = chart.findChild<QChartView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->rubberBand(), QChartView::NoRubberBand);
    EXPECT_EQ(view->dragMode(), QGraphicsView::NoDrag);
    EXPECT_FALSE(view->isInteractive());
    EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(view->focusPolicy(), Qt::NoFocus);
}

class AxisEndTest : public testing::TestWithParam<std::int32_t> {};

// Whatever the field gives the x axis: the chart draws, keeps the end as given and nothing leaves
// the data area.
TEST_P(AxisEndTest, AnyAxisEndDrawsInsideTheDataArea) {
    const std::int32_t axisEnd = GetParam();
    TLineChart chart;
    RestartGrowthChart(chart, [axisEnd] { return axisEnd; });
    ShowGrowthChartRanges(chart, [axisEnd] { return axisEnd; });
    std::int32_t last = 0;
    for (std::int32_t step = 0; step < 20; ++step) {
        PlotGrowthSegment(chart, step, last, 40 * step + 1);
    }
    chart.ShowElements();
    const QImage image = Render(chart);

    EXPECT_EQ(chart.Scale1X().RangeHigh(), axisEnd);
    EXPECT_GT(chart.Scale1X().Axis().max(), chart.Scale1X().Axis().min());
    EXPECT_EQ(CountRedOutside(image), 0);
    EXPECT_EQ(image.pixel(Right, 150), qRgb(0, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Ends, AxisEndTest,
                         testing::Values(0, -5, 1, 19, 500, INT32_MAX, INT32_MIN));

} // namespace
