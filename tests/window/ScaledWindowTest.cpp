#include "RealWindow.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace {

// The window's geometry as xdotool reports it: X, Y, WIDTH, HEIGHT.
std::map<QString, int> WindowGeometry(const QString& id) {
    std::map<QString, int> geometry;
    const QByteArray shell =
        RunTool(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", id});
    for (const QByteArray& line : shell.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            geometry[QString::fromLatin1(line.left(equals))] = line.mid(equals + 1).toInt();
    }
    return geometry;
}

// The program itself at twice the size: the picture stays sharp, each cell one uniform square of
// 8 x 8 device pixels on the 8-pixel grid, no smoothing between neighbours.
TEST(ScaledWindow, EachCellIsAUniformSquareOfEightDevicePixels) {
    constexpr int scale = 2;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_SCALE_FACTOR", QString::number(scale));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(RealWindowFolder());
    program.start(QStringLiteral(FROSTBLOOM), {});
    ASSERT_TRUE(program.waitForStarted());

    const QString id =
        QString::fromLatin1(RunTool(QStringLiteral("xdotool"),
                                    {"search", "--sync", "--onlyvisible", "--name", "^Frostbloom$"})
                                .split('\n')
                                .value(0));
    ASSERT_FALSE(id.isEmpty());
    Spin(500);
    std::map<QString, int> geometry = WindowGeometry(id);
    // No window manager here: the window is its own frame.
    EXPECT_EQ(geometry["WIDTH"], 800 * scale);
    EXPECT_EQ(geometry["HEIGHT"], 468 * scale);

    // The run stops by itself at step 500; from then on the screen holds still.
    const int x = geometry["X"];
    const int y = geometry["Y"];
    QImage screen = Screenshot("scaled");
    for (int shot = 1; shot < 120; ++shot) {
        Spin(500);
        QImage next = Screenshot("scaled");
        if (next == screen)
            break;
        screen = std::move(next);
    }

    // The picture starts inside the panel's 2-pixel border; the panel is at 8, 9.
    const QPoint origin(x + scale * (8 + 2), y + scale * (9 + 2));
    constexpr int pitch = 4 * scale;
    int uneven = 0;
    QSet<QRgb> greys;
    for (int row = 0; row < 100; ++row) {
        for (int col = 0; col < 100; ++col) {
            const QPoint corner = origin + QPoint(col * pitch, row * pitch);
            const QRgb grey = screen.pixel(corner);
            greys.insert(grey);
            bool uniform = qRed(grey) == qGreen(grey) && qGreen(grey) == qBlue(grey);
            for (int p = 0; p < pitch * pitch && uniform; ++p)
                uniform = screen.pixel(corner + QPoint(p % pitch, p / pitch)) == grey;
            uneven += uniform ? 0 : 1;
        }
    }
    EXPECT_EQ(uneven, 0);
    // A grown crystal, not an empty field: the check above had edges to smooth.
    EXPECT_GE(greys.size(), 3);

    program.terminate();
    if (!program.waitForFinished(5000)) {
        program.kill();
        program.waitForFinished(5000);
    }
}

} // namespace
