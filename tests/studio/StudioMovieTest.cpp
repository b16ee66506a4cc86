#include "RunCommand.h"
#include "StudioTestSupport.h"

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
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

        const QStringList arguments =
            RunArguments(window.Frame()->Setup, steps, window.Colours(), {"--gif", "runner.gif"});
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

// A movie of the run from its start, asked for at the step shown, is the runner's --gif of the
// same settings to that step, whatever frames the window showed or dropped meanwhile.
TEST(StudioMovie, FromTheStartIsTheRunnersMovie) {
    for (const char* colours : {"grey", "rings"}) {
        SCOPED_TRACE(colours);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        TStudioWindow window(2);
        auto* box = window.findChild<QComboBox*>("ColoursBox");
        box->setCurrentIndex(box->findText(colours));
        QTest::mouseClick(window.findChild<QPushButton*>("ResetButton"), Qt::LeftButton);
        window.findChild<QSpinBox*>("RunToBox")->setValue(40);
        QTest::mouseClick(window.findChild<QPushButton*>("RunToButton"), Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return GrownTo(window, 40); }));

        const QString movie = folder.filePath("studio.gif");
        ASSERT_EQ(window.SaveMovieFromStart(movie), "");
        const QStringList arguments =
            RunArguments(window.Frame()->Setup, 40, window.Colours(), {"--gif", "runner.gif"});
        ASSERT_EQ(RunShell(ShellLine(QStringLiteral("frostbloom-run"), arguments), folder.path()),
                  0);
        const QByteArray runner = FileBytes(folder.filePath("runner.gif"));
        ASSERT_FALSE(runner.isEmpty());
        EXPECT_TRUE(FileBytes(movie) == runner);
        // A refused path is the runner's refusal, and nothing is written.
        const QString nowhere = folder.filePath("missing/studio.gif");
        EXPECT_NE(window.SaveMovieFromStart(nowhere), "");
        EXPECT_FALSE(QFile::exists(nowhere));
    }
}

} // namespace
