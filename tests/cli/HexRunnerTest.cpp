#include "RunnerProcess.h"
#include "SweepPlan.h"
#include "ValueList.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QImage Grey(const QString& path) {
    return QImage(path).convertToFormat(QImage::Format_Grayscale8);
}

TEST(HexRunner, DefaultLatticeAndItsResetPicture) {
    QTemporaryDir dir;
    const TFinished finished =
        RunRunnerToEnd({"--lattice", "hex", "--steps", "0", "--png", "p.png"}, dir.path());
    ASSERT_EQ(finished.ExitCode, 0) << finished.Err.toStdString();
    const QImage picture = Grey(dir.filePath("p.png"));
    // 101 x 116 cells of 8 x 7 pixels, odd rows 4 pixels to the right.
    ASSERT_EQ(picture.size(), QSize(812, 812));
    // The seed, column 50 of row 58 (even), is the only white block: pixels 400 to 407 across,
    // 406 to 412 down.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const bool seed = x >= 400 && x < 408 && y >= 406 && y < 413;
            ASSERT_EQ(picture.constScanLine(y)[x], seed ? 255 : 0) << "(" << x << ", " << y << ")";
        }
}

TEST(HexRunner, RefusedCommandLinesWriteNothing) {
    const struct {
        QStringList Arguments;
        const char* Message;
    } cases[] = {
        {{"--lattice", "hex", "--rows", "7"},
         "--rows: '7' is odd, but the rows of a hex lattice close into a torus only in an even "
         "number"},
        {{"--lattice", "hex", "--rows", "1", "--cols", "4"}, "--rows: '1' is odd"},
        {{"--lattice", "triangle"}, "--lattice: 'triangle' is neither square nor hex"},
        {{"--lattice", "Hex"}, "--lattice: 'Hex' is neither square nor hex"},
        // 8 pixels a column and 4 for the odd rows: 8192 columns are 65540 pixels.
        {{"--lattice", "hex", "--cols", "8192", "--rows", "2", "--gif", "m.gif"},
         "--gif: the picture of --cols 8192 --rows 2 is 65540 x 14 pixels, but a GIF holds at "
         "most 65535 a side"},
        {{"--lattice", "hex", "--beta", "0.3,0.4", "--rows", "9", "--out", "sweep"},
         "--rows: '9' is odd"},
    };
    for (const auto& c : cases)
        ExpectRefused(c.Arguments, c.Message);
    // The largest hex GIF that fits.
    QTemporaryDir dir;
    const TFinished fits =
        RunRunnerToEnd({"--lattice", "hex", "--cols", "8191", "--rows", "2", "--steps", "1",
                        "--gif", "m.gif", "--curve", "/dev/null"},
                       dir.path());
    EXPECT_EQ(fits.ExitCode, 0) << fits.Err.toStdString();
}

TEST(HexRunner, ShardsOfOneKindMergeAndOtherKindsAreRefused) {
    QTemporaryDir dir;
    const QStringList sweep{"--lattice", "hex",    "--cols",  "12",      "--rows",
                            "10",        "--beta", "0.3,0.5", "--alpha", "0.002,0.01",
                            "--steps",   "15",     "--jobs",  "1"};
    for (const char* shard : {"1/2", "2/2"}) {
        const TFinished part =
            RunRunnerToEnd(sweep + QStringList{"--out", "parts", "--shard", shard}, dir.path());
        ASSERT_EQ(part.ExitCode, 0) << part.Err.toStdString();
    }
    const TFinished merged = RunRunnerToEnd({"--sheet", "parts"}, dir.path());
    ASSERT_EQ(merged.ExitCode, 0) << merged.Err.toStdString();
    const TFinished whole = RunRunnerToEnd(sweep + QStringList{"--out", "whole"}, dir.path());
    ASSERT_EQ(whole.ExitCode, 0) << whole.Err.toStdString();
    const QDir parts(dir.filePath("parts"));
    const QDir all(dir.filePath("whole"));
    EXPECT_EQ(Grey(parts.filePath("sheet.png")), Grey(all.filePath("sheet.png")));
    EXPECT_EQ(Grey(parts.filePath("beta=0.5_alpha=0.01.png")).size(), QSize(100, 70));

    // The same sweep on the square lattice is another sweep: its parts do not go in there.
    QStringList square = sweep;
    square[1] = "square";
    const TFinished other =
        RunRunnerToEnd(square + QStringList{"--out", "parts", "--shard", "1/2"}, dir.path());
    EXPECT_EQ(other.ExitCode, 2);
    EXPECT_TRUE(other.Err.contains("holds another sweep's parts")) << other.Err.toStdString();
}

TEST(HexRunner, ManifestNamesTheLattice) {
    TSweepPlan plan;
    plan.Lattice = TLatticeKind::Hex;
    plan.Cols = 9;
    plan.Rows = 8;
    plan.RowValues = ValueList::Parse("0.3");
    plan.ColumnValues = ValueList::Parse("0.001,0.004");
    plan.ShardCount = 2;
    EXPECT_NE(plan.Manifest().find(R"("lattice": "hex")"), std::string::npos);
    EXPECT_TRUE(TSweepPlan::ReadManifest(plan.Manifest()) == plan);
    TSweepPlan square = plan;
    square.Lattice = TLatticeKind::Square;
    EXPECT_FALSE(square == plan);

    // A sweep written before there was a choice of lattice is square.
    const TSweepPlan old = TSweepPlan::ReadManifest(
        R"({"cols":9,"rows":7,"steps":20,"beta":["0.1"],"alpha":["0.1"],"shards":2})");
    EXPECT_EQ(old.Lattice, TLatticeKind::Square);
    for (
        const char* refused :
        {R"({"lattice":"triangle","cols":9,"rows":8,"steps":20,"beta":["0.1"],"alpha":["0.1"],"shards":2})",
         R"({"lattice":6,"cols":9,"rows":8,"steps":20,"beta":["0.1"],"alpha":["0.1"],"shards":2})",
         R"({"lattice":"hex","cols":9,"rows":7,"steps":20,"beta":["0.1"],"alpha":["0.1"],"shards":2})"})
        EXPECT_THROW(TSweepPlan::ReadManifest(refused), std::runtime_error) << refused;
}

} // namespace
