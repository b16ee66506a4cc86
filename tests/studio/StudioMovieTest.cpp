#include "RunCommand.h"
#include "StudioTestSupport.h"

#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Stepped one tick at a time, every tick is shown, and the movie recorded from the reset holds
// the runner's --gif frames: the same file, byte for byte, in either colour map.
TEST(StudioMovie, SingleStepsRecordTheRunnersMovie) {
    for (const int colours : {0, 1}) {
        SCOPED_TRACE(colours);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        TStudioWindow window(2);
        window.findChild<QComboBox*>("ColoursBox")->setCurrentIndex(colours);
        // The window's own first reset, then the click's: the movie starts once the click's
        // frame, a picture of its own, has been shown.
        ASSERT_TRUE(WaitUntil([&] { return GrownTo(window, 0); }));
        const qint64 first = window.Frame()->Cells.cacheKey();
        QTest::mouseClick(window.findChild<QPushButton*>("ResetButton"), Qt::LeftButton);
        ASSERT_TRUE(WaitUntil(
            [&] { return GrownTo(window, 0) && window.Frame()->Cells.cacheKey() != first; }));

        const QString movie = folder.filePath("studio.gif");
        ASSERT_EQ(window.StartMovie(movie), "");
        EXPECT_NE(window.StartMovie(movie), ""); // one movie at a time
        constexpr int steps = 6;
        for (int step = 1; step <= steps; ++step) {
            QTest::mouseClick(window.findChild<QPushButton*>("StepButton"), Qt::LeftButton);
            ASSERT_TRUE(WaitUntil([&] { return GrownTo(window, step); }));
        }
        ASSERT_EQ(window.FinishMovie(), "");

        QStringList arguments =
            RunArguments(window.Frame()->Setup, steps, window.Colours(), "unused.png");
        const qsizetype png = arguments.indexOf("--png");
        ASSERT_GE(png, 0);
        arguments[png] = "--gif";
        arguments[png + 1] = "runner.gif";
        ASSERT_EQ(RunShell(ShellLine(QStringLiteral("frostbloom-run"), arguments), folder.path()),
                  0);
        const QByteArray runner = FileBytes(folder.filePath("runner.gif"));
        ASSERT_FALSE(runner.isEmpty());
        EXPECT_TRUE(FileBytes(movie) == runner);
    }
}

// A movie with no frame shown since it started is not written; ending one that never started
// says so.
TEST(StudioMovie, NothingShownWritesNothing) {
    QTemporaryDir folder;
    TStudioWindow window(2);
    ASSERT_TRUE(WaitUntil([&] { return window.Frame().has_value(); }));
    EXPECT_NE(window.FinishMovie(), "");
    const QString movie = folder.filePath("empty.gif");
    ASSERT_EQ(window.StartMovie(movie), "");
    EXPECT_NE(window.FinishMovie(), "");
    EXPECT_FALSE(QFile::exists(movie));
}

} // namespace
