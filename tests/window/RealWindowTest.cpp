#include "RealWindow.h"
#include "CellForm.h"
#include "CellImage.h"
#include "ChartElement.h"
#include "ErrorReport.h"
#include "LineChart.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// A left click, as the X server delivers it, in the middle of widget.
void Click(QWidget& widget) {
    const QPoint at = widget.mapToGlobal(widget.rect().center());
    Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    Spin(100);
}

// Types text into an edit field, replacing what it held.
void Type(QLineEdit& edit, const QString& text) {
    Click(edit);
    Xdotool({"key", "--clearmodifiers", "ctrl+a", "BackSpace"});
    Xdotool({"type", "--delay", "20", text});
    Spin(100);
}

// The window taken off the screen and put back: the X server forgets its pixels and asks the
// program to paint it again.
void HideAndShow(QWidget& window) {
    const QString id = QString::number(window.winId());
    Xdotool({"windowunmap", "--sync", id});
    Spin(200);
    Xdotool({"windowmap", "--sync", id});
    Spin(500);
}

// Every cell's block that the panel shows lies on the screen in the cell's grey.
void ExpectPictureOnScreen(TForm1& form, const QImage& screen) {
    const QRect shown = form.ZeichenPanel->contentsRect();
    const QPoint pictureOrigin = form.CellImage->mapTo(form.ZeichenPanel, QPoint(0, 0));
    int cellsChecked = 0;
    int wrongPixels = 0;
    for (const TCell& cell : form.Lattice()->AllCells()) {
        const int grey = cell.Brightness & 0xff;
        const QRect block(cell.PositionX() - cell.Size(), cell.PositionY() - cell.Size(),
                          2 * cell.Size(), 2 * cell.Size());
        const QRect onPanel = block.translated(pictureOrigin);
        if (!shown.contains(onPanel))
            continue;
        ++cellsChecked;
        const QPoint topLeft = form.ZeichenPanel->mapToGlobal(onPanel.topLeft());
        for (int dy = 0; dy < block.height(); ++dy)
            for (int dx = 0; dx < block.width(); ++dx)
                wrongPixels += screen.pixel(topLeft + QPoint(dx, dy)) != qRgb(grey, grey, grey);
    }
    EXPECT_EQ(cellsChecked, 100 * 100);
    EXPECT_EQ(wrongPixels, 0);
}

bool RedNear(const QImage& screen, QPoint at) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QRgb pixel = screen.pixel(at + QPoint(dx, dy));
            if (qRed(pixel) > 200 && qGreen(pixel) < 80 && qBlue(pixel) < 80)
                return true;
        }
    return false;
}

// The screen point of chart coordinates (x, y), or nothing when it lies outside the data area.
std::optional<QPoint> ChartPoint(TForm1& form, double x, double y) {
    TLineChart& chart = *form.Chart1;
    const double lowX = chart.Scale1X().RangeLow();
    const double highX = chart.Scale1X().RangeHigh();
    const double lowY = chart.Scale1Y().RangeLow();
    const double highY = chart.Scale1Y().RangeHigh();
    if (x < lowX || x > highX || y < lowY || y > highY)
        return std::nullopt;
    const QRect area = TLineChart::DataArea();
    const double px = area.left() + (x - lowX) / (highX - lowX) * (area.width() - 1);
    const double py = area.bottom() - (y - lowY) / (highY - lowY) * (area.height() - 1);
    return chart.mapToGlobal(
        QPoint(static_cast<int>(std::lround(px)), static_cast<int>(std::lround(py))));
}

// Every stored segment is drawn: its middle and its end lie on red pixels.
void ExpectEverySegmentOnScreen(TForm1& form, const QImage& screen) {
    int checked = 0;
    for (const TChartElement& element : form.Chart1->Elements()) {
        if (element.Kind != TChartElement::TKind::Line)
            continue;
        for (const double t : {0.5, 0.75, 1.0}) {
            const auto at = ChartPoint(form, element.X1 + t * (element.X2 - element.X1),
                                       element.Y1 + t * (element.Y2 - element.Y1));
            if (!at)
                continue;
            ++checked;
            EXPECT_TRUE(RedNear(screen, *at))
                << "segment to (" << element.X2 << ", " << element.Y2 << ") at t " << t;
        }
    }
    EXPECT_GT(checked, 0);
}

int RedPixelsInDataArea(TForm1& form, const QImage& screen) {
    const QRect area = TLineChart::DataArea().adjusted(1, 1, -1, -1);
    const QPoint origin = form.Chart1->mapToGlobal(area.topLeft());
    int red = 0;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            const QRgb pixel = screen.pixel(origin + QPoint(x, y));
            red += qRed(pixel) > 200 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
        }
    return red;
}

// Waits until the run has stopped by itself, at most a minute.
void WaitForTheRunToStop(TForm1& form) {
    QElapsedTimer waited;
    waited.start();
    while (form.Timer1->isActive() && waited.elapsed() < 60000)
        Spin(50);
}

// The program's window on the test's X server, after its first run has stopped by itself.
class RealWindowTest : public testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm1>();
        form->show();
        ASSERT_TRUE(WaitForExposed(*form));
        WaitForTheRunToStop(*form);
        ASSERT_EQ(form->StepCount, TForm1::StopStep);
    }

    std::unique_ptr<TForm1> form;
};

// A background of 0.2 keeps the count below the top of the y axis to the end, and its last tick
// adds 8 cells: the last segment climbs clear of the one before it. The run's last segment is
// stored after the chart's last repaint; hidden and shown, the window shows it.
TEST_F(RealWindowTest, RunStoppedByItselfShownAgainShowsThePictureAndEverySegment) {
    Type(*form->E_beta, "0" + form->locale().decimalPoint() + "2");
    Click(*form->B_setup);
    ASSERT_EQ(form->StepCount, 0);
    Click(*form->B_stop);
    WaitForTheRunToStop(*form);
    ASSERT_EQ(form->StepCount, TForm1::StopStep);
    const TChartElement& last = form->Chart1->Elements().back();
    ASSERT_EQ(last.X2, TForm1::StopStep - 1);
    ASSERT_LT(last.Y2, 600);
    ASSERT_GE(last.Y2 - last.Y1, 5);

    HideAndShow(*form);
    const QImage screen = Screenshot("stopped");
    ExpectPictureOnScreen(*form, screen);
    ExpectEverySegmentOnScreen(*form, screen);
}

// "new Setup" with an x axis that does not convert empties the chart and reports the error; the
// window shown again shows the empty chart, not the old curve.
TEST_F(RealWindowTest, FailedResetShownAgainShowsTheEmptiedChart) {
    ASSERT_GT(RedPixelsInDataArea(*form, Screenshot("before-reset")), 0);

    Type(*form->E_death, "x");
    // The box runs its own event loop inside the click's handler: answered from a timer there.
    QString message;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            message = box->text();
            answer.stop();
            box->button(QMessageBox::Ok)->click();
        }
    });
    answer.start(50);
    Click(*form->B_setup);
    QElapsedTimer waited;
    waited.start();
    while (message.isEmpty() && waited.elapsed() < 10000)
        Spin(50);
    Spin(300);
    EXPECT_EQ(message, "'x' is not a valid integer value.");
    ASSERT_EQ(form->Chart1->Elements().size(), 1u);

    HideAndShow(*form);
    const QImage screen = Screenshot("after-reset");
    EXPECT_EQ(RedPixelsInDataArea(*form, screen), 0);
    ExpectPictureOnScreen(*form, screen);
}

} // namespace
