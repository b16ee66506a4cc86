#include "RunnerProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

namespace {

// What the runner says to an input that misleads it: one line that names the input, with the
// exit status of its kind.
struct TMessageCase {
    const char* Name;
    std::function<void(const QDir& dir)> Prepare; // may be empty
    QStringList Arguments;
    int ExitCode;
    QByteArray Line; // a whole line of standard error, its prefix included
    int Lines;       // lines of standard error in all
};

const QStringList Parts{"--cols", "9",       "--rows", "7", "--steps", "3",
                        "--beta", "0.3,0.4", "--out",  "p", "--shard", "1/2"};

void RunPart(const QDir& dir) {
    const TFinished part = RunRunnerToEnd(Parts, dir.path());
    ASSERT_EQ(part.ExitCode, 0) << part.Err.toStdString();
}

TEST(MessageTable, EachMisleadingInputGetsOneLineNamingIt) {
    const TMessageCase cases[] = {
        {"an option's value left out",
         {},
         {"--steps", "--beta", "0.3"},
         2,
         "frostbloom-run: --steps: missing value before --beta\n",
         1},
        {"two lists for one parameter",
         {},
         {"--beta", "0.3,0.4", "--beta", "0.5", "--out", "d"},
         2,
         "frostbloom-run: --beta: given 2 times, with the list '0.3,0.4'; give one list for a "
         "sweep's parameter\n",
         1},
        {"a file that cannot be replaced",
         {},
         {"--steps", "1", "--curve", "c.csv", "--png", "/proc/version"},
         1,
         "frostbloom-run: cannot write '/proc/version': no new file can be made in '/proc' to "
         "replace it with (No such file or directory)\n",
         1},
        {"a directory in place of a part",
         [](const QDir& dir) {
             RunPart(dir);
             ASSERT_TRUE(QFile::remove(dir.filePath("p/curves-1-of-2.csv")));
             ASSERT_TRUE(dir.mkdir("p/curves-1-of-2.csv"));
         },
         {"--sheet", "p"},
         1,
         "frostbloom-run: curves-1-of-2.csv: not a regular file\n",
         3},
        {"a named pipe in place of a picture",
         [](const QDir& dir) {
             RunPart(dir);
             const QString picture = dir.filePath("p/beta=0.3_alpha=0.002.png");
             ASSERT_TRUE(QFile::remove(picture));
             ASSERT_EQ(mkfifo(QFile::encodeName(picture).constData(), 0600), 0);
         },
         {"--sheet", "p"},
         1,
         "frostbloom-run: beta=0.3_alpha=0.002.png: not a regular file\n",
         3},
        // A value the model's rule cannot take is refused before the first tick, by the check
        // that the module and the studio use too.
        {"a value beyond double",
         {},
         {"--precision", "double", "--beta", "1e4000", "--steps", "1"},
         2,
         "frostbloom-run: --beta: '1e4000' is out of range (a double holds at most "
         "1.7976931348623157e+308)\n",
         1},
        {"a supply that overflows a Reiter cell",
         {},
         {"--model", "reiter", "--radius", "10", "--gamma", "1e308", "--steps", "1"},
         2,
         "frostbloom-run: --gamma: '1e308' is out of range (at most 4e+307: the first tick's sums "
         "must stay finite)\n",
         1},
        {"a reservoir that overflows the sum of seven",
         {},
         {"--model", "gg", "--radius", "10", "--rho", "1e308", "--steps", "1"},
         2,
         "frostbloom-run: --rho: '1e308' is out of range (at most 2e+307: the first tick's sum of "
         "seven must stay finite)\n",
         1},
        {"a threshold beyond double in 3D",
         {},
         {"--model", "gg3d", "--radius", "4", "--height", "2", "--beta10", "1e4000"},
         2,
         "frostbloom-run: --beta10: '1e4000' is out of range (a double holds at most "
         "1.7976931348623157e+308)\n",
         1},
        {"a scheduled value out of range",
         {},
         {"--model", "reiter", "--radius", "10", "--then", "5:gamma=1e308", "--steps", "9"},
         2,
         "frostbloom-run: --then: '5:gamma=1e308': gamma: '1e308' is out of range (at most "
         "4e+307: the first tick's sums must stay finite)\n",
         1},
        {"a sweep's value out of range",
         {},
         {"--model", "gg", "--radius", "10", "--rho", "0.5,3e307", "--steps", "1", "--out", "d"},
         2,
         "frostbloom-run: --rho: '3e307' is out of range (at most 2e+307: the first tick's sum of "
         "seven must stay finite)\n",
         1},
        {"a count beyond 32 bits",
         {},
         {"--steps", "99999999999"},
         2,
         "frostbloom-run: --steps: '99999999999' is above 2147483647\n",
         1},
        {"a side beyond 32 bits",
         {},
         {"--cols", "4294967297"},
         2,
         "frostbloom-run: --cols: '4294967297' is above 2147483647\n",
         1},
        {"a negative side beyond 32 bits",
         {},
         {"--rows", "-2147483649"},
         2,
         "frostbloom-run: --rows: '-2147483649' is below -2147483648\n",
         1},
        {"a hexadecimal count beyond 32 bits",
         {},
         {"--threads", "$100000000"},
         2,
         "frostbloom-run: --threads: '$100000000' is above $FFFFFFFF\n",
         1},
        {"a whole parameter beyond 32 bits",
         {},
         {"--model", "reiter", "--radius", "99999999999"},
         2,
         "frostbloom-run: --radius: '99999999999' is above 2147483647\n",
         1},
        {"an integer that is no integer",
         {},
         {"--steps", "12a"},
         2,
         "frostbloom-run: --steps: '12a' is not a valid integer value\n",
         1},
        // A value the rule takes whose tick fails: the tick and the first cell in row order
        // whose arithmetic fails, found by the model.
        {"a background whose greys leave 64 bits",
         {},
         {"--beta", "1e4000", "--steps", "3"},
         1,
         "frostbloom-run: tick 1, row 0, column 0: Invalid floating point operation\n",
         1},
        {"a supply whose seed's grey leaves 64 bits",
         {},
         {"--alpha", "1e308", "--steps", "3"},
         1,
         "frostbloom-run: tick 1, row 49, column 49: Invalid floating point operation\n",
         1},
        {"a Reiter supply that overflows at tick 5",
         {},
         {"--model", "reiter", "--radius", "10", "--gamma", "4e307", "--steps", "9"},
         1,
         "frostbloom-run: tick 5, row 11, column 11: Floating point overflow\n",
         1},
        {"a mesh of no format it knows",
         {},
         {"--mesh", "crystal.off"},
         2,
         "frostbloom-run: --mesh: 'crystal.off' ends in none of .stl, .obj, .ply or .glb\n",
         1},
        {"a mesh on the picture's file",
         {},
         {"--png", "c.stl", "--mesh", "c.stl"},
         2,
         "frostbloom-run: --mesh: 'c.stl' is already the file of --png\n",
         1},
        {"a mesh in a sweep",
         {},
         {"--beta", "0.3,0.4", "--out", "d", "--mesh", "c.stl"},
         2,
         "frostbloom-run: --mesh: only for a single run; a sweep writes its curves to "
         "DIR/curves.csv and its pictures into DIR (--out)\n",
         1},
    };
    for (const TMessageCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        if (c.Prepare)
            c.Prepare(QDir(dir.path()));
        const TFinished finished = RunRunnerToEnd(c.Arguments, dir.path());
        EXPECT_EQ(finished.ExitCode, c.ExitCode) << finished.Err.toStdString();
        EXPECT_TRUE(finished.Err.startsWith(c.Line) || finished.Err.contains("\n" + c.Line))
            << finished.Err.toStdString();
        EXPECT_EQ(finished.Err.count('\n'), c.Lines) << finished.Err.toStdString();
    }
}

// Given twice, an option keeps its last value, as in GNU tools, and --help says so.
TEST(MessageTable, TheLastOfAnOptionGivenTwiceWins) {
    QTemporaryDir dir;
    const TFinished finished =
        RunRunnerToEnd({"--cols", "5", "--rows", "5", "--steps", "3", "--steps", "4", "--beta",
                        "0.3", "--beta", "0.35", "--curve", "c.csv"},
                       dir.path());
    ASSERT_EQ(finished.ExitCode, 0) << finished.Err.toStdString();
    EXPECT_EQ(Read(dir.filePath("c.csv")), GrowHere(5, 5, 0.35L, 0.002L, 4).Curve);
    const TFinished help = RunRunnerToEnd({"--help"}, dir.path());
    EXPECT_TRUE(help.Out.simplified().contains(
        "An option given twice keeps its last value, as in GNU tools"));
}

} // namespace
