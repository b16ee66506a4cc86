#include "PictureView.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Lengths of the runs of equal colour along the middle line of an image, the first and the last
// left out (they may be cut by the view's edge).
std::vector<int> InnerRuns(const QImage& image) {
    std::vector<int> runs;
    const int y = image.height() / 2;
    int length = 1;
    for (int x = 1; x < image.width(); ++x) {
        if (image.pixel(x, y) == image.pixel(x - 1, y)) {
            ++length;
            continue;
        }
        runs.push_back(length);
        length = 1;
    }
    if (!runs.empty())
        runs.erase(runs.begin());
    return runs;
}

// On a screen of two device pixels to a point, a picture fitted at 1.5 points a pixel shows each
// pixel as exactly three device pixels: drawn at the screen's own resolution, not enlarged from a
// drawing of half of it (which would give runs of two and four). The blocks of a lattice's
// smallest picture keep their proportions: a block 2 x 1 is twice as wide.
TEST(PictureView, CellsAreSharpOnTheScreensDevicePixels) {
    ASSERT_EQ(qApp->devicePixelRatio(), 2.0);
    for (const int blockWidth : {1, 2}) {
        SCOPED_TRACE(blockWidth);
        QImage stripes(140 / blockWidth, 140, QImage::Format_Grayscale8);
        for (int y = 0; y < stripes.height(); ++y)
            for (int x = 0; x < stripes.width(); ++x)
                stripes.scanLine(y)[x] = x % 2 == 0 ? 0 : 255;
        TPictureView view;
        view.SetPicture(stripes, QSize(blockWidth, 1));
        view.resize(210, 210);
        const QImage shown = view.grab().toImage();
        ASSERT_EQ(shown.width(), 420);
        const std::vector<int> runs = InnerRuns(shown);
        ASSERT_GE(runs.size(), 10u);
        for (const int run : runs)
            EXPECT_EQ(run, 3 * blockWidth);
    }
}

} // namespace

// A screen of two device pixels to a point, for every test here.
int main(int argc, char* argv[]) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
