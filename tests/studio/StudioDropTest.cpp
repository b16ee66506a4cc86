#include "CurveChart.h"
#include "ParameterRow.h"
#include "RunCommand.h"
#include "StudioTestSupport.h"

#include <QAction>
#include <QImage>
#include <QLineSeries>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct TDroppedState {
    const char* Name;
    // The runner's words for the run, its length and outputs left out.
    QStringList Run;
    int Saved;  // the tick of the state file
    int GoesOn; // the step the window grows it on to
};

void PrintTo(const TDroppedState& state, std::ostream* out) {
    *out << state.Name;
}

QString Runner() {
    return QStringLiteral("frostbloom-run");
}

class StudioDroppedState : public testing::TestWithParam<TDroppedState> {};

// A state file the runner wrote, dropped on the window, opens paused at its tick with its
// parameters in the fields and its curve in the chart; grown on, it gives the runner's picture of
// the whole run, and so does the command copied for it.
TEST_P(StudioDroppedState, OpensAtItsTickAndGrowsOnAsTheRunner) {
    const TDroppedState& state = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString statePath = folder.filePath("saved state.h5");
    ASSERT_EQ(RunShell(ShellLine(Runner(),
                                 state.Run + QStringList{"--steps", QString::number(state.Saved),
                                                         "--state", statePath}),
                       folder.path()),
              0);
    ASSERT_EQ(RunShell(ShellLine(Runner(),
                                 state.Run + QStringList{"--steps", QString::number(state.GoesOn),
                                                         "--png", "whole.png"}),
                       folder.path()),
              0);
    const QByteArray whole = FileBytes(folder.filePath("whole.png"));
    ASSERT_FALSE(whole.isEmpty());

    TStudioWindow window(2);
    window.show();
    ASSERT_TRUE(Drop(window, statePath));
    ASSERT_TRUE(WaitUntil([&] { return GrownTo(window, state.Saved); }))
        << window.statusBar()->currentMessage().toStdString();
    EXPECT_TRUE(window.Frame()->From);
    EXPECT_EQ(window.FieldSetup().Model, window.Frame()->Setup.Model);
    for (std::size_t i = 0; i < window.FieldSetup().Values.size(); ++i)
        EXPECT_EQ(window.FieldSetup().Values[i].Text, window.Frame()->Setup.Values[i].Text);
    const auto& chart = *window.findChild<TCurveChart*>("CurveChart");
    ASSERT_TRUE(WaitUntil([&] { return chart.Series().count() > 0; }));
    EXPECT_EQ(chart.Series().at(chart.Series().count() - 1).x(), state.Saved);

    window.findChild<QSpinBox*>("RunToBox")->setValue(state.GoesOn);
    QTest::mouseClick(window.findChild<QPushButton*>("RunToButton"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return GrownTo(window, state.GoesOn); }));
    // The pixels are the whole run's; the file says the run went on from the state, as the
    // runner's picture of the same --resume does.
    const QString studio = folder.filePath("studio.png");
    ASSERT_EQ(window.SavePicture(studio), "");
    EXPECT_EQ(QImage(studio), QImage(folder.filePath("whole.png")));
    EXPECT_EQ(PictureRun(studio).ResumedAt, state.Saved);
    const std::optional<QString> command = window.Command();
    ASSERT_TRUE(command) << window.CommandRefusal();
    EXPECT_TRUE(command->contains("--resume")) << command->toStdString();
    QString errors;
    ASSERT_EQ(RunShell(*command, folder.path(), &errors), 0) << errors.toStdString();
    EXPECT_TRUE(FileBytes(folder.filePath("frostbloom.png")) == FileBytes(studio))
        << command->toStdString();

    // A Reset starts from the fields; Undo gives back the run from the state, at its step.
    QTest::mouseClick(window.findChild<QPushButton*>("ResetButton"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return GrownTo(window, 0) && !window.Frame()->From; }));
    window.findChild<QAction*>("UndoAction")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return GrownTo(window, state.GoesOn) && window.Frame()->From; }));
    ASSERT_EQ(window.SavePicture(folder.filePath("undone.png")), "");
    EXPECT_TRUE(FileBytes(folder.filePath("undone.png")) == FileBytes(studio));
}

INSTANTIATE_TEST_SUITE_P(
    Models, StudioDroppedState,
    testing::Values(TDroppedState{"reiter", {"--model", "reiter", "--radius", "30"}, 40, 70},
                    TDroppedState{"frostbloom_hex_double",
                                  {"--lattice", "hex", "--cols", "41", "--rows", "40",
                                   "--precision", "double", "--alpha", "0.003"},
                                  35,
                                  60}));

// A file that is neither a state nor a session, or a state file that does not read, is refused in
// the status line and the run shown stays as it was.
TEST(StudioDrop, FilesItCannotOpenChangeNothing) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString broken = folder.filePath("broken.h5");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\x89HDF\r\n\x1a\n", 8) + QByteArray(100, 'x'));
    file.close();
    const QString text = folder.filePath("notes.txt");
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("a crystal grew here\n");
    notes.close();

    TStudioWindow window(1);
    window.show();
    window.Parameter("beta")->SetText(QStringLiteral("0.31"));
    ASSERT_TRUE(WaitUntil([&] { return window.Frame() && window.Frame()->Step == 0; }));
    const std::uint64_t run = window.Frame()->Run;
    for (const QString& path : {broken, text, folder.filePath("missing.h5")}) {
        SCOPED_TRACE(path.toStdString());
        Drop(window, path);
        const QString message = window.statusBar()->currentMessage();
        EXPECT_TRUE(message.startsWith("Not opened: ") && message.contains(path))
            << message.toStdString();
        EXPECT_EQ(window.Parameter("beta")->GoodText(), "0.31");
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(window.Frame()->Run, run);
}

} // namespace
