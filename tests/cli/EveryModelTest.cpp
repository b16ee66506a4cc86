#include "ModelDescription.h"
#include "PngFile.h"
#include "RunDescription.h"
#include "RunnerProcess.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A small sweep of each model: two runs along its rows, so that each of two shards holds one.
struct TShardedSweep {
    const char* Model;
    QStringList Arguments;
};

void PrintTo(const TShardedSweep& sweep, std::ostream* out) {
    *out << sweep.Model;
}

class ShardMerge : public testing::TestWithParam<TShardedSweep> {};

// Every model's sweep in two shards merges into the curves, the sheet and the table (where the
// model has one) of the same sweep grown in one go, whether its runs end by themselves or not.
TEST_P(ShardMerge, PartsMergeIntoTheWholeSweep) {
    const TShardedSweep& sweep = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList arguments =
        QStringList{"--model", sweep.Model, "--jobs", "1"} + sweep.Arguments;
    const TFinished whole = RunRunnerToEnd(arguments + QStringList{"--out", "whole"}, dir.path());
    ASSERT_EQ(whole.ExitCode, 0) << whole.Err.toStdString();
    for (const char* shard : {"1/2", "2/2"}) {
        const TFinished part =
            RunRunnerToEnd(arguments + QStringList{"--out", "parts", "--shard", shard}, dir.path());
        ASSERT_EQ(part.ExitCode, 0) << part.Err.toStdString();
    }
    const TFinished merged = RunRunnerToEnd({"--sheet", "parts"}, dir.path());
    ASSERT_EQ(merged.ExitCode, 0) << merged.Err.toStdString();
    const bool table = FindModel(sweep.Model)->StepTable;
    EXPECT_EQ(QFile::exists(dir.filePath("whole/table.csv")), table);
    for (const char* name : {"curves.csv", "sheet.png", "table.csv"}) {
        if (std::string_view(name) == "table.csv" && !table)
            continue;
        const QByteArray expected = Read(dir.filePath(QString("whole/") + name));
        EXPECT_FALSE(expected.isEmpty()) << name;
        EXPECT_EQ(Read(dir.filePath(QString("parts/") + name)), expected) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Models, ShardMerge,
    testing::Values(
        TShardedSweep{"frostbloom",
                      {"--cols", "9", "--rows", "9", "--steps", "12", "--beta", "0.3,0.4",
                       "--alpha", "0.01"}},
        TShardedSweep{"reiter", {"--radius", "8", "--beta", "0.4,0.5", "--gamma", "0.01"}},
        TShardedSweep{
            "gravner-griffeath",
            {"--preset", "fig2br", "--radius", "10", "--rho", "0.6,0.64", "--beta", "1.6"}},
        TShardedSweep{"gravner-griffeath-3d",
                      {"--radius", "8", "--height", "4", "--beta01", "2,3", "--beta10", "2.1"}}),
    [](const testing::TestParamInfo<TShardedSweep>& info) {
        std::string name = info.param.Model;
        std::erase(name, '-');
        return name;
    });

// A single run of each model with --reference writes the fast kernel's curve, field and
// picture byte for byte.
struct TReferenceRun {
    const char* Model;
    QStringList Arguments;
};

void PrintTo(const TReferenceRun& run, std::ostream* out) {
    *out << run.Model;
}

class ReferenceRun : public testing::TestWithParam<TReferenceRun> {};

TEST_P(ReferenceRun, WritesTheFastKernelsBytes) {
    const TReferenceRun& run = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList arguments =
        QStringList{"--model", run.Model, "--threads", "2"} + run.Arguments;
    for (const char* kind : {"fast", "reference"}) {
        QStringList outputs{"--curve", QString(kind) + ".csv", "--field", QString(kind) + ".txt",
                            "--png",   QString(kind) + ".png"};
        if (std::string_view(kind) == "reference")
            outputs << "--reference";
        const TFinished finished = RunRunnerToEnd(arguments + outputs, dir.path());
        ASSERT_EQ(finished.ExitCode, 0) << finished.Err.toStdString();
    }
    for (const char* ending : {".csv", ".txt", ".png"}) {
        const QByteArray fast = Read(dir.filePath(QString("fast") + ending));
        EXPECT_GT(fast.size(), 100) << ending;
        EXPECT_EQ(Read(dir.filePath(QString("reference") + ending)), fast) << ending;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Models, ReferenceRun,
    testing::Values(TReferenceRun{"frostbloom",
                                  {"--lattice", "hex", "--cols", "15", "--rows", "14", "--steps",
                                   "30", "--alpha", "0.02"}},
                    TReferenceRun{"reiter", {"--radius", "7", "--gamma", "0.01"}},
                    TReferenceRun{"gravner-griffeath", {"--preset", "fig2br", "--radius", "9"}},
                    TReferenceRun{"gravner-griffeath-3d",
                                  {"--preset", "column", "--radius", "6", "--height", "5"}}),
    [](const testing::TestParamInfo<TReferenceRun>& info) {
        std::string name = info.param.Model;
        std::erase(name, '-');
        return name;
    });

// The run that the picture at path describes.
RunDescription::TPicturedRun PictureRun(const QString& path) {
    std::string text;
    std::string error;
    EXPECT_TRUE(ReadPngText(QFile::encodeName(path).toStdString(), RunDescriptionKeyword,
                            RunDescription::MostBytes, text, error))
        << error;
    return RunDescription::Read(text);
}

// A run of each model stopped at a tick with --state and gone on from there with --resume writes
// the whole run's curve and field byte for byte, and its picture's pixels; the picture says that
// it went on from the state.
class StateResume : public testing::TestWithParam<TReferenceRun> {};

TEST_P(StateResume, GoesOnAsIfItNeverStopped) {
    const TReferenceRun& run = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList model = QStringList{"--model", run.Model} + run.Arguments;
    const QStringList outputs{"--curve", "X.csv", "--field", "X.txt", "--png", "X.png"};
    const auto named = [&](const char* name) {
        return QStringList(outputs).replaceInStrings("X", name);
    };
    const TFinished whole = RunRunnerToEnd(
        model + QStringList{"--steps", "60", "--threads", "3"} + named("whole"), dir.path());
    ASSERT_EQ(whole.ExitCode, 0) << whole.Err.toStdString();
    const TFinished first = RunRunnerToEnd(
        model + QStringList{"--steps", "25", "--curve", "/dev/null", "--state", "s.h5"},
        dir.path());
    ASSERT_EQ(first.ExitCode, 0) << first.Err.toStdString();
    const TFinished resumed = RunRunnerToEnd(
        QStringList{"--resume", "s.h5", "--steps", "60", "--threads", "2"} + named("resumed"),
        dir.path());
    ASSERT_EQ(resumed.ExitCode, 0) << resumed.Err.toStdString();
    for (const char* ending : {".csv", ".txt"}) {
        const QByteArray expected = Read(dir.filePath(QString("whole") + ending));
        EXPECT_GT(expected.size(), 100) << ending;
        EXPECT_EQ(Read(dir.filePath(QString("resumed") + ending)), expected) << ending;
    }
    const QImage expected(dir.filePath("whole.png"));
    ASSERT_FALSE(expected.isNull());
    EXPECT_EQ(QImage(dir.filePath("resumed.png")), expected);
    const RunDescription::TPicturedRun wholeRun = PictureRun(dir.filePath("whole.png"));
    const RunDescription::TPicturedRun resumedRun = PictureRun(dir.filePath("resumed.png"));
    EXPECT_EQ(wholeRun.ResumedAt, std::nullopt);
    EXPECT_EQ(resumedRun.ResumedAt, 25);
    EXPECT_EQ(resumedRun.Tick, wholeRun.Tick);
    EXPECT_EQ(RunDescription::SetupText(resumedRun.Setup),
              RunDescription::SetupText(wholeRun.Setup));
}

INSTANTIATE_TEST_SUITE_P(
    Models, StateResume,
    testing::Values(TReferenceRun{"frostbloom",
                                  {"--cols", "15", "--rows", "13", "--alpha", "0.02"}},
                    TReferenceRun{"frostbloom",
                                  {"--lattice", "hex", "--cols", "15", "--rows", "14",
                                   "--precision", "double", "--alpha", "0.02"}},
                    TReferenceRun{"reiter", {"--radius", "9", "--gamma", "0.01"}},
                    TReferenceRun{"gravner-griffeath",
                                  {"--preset", "fig2br", "--radius", "9", "--sigma", "0.01"}},
                    TReferenceRun{"gravner-griffeath-3d",
                                  {"--radius", "7", "--height", "4", "--sigma", "0.01"}}),
    [](const testing::TestParamInfo<TReferenceRun>& info) {
        std::string name = info.param.Model;
        std::erase(name, '-');
        return name + std::to_string(info.index);
    });

// A file that is no state of this program, or of a later one, is refused in one line that names
// it, and the run writes nothing.
TEST(StateResume, RefusesWhatIsNoStateOfItsOwn) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile text(dir.filePath("notes.h5"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a state\n");
    text.close();
    const TFinished notHdf5 =
        RunRunnerToEnd({"--resume", "notes.h5", "--curve", "c.csv"}, dir.path());
    EXPECT_EQ(notHdf5.ExitCode, 2);
    EXPECT_EQ(notHdf5.Err, "frostbloom-run: --resume: 'notes.h5' is not a state file (not "
                           "HDF5)\n");
    EXPECT_FALSE(QFile::exists(dir.filePath("c.csv")));
    const TFinished beside = RunRunnerToEnd({"--resume", "notes.h5", "--beta", "0.4"}, dir.path());
    EXPECT_EQ(beside.ExitCode, 2);
    EXPECT_TRUE(beside.Err.contains("--beta: not with --resume")) << beside.Err.toStdString();
}

} // namespace
