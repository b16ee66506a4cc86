#include "CellImage.h"

#include <QFrame>
#include <QImage>

#include <gtest/gtest.h>

namespace {

void FillCanvas(TCanvas& canvas, int grey) {
    canvas.Brush.Color = qRgb(grey, grey, grey);
    canvas.Pen.Color = canvas.Brush.Color;
    canvas.Rectangle(0, 0, canvas.Image().width(), canvas.Image().height());
}

TEST(CellImage, CreatesItsCanvasAtTheFirstDrawingWithItsSizeThen) {
    TCellImage image;
    EXPECT_EQ(image.objectName(), "CellImage");
    image.resize(12, 8);
    EXPECT_FALSE(image.HasCanvas());
    TCanvas& canvas = image.Canvas();
    EXPECT_TRUE(image.HasCanvas());
    EXPECT_EQ(canvas.Image().size(), QSize(12, 8));
    image.resize(40, 40);
    EXPECT_EQ(&image.Canvas(), &canvas);
    EXPECT_EQ(image.Canvas().Image().size(), QSize(12, 8)); // never resized
}

TEST(CellImage, ShowsTheCanvasUnscaledFromItsTopLeftCorner) {
    TCellImage image;
    image.resize(12, 8);
    TCanvas& canvas = image.Canvas();
    for (int i = 0; i < 6; ++i) {
        const int grey = 40 * i + 5;
        canvas.Brush.Color = qRgb(grey, grey, grey);
        canvas.Pen.Color = canvas.Brush.Color;
        canvas.Rectangle(4 * (i % 3), 4 * (i / 3), 4 * (i % 3) + 4, 4 * (i / 3) + 4);
    }
    const QImage shown = image.grab().toImage();
    ASSERT_EQ(shown.size(), QSize(12, 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) {
            const int grey = canvas.Image().constScanLine(y)[x];
            EXPECT_EQ(shown.pixel(x, y), qRgb(grey, grey, grey)) << x << "," << y;
        }
}

TEST(CellImage, OnAFramedPanelShowsOnlyTheClientAreaAndLeavesTheBorder) {
    QFrame panel;
    panel.setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel.setLineWidth(2);
    panel.resize(20, 20);
    ASSERT_EQ(panel.contentsRect(), QRect(2, 2, 16, 16));

    auto* image = new TCellImage(&panel);
    image->move(panel.contentsRect().topLeft());
    image->resize(panel.width(), panel.height());
    FillCanvas(image->Canvas(), 100);
    panel.show();

    EXPECT_EQ(image->mask().boundingRect(), QRect(0, 0, 16, 16));
    const QImage shown = panel.grab().toImage();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 2 && x < 18 && y >= 2 && y < 18;
            if (inside)
                EXPECT_EQ(shown.pixel(x, y), qRgb(100, 100, 100)) << x << "," << y;
            else
                EXPECT_NE(shown.pixel(x, y), qRgb(100, 100, 100)) << x << "," << y;
        }
}

TEST(CellImage, BeforeTheFirstDrawingThePanelShowsThrough) {
    QFrame panel;
    panel.resize(10, 10);
    panel.setAutoFillBackground(true);
    QPalette palette = panel.palette();
    palette.setColor(QPalette::Window, QColor(10, 200, 30));
    panel.setPalette(palette);
    auto* image = new TCellImage(&panel);
    image->resize(10, 10);
    const QImage shown = panel.grab().toImage();
    EXPECT_EQ(shown.pixel(5, 5), qRgb(10, 200, 30));
    EXPECT_FALSE(image->HasCanvas());
}

} // namespace
