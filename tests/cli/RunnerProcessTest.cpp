#include "RunnerProcess.h"
#include "FieldText.h"
#include "GrowthRun.h"
#include "Licence.h"
#include "SweepPlan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

TEST(RunnerProcess, DefaultRunFreezesOnScheduleOnStandardOutput) {
    QTemporaryDir dir;
    const TFinished done = RunRunner({"--steps", "32"}, dir.path());
    ASSERT_EQ(done.ExitCode, 0) << done.Err.toStdString();
    EXPECT_TRUE(done.Err.isEmpty()) << done.Err.toStdString();
    const QList<QByteArray> lines = done.Out.split('\n');
    ASSERT_EQ(lines.size(), 1 + 32 + 1);
    EXPECT_EQ(lines[0], "step,developed");
    for (int tick = 1; tick <= 5; ++tick)
        EXPECT_EQ(lines[tick], QByteArray::number(tick) + ",1");
    EXPECT_EQ(lines[6], "6,5");
    EXPECT_EQ(lines[13], "13,5");
    EXPECT_EQ(lines[14], "14,9");
    EXPECT_EQ(lines[23], "23,13");
    EXPECT_EQ(lines[32], "32,17");
    EXPECT_TRUE(Entries(dir.path()).isEmpty());
}

TEST(RunnerProcess, FilesHoldTheCurveTheFieldAndThePicture) {
    QTemporaryDir dir;
    Write(dir.filePath("f.csv"), "an older file\n");
    const TFinished done =
        RunRunner({"--cols", "9", "--rows", "7", "--beta", "0.35", "--alpha", "0.003", "--steps",
                   "20", "--curve", "c.csv", "--field", "f.csv", "--png", "p.png"},
                  dir.path());
    ASSERT_EQ(done.ExitCode, 0) << done.Err.toStdString();
    EXPECT_TRUE(done.Out.isEmpty());
    EXPECT_EQ(Entries(dir.path()), (QStringList{"c.csv", "f.csv", "p.png"}));

    const TLone lone = GrowHere(9, 7, 0.35L, 0.003L, 20);
    EXPECT_EQ(Read(dir.filePath("c.csv")), lone.Curve);
    EXPECT_EQ(Read(dir.filePath("f.csv")), lone.Field);
    const QImage png(dir.filePath("p.png"));
    EXPECT_EQ(png.size(), QSize(36, 28));
    EXPECT_EQ(png.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(png, lone.Picture);
}

TEST(RunnerProcess, PictureAfterTheResetAndAfterOneTick) {
    QTemporaryDir dir;
    for (const char* steps : {"0", "1"}) {
        const TFinished done =
            RunRunner({"--steps", steps, "--curve", "/dev/null", "--png", "p.png"}, dir.path());
        ASSERT_EQ(done.ExitCode, 0) << done.Err.toStdString();
        const QImage png(dir.filePath("p.png"));
        ASSERT_EQ(png.size(), QSize(404, 404));
        const bool reset = std::string(steps) == "0";
        for (int y = 0; y < 404; ++y)
            for (int x = 0; x < 404; ++x) {
                const bool seed = x >= 200 && x <= 203 && y >= 200 && y <= 203;
                const bool far = std::abs(x / 4 - 50) > 2 || std::abs(y / 4 - 50) > 2;
                const int grey = qGray(png.pixel(x, y));
                if (seed) {
                    ASSERT_EQ(grey, reset ? 255 : 230) << x << "," << y;
                } else if (reset || far) {
                    ASSERT_EQ(grey, reset ? 0 : 38) << x << "," << y;
                }
            }
    }
    EXPECT_EQ(QFileInfo("/dev/null").isFile(), false);
}

struct TBadLine {
    QStringList Arguments;
    std::vector<const char*> Named; // what the one line must name
};

// Every refused command line: exit status 2, one line naming the option and the value, nothing
// written anywhere.
TEST(RunnerProcess, RefusedCommandLinesWriteNothing) {
    const TBadLine cases[] = {
        {{"--cols", "0"}, {"--cols", "'0'", "below 1"}},
        {{"--rows", "-3"}, {"--rows", "'-3'"}},
        {{"--cols", "12x"}, {"--cols", "'12x' is not a valid integer value"}},
        {{"--steps", "-1"}, {"--steps", "'-1'", "negative"}},
        {{"--steps", "1.5"}, {"--steps", "'1.5' is not a valid integer value"}},
        {{"--beta", "abc"}, {"--beta", "'abc' is not a valid floating point value"}},
        {{"--beta", "0.3\n0.4"}, {"--beta", "'0.3?0.4' is not a valid floating point value"}},
        {{"--alpha", "1e5000"}, {"--alpha", "'1e5000' is not a valid floating point value"}},
        {{"--beta", "0,3"}, {"--beta", "'0,3'", "--out"}},
        {{"--bogus"}, {"Unknown option 'bogus'"}},
        {{"-x"}, {"Unknown option 'x'"}},
        {{"stray"}, {"unexpected argument 'stray'"}},
        {{"--cols"}, {"--cols"}},
        {{"--cols", "100000", "--rows", "100000"}, {"--cols 100000 --rows 100000", "memory"}},
        {{"--field", "-"}, {"--field", "'-'", "--curve"}},
        {{"--curve", "a.csv", "--png", "./a.csv"}, {"--png", "'./a.csv'", "--curve"}},
        {{"--curve", ""}, {"--curve", "empty"}},
        {{"--beta", "0.3:0.5", "--out", "d"}, {"--beta", "'0.3:0.5'", "START:STOP:STEP"}},
        {{"--beta", "0.3:0.5:0", "--out", "d"}, {"--beta", "'0.3:0.5:0'", "zero"}},
        {{"--alpha", "0.003:0.001:0.001", "--out", "d"},
         {"--alpha", "'0.003:0.001:0.001'", "sign"}},
        {{"--beta", "0:1:0.0001", "--out", "d"}, {"--beta", "'0:1:0.0001'", "10000"}},
        {{"--beta", "0.3,,0.4", "--out", "d"}, {"--beta", "'0.3,,0.4'", "empty"}},
        {{"--beta", "0.3,0.3", "--out", "d"}, {"--beta", "'0.3' twice"}},
        {{"--beta", "0.1:0.2:0.1,0.5", "--out", "d"}, {"--beta", "mixes"}},
        {{"--shard", "3/2", "--out", "d"}, {"--shard", "'3/2'"}},
        {{"--shard", "0/4", "--out", "d"}, {"--shard", "'0/4'"}},
        {{"--shard", "2", "--out", "d"}, {"--shard", "'2'"}},
        {{"--shard", "a/b", "--out", "d"}, {"--shard", "'a/b'"}},
        {{"--shard", "1/2"}, {"--shard", "--out"}},
        {{"--jobs", "0", "--out", "d"}, {"--jobs", "'0'"}},
        {{"--beta", "0.3,0.4", "--out", "d", "--png", "p.png"}, {"--png", "single run"}},
        {{"--beta", "0.3,0.4", "--out", "d", "--curve", "-"}, {"--curve", "single run"}},
        {{"--out", "d", "--field", "f.csv"}, {"--field", "single run"}},
        {{"--sheet", "d", "--steps", "5"}, {"--sheet", "--steps"}},
        {{"--sheet", "d"}, {"--sheet", "'d'", "sweep.json"}},
        // A picture wider than the PNG encoder writes, known before the run.
        {{"--cols", "250001", "--rows", "1", "--steps", "0", "--png", "w.png", "--field", "f.csv"},
         {"--cols", "'250001'", "1000004", "1000000"}},
        {{"--rows", "250001", "--cols", "1", "--beta", "0.3,0.4", "--out", "d"},
         {"--rows", "'250001'"}},
        // A hex cell is 8 x 7 pixels, and odd rows shift by 4.
        {{"--lattice", "hex", "--cols", "125000", "--rows", "2", "--steps", "0", "--png", "w.png"},
         {"--cols", "'125000'", "1000004"}},
        {{"--lattice", "hex", "--rows", "142858", "--cols", "2", "--beta", "0.3,0.4", "--out", "d"},
         {"--rows", "'142858'", "1000006"}},
        {{"--jobs", "9000", "--beta", "0.3,0.4", "--out", "d"}, {"--jobs", "'9000'"}},
        // Counting at a scale no value's text carries would take seconds before anything runs.
        {{"--beta", "0:0:1e-1000000000", "--out", "d"}, {"--beta", "'0:0:1e-1000000000'", "finer"}},
    };
    for (const TBadLine& c : cases) {
        const std::string line = c.Arguments.join(' ').toStdString();
        QTemporaryDir dir;
        const TFinished done = RunRunner(c.Arguments, dir.path());
        EXPECT_EQ(done.ExitCode, 2) << line;
        EXPECT_TRUE(done.Out.isEmpty()) << line;
        EXPECT_TRUE(done.Err.startsWith("frostbloom-run: "))
            << line << ": " << done.Err.toStdString();
        EXPECT_EQ(done.Err.count('\n'), 1) << line << ": " << done.Err.toStdString();
        EXPECT_TRUE(done.Err.endsWith('\n')) << line;
        for (const char* named : c.Named)
            EXPECT_TRUE(done.Err.contains(named))
                << line << ": " << done.Err.toStdString() << " does not name " << named;
        EXPECT_TRUE(Entries(dir.path()).isEmpty()) << line;
    }
}

TEST(RunnerProcess, HelpAndVersion) {
    QTemporaryDir dir;
    const TFinished version = RunRunner({"--version"}, dir.path());
    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_EQ(version.Out, QByteArray("frostbloom-run " FROSTBLOOM_VERSION "\n") + LicenceNotice);
    EXPECT_TRUE(version.Out.contains("GPL-3.0-or-later"));
    const TFinished help = RunRunner({"--help"}, dir.path());
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_TRUE(help.Out.contains("--sheet <DIR>"));
    EXPECT_TRUE(help.Out.contains("(default: 500)"));
}

// A tick that fails: the curve up to the last completed tick, the error with its tick and cell,
// status 1, and the other outputs left as they were. A tick includes the grey pass, so a supply
// of 1e17 fails during tick 4, when the frozen cells' vapour x 25 leaves the 64-bit range, as in
// the window; the first of them in row order is the seed's (column 4, row 4) upper left
// neighbour, which has had the supply as long as the seed.
TEST(RunnerProcess, AFailedTickKeepsTheCurveAndNothingElse) {
    const TLone lone = GrowHere(9, 7, 0.3L, 1e17L, 100);
    ASSERT_EQ(lone.Outcome, TGrowthRun::TOutcome::Failed);
    ASSERT_EQ(lone.Error, "tick 4, row 3, column 3: Invalid floating point operation");
    ASSERT_EQ(lone.Curve.count('\n'), 4); // the header and ticks 1 to 3

    QTemporaryDir dir;
    Write(dir.filePath("f.csv"), "an older file\n");
    const TFinished done =
        RunRunner({"--cols", "9", "--rows", "7", "--alpha", "1e17", "--steps", "100", "--curve",
                   "c.csv", "--field", "f.csv", "--png", "p.png"},
                  dir.path());
    EXPECT_EQ(done.ExitCode, 1);
    EXPECT_EQ(done.Err, QByteArray("frostbloom-run: ") + lone.Error.c_str() + "\n");
    EXPECT_EQ(Read(dir.filePath("c.csv")), lone.Curve);
    EXPECT_EQ(Read(dir.filePath("f.csv")), "an older file\n");
    EXPECT_EQ(Entries(dir.path()), (QStringList{"c.csv", "f.csv"}));

    // On standard output the curve ends at the same tick.
    const TFinished piped =
        RunRunner({"--cols", "9", "--rows", "7", "--alpha", "1e17", "--steps", "100"}, dir.path());
    EXPECT_EQ(piped.ExitCode, 1);
    EXPECT_EQ(piped.Out, lone.Curve);
}

// The grey of a vapour whose product leaves the extended range is an overflow, checked before
// the rounding; outside the 64-bit range after it, an invalid operation. With or without a
// picture, the run fails during tick 1 and its curve holds the header alone.
TEST(RunnerProcess, ATickWhoseGreysFailFailsTheRunWithOrWithoutAPicture) {
    struct Case {
        const char* alpha;
        const char* message;
    };
    // The seed (column 4, row 4) and its neighbours take the supply; the first of them in row
    // order is the first whose grey fails.
    for (const Case c : {Case{"1e18", "tick 1, row 3, column 3: Invalid floating point operation"},
                         Case{"1e4931", "tick 1, row 3, column 3: Floating point overflow"}}) {
        for (const bool picture : {true, false}) {
            QTemporaryDir dir;
            QStringList arguments{"--cols", "9",       "--rows", "7",       "--alpha",
                                  c.alpha,  "--steps", "1",      "--curve", "c.csv"};
            if (picture)
                arguments << "--png"
                          << "p.png";
            const TFinished done = RunRunner(arguments, dir.path());
            EXPECT_EQ(done.ExitCode, 1) << c.alpha;
            EXPECT_EQ(done.Err, QByteArray("frostbloom-run: ") + c.message + "\n") << c.alpha;
            EXPECT_EQ(Read(dir.filePath("c.csv")), "step,developed\n") << c.alpha;
            EXPECT_EQ(Entries(dir.path()), (QStringList{"c.csv"})) << c.alpha;
        }
    }
}

} // namespace
