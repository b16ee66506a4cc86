#include "CellForm.h"
#include "RealWindow.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The frame's widths that the window manager puts on the window: left, right, top, bottom.
QList<int> FrameExtents(const QString& id) {
    const QString answer =
        QString::fromLatin1(RunTool(QStringLiteral("xprop"), {"-id", id, "_NET_FRAME_EXTENTS"}));
    QList<int> extents;
    const QRegularExpression number(QStringLiteral("\\d+"));
    for (auto match = number.globalMatch(answer.section('=', 1)); match.hasNext();)
        extents << match.next().captured().toInt();
    return extents;
}

QSize InsideSize(const QString& id) {
    const QByteArray shell =
        RunTool(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", id});
    QSize size;
    for (const QByteArray& line : shell.split('\n')) {
        if (line.startsWith("WIDTH="))
            size.setWidth(line.mid(6).toInt());
        if (line.startsWith("HEIGHT="))
            size.setHeight(line.mid(7).toInt());
    }
    return size;
}

// Under a window manager that frames its windows (openbox), the frame measures 800 x 468.
TEST(FramedWindow, FrameMeasuresTheOuterSize) {
    QProcess manager;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Its settings and caches stay in the test's folder.
    environment.insert("HOME", RealWindowFolder());
    environment.insert("XDG_CONFIG_HOME", RealWindowFolder());
    environment.insert("XDG_CACHE_HOME", RealWindowFolder());
    manager.setProcessEnvironment(environment);
    manager.setWorkingDirectory(RealWindowFolder());
    manager.start(QStringLiteral("openbox"), {"--sm-disable"});
    ASSERT_TRUE(manager.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    while (!RunTool(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"})
                .contains("window id") &&
           waited.elapsed() < 20000)
        Spin(100);
    {
        TForm1 form;
        form.Timer1->stop();
        form.show();
        ASSERT_TRUE(WaitForExposed(form));
        Spin(500);
        const QString id = QString::number(form.winId());
        const QList<int> frame = FrameExtents(id);
        ASSERT_EQ(frame.size(), 4);
        EXPECT_GT(frame[2], 0) << "no title bar: the window manager did not frame the window";
        const QSize inside = InsideSize(id);
        EXPECT_EQ(inside.width() + frame[0] + frame[1], 800);
        EXPECT_EQ(inside.height() + frame[2] + frame[3], 468);
        EXPECT_EQ(form.frameGeometry().size(), QSize(800, 468));
    }
    manager.terminate();
    if (!manager.waitForFinished(5000)) {
        manager.kill();
        manager.waitForFinished(5000);
    }
}

} // namespace
