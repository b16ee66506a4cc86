// The runner's outputs under hostile conditions: a full disk, closed standard descriptors,
// links, other sweeps' directories, more workers than a process may hold.

#include "RunnerProcess.h"
#include "SheetMerge.h"
#include "SweepPlan.h"
#include "ValueList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// A 64 KiB file system inside a test's folder (needs root), filled up but for `spare` bytes.
class TSmallDisk {
public:
    explicit TSmallDisk(const QString& path) : path_(path) {
        QDir().mkpath(path);
        mounted_ = mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, "size=64k") == 0;
    }
    ~TSmallDisk() {
        if (mounted_)
            umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    bool Mounted() const { return mounted_; }

    // Turns the mounted file system read-only.
    void MakeReadOnly() {
        ASSERT_EQ(mount(nullptr, QFile::encodeName(path_).constData(), nullptr,
                        MS_REMOUNT | MS_RDONLY, nullptr),
                  0);
    }

    void Fill(qint64 spare) {
        const int fd = open(QFile::encodeName(path_ + "/fill").constData(),
                            O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::vector<char> page(4096, 0);
        while (write(fd, page.data(), page.size()) > 0) {
        }
        ASSERT_EQ(errno, ENOSPC);
        // Gives back what the test wants to be left.
        const off_t size = lseek(fd, 0, SEEK_END);
        ASSERT_EQ(ftruncate(fd, std::max<off_t>(0, size - spare)), 0);
        close(fd);
    }

private:
    QString path_;
    bool mounted_ = false;
};

struct TFullDiskCase {
    const char* What;
    QStringList Arguments;
    qint64 Spare;                  // bytes left on the disk
    std::vector<const char*> Said; // on standard error
    QStringList SweepEntries;      // what the sweep directory F/s holds afterwards
};

// Nothing half-written replaces a file: exit 1, the file and the reason named, the old files as
// they were, no temporary file left.
TEST(RunnerOutputs, AFullDiskFailsAndKeepsTheOldFiles) {
    const QStringList small{"--cols", "9", "--rows", "7", "--steps", "20"};
    const QStringList sweep = small + QStringList{"--beta", "0.3,0.4", "--out", "F/s"};
    const TFullDiskCase cases[] = {
        {"curve",
         small + QStringList{"--curve", "F/c.csv"},
         0,
         {"cannot write 'F/c.csv': No space left on device"},
         {}},
        {"field and picture",
         small + QStringList{"--curve", "/dev/null", "--field", "F/f.csv", "--png", "F/p.png"},
         0,
         {"cannot write 'F/f.csv': No space left on device"},
         {}},
        {"sweep",
         sweep,
         0,
         {"beta=0.3 alpha=0.002: cannot write 'F/s/beta=0.3_alpha=0.002.png': No space left on "
          "device",
          "No space left on device"},
         {}},
        // Room for the runs' pictures and the curves, not for the sheet: the curves wait for it.
        {"sweep's sheet",
         sweep,
         qint64{3} * 4096,
         {"cannot write 'F/s/sheet.png': No space left on device"},
         {"beta=0.3_alpha=0.002.png", "beta=0.4_alpha=0.002.png"}},
    };
    for (const TFullDiskCase& c : cases) {
        SCOPED_TRACE(c.What);
        QTemporaryDir dir;
        TSmallDisk disk(dir.filePath("F"));
        if (!disk.Mounted())
            GTEST_SKIP() << "mounting a small tmpfs needs root; the full-disk cases are skipped";
        const QDir full(dir.filePath("F"));
        ASSERT_TRUE(full.mkdir("s"));
        for (const char* old : {"c.csv", "f.csv", "p.png"})
            Write(full.filePath(old), "OLD\n");
        disk.Fill(c.Spare);

        const TFinished done = RunRunner(c.Arguments, dir.path());
        EXPECT_EQ(done.ExitCode, 1) << done.Err.toStdString();
        for (const char* said : c.Said)
            EXPECT_TRUE(done.Err.contains(said)) << done.Err.toStdString() << " lacks " << said;
        EXPECT_FALSE(done.Err.contains("Unknown error")) << done.Err.toStdString();
        for (const char* old : {"c.csv", "f.csv", "p.png"})
            EXPECT_EQ(Read(full.filePath(old)), "OLD\n") << old;
        EXPECT_EQ(Entries(full.path()), (QStringList{"c.csv", "f.csv", "fill", "p.png", "s"}));
        EXPECT_EQ(Entries(full.filePath("s")), c.SweepEntries);
        for (const QString& picture : c.SweepEntries)
            EXPECT_FALSE(QImage(full.filePath("s/" + picture)).isNull()) << picture.toStdString();
    }
}

// A movie that cannot be written is an output that fails: a single run's files stay as they were;
// a sweep's run still counts in the curves and on the sheet, without its movie or its picture.
TEST(RunnerOutputs, AMovieThatCannotBeWrittenLosesNothingElse) {
    QTemporaryDir dir;
    TSmallDisk disk(dir.filePath("F"));
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const QDir full(dir.filePath("F"));
    Write(full.filePath("c.csv"), "OLD\n");
    // Room for a sweep's curves and sheet, not for the first 64 KiB a movie writes.
    disk.Fill(qint64{10} * 4096);
    const QStringList growth{"--cols", "101", "--rows", "101", "--steps", "100"};

    const TFinished single =
        RunRunner(growth + QStringList{"--curve", "F/c.csv", "--gif", "F/g.gif"}, dir.path());
    EXPECT_EQ(single.ExitCode, 1);
    EXPECT_EQ(single.Err, "frostbloom-run: cannot write 'F/g.gif': No space left on device\n");
    EXPECT_EQ(Read(full.filePath("c.csv")), "OLD\n");
    EXPECT_EQ(Entries(full.path()), (QStringList{"c.csv", "fill"}));

    const QStringList sweep = growth + QStringList{"--beta", "0.3,0.4", "--out"};
    const TFinished withMovies = RunRunner(sweep + QStringList{"F/s", "--gif"}, dir.path());
    EXPECT_EQ(withMovies.ExitCode, 1);
    for (const char* beta : {"0.3", "0.4"}) {
        const QString said = QStringLiteral("frostbloom-run: beta=%1 alpha=0.002: cannot write "
                                            "'F/s/beta=%1_alpha=0.002.gif': No space left on "
                                            "device\n")
                                 .arg(beta);
        EXPECT_TRUE(withMovies.Err.contains(said.toUtf8())) << withMovies.Err.toStdString();
    }
    EXPECT_EQ(Entries(full.filePath("s")), (QStringList{"curves.csv", "sheet.png"}));
    const TFinished reference = RunRunner(sweep + QStringList{"ref"}, dir.path());
    ASSERT_EQ(reference.ExitCode, 0) << reference.Err.toStdString();
    EXPECT_EQ(Read(full.filePath("s/curves.csv")), Read(dir.filePath("ref/curves.csv")));
    EXPECT_EQ(QImage(full.filePath("s/sheet.png")), QImage(dir.filePath("ref/sheet.png")));
}

// A movie that cannot even be opened (a directory in its place) fails as one that fails later:
// its run keeps its rows and its tile, the other run keeps everything.
TEST(RunnerOutputs, AMovieThatCannotBeOpenedLosesNothingElse) {
    QTemporaryDir dir;
    const QStringList sweep{"--cols", "31", "--rows", "30", "--steps", "20", "--beta", "0.3,0.4"};
    ASSERT_TRUE(QDir(dir.path()).mkpath("s/beta=0.3_alpha=0.002.gif"));
    const TFinished withMovies = RunRunner(sweep + QStringList{"--out", "s", "--gif"}, dir.path());
    EXPECT_EQ(withMovies.ExitCode, 1);
    EXPECT_EQ(withMovies.Err, "frostbloom-run: beta=0.3 alpha=0.002: cannot write "
                              "'s/beta=0.3_alpha=0.002.gif': Is a directory\n");
    EXPECT_EQ(Entries(dir.filePath("s")),
              (QStringList{"beta=0.3_alpha=0.002.gif", "beta=0.4_alpha=0.002.gif",
                           "beta=0.4_alpha=0.002.png", "curves.csv", "sheet.png"}));
    const TFinished reference = RunRunner(sweep + QStringList{"--out", "ref"}, dir.path());
    ASSERT_EQ(reference.ExitCode, 0) << reference.Err.toStdString();
    EXPECT_EQ(Read(dir.filePath("s/curves.csv")), Read(dir.filePath("ref/curves.csv")));
    EXPECT_EQ(QImage(dir.filePath("s/sheet.png")), QImage(dir.filePath("ref/sheet.png")));
}

// A sweep into a directory it cannot write fails before its first run, naming the reason.
TEST(RunnerOutputs, ASweepThatCouldNotBeKeptDoesNotRun) {
    QTemporaryDir dir;
    TSmallDisk disk(dir.filePath("F"));
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    ASSERT_TRUE(QDir(dir.filePath("F")).mkdir("s"));
    disk.MakeReadOnly();
    const struct {
        const char* Out;
        const char* Said;
    } cases[] = {
        {"F/s", "cannot write into the directory 'F/s': Read-only file system"},
        {"F/new/s", "cannot create the directory 'F/new/s': Read-only file system"},
    };
    for (const auto& c : cases) {
        // Runs that would take half a minute, were they started.
        const TFinished done =
            RunRunner({"--steps", "100000", "--beta", "0.3,0.4", "--out", c.Out}, dir.path());
        EXPECT_EQ(done.ExitCode, 1);
        EXPECT_EQ(done.Err, QByteArray("frostbloom-run: ") + c.Said + '\n');
    }
}

// A link stays a link, even one to a file not yet made: that file is made.
TEST(RunnerOutputs, ALinkToAFileYetToBeMadeStaysALink) {
    const TLone lone = GrowHere(3, 3, 0.3L, 0.002L, 2);
    const struct {
        std::vector<std::pair<const char*, const char*>> Links; // name, target
        const char* Made;
    } cases[] = {
        {{{"l.csv", "t.csv"}}, "t.csv"},
        {{{"l.csv", "sub/t.csv"}}, "sub/t.csv"},
        {{{"l.csv", "m.csv"}, {"m.csv", "sub/t.csv"}}, "sub/t.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Links.size());
        QTemporaryDir dir;
        ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
        for (const auto& [name, target] : c.Links)
            ASSERT_EQ(symlink(target, QFile::encodeName(dir.filePath(name)).constData()), 0);
        const TFinished done = RunRunner(
            {"--cols", "3", "--rows", "3", "--steps", "2", "--curve", "l.csv"}, dir.path());
        EXPECT_EQ(done.ExitCode, 0) << done.Err.toStdString();
        EXPECT_TRUE(QFileInfo(dir.filePath("l.csv")).isSymLink());
        EXPECT_EQ(Read(dir.filePath(c.Made)), lone.Curve);
    }
}

// Names are read as UTF-8; one with other bytes would be written under another name.
TEST(RunnerOutputs, NamesThatAreNotUtf8AreRefused) {
    for (const char* option : {"--curve", "--out"}) {
        SCOPED_TRACE(option);
        QTemporaryDir dir;
        const TFinished done = RunRunner(
            {"-c", QStringLiteral("exec \"$0\" %1 \"$(printf 'bad\\377.csv')\"").arg(option),
             QStringLiteral(FROSTBLOOM_RUN)},
            dir.path(), QStringLiteral("/bin/sh"));
        EXPECT_EQ(done.ExitCode, 2);
        EXPECT_TRUE(done.Err.endsWith("' is not UTF-8 text; the runner reads every name and value "
                                      "as UTF-8\n"))
            << done.Err.toStdString();
        EXPECT_EQ(Entries(dir.path()), QStringList());
    }
}

// With a standard descriptor closed, the first file opened would take its number; a curve meant
// for a closed standard output has nowhere to go, which fails the run's outputs like a full disk.
TEST(RunnerOutputs, ClosedStandardDescriptorsLeaveTheOutputsAlone) {
    const TLone lone = GrowHere(3, 3, 0.3L, 0.002L, 5);
    const struct {
        const char* Closing;
        const char* Curve;
        int ExitCode;
    } cases[] = {
        {">&- 2>&-", "c.csv", 0},
        {"<&- >&- 2>&-", "c.csv", 0},
        {"2>&-", "-", 0},
        {">&-", "-", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Closing) + " --curve " + c.Curve);
        QTemporaryDir dir;
        const TFinished done = RunRunner(
            {"-c",
             QStringLiteral("exec \"$0\" --cols 3 --rows 3 --steps 5 --curve %1 --field f.csv "
                            "--png p.png %2")
                 .arg(c.Curve, c.Closing),
             QStringLiteral(FROSTBLOOM_RUN)},
            dir.path(), QStringLiteral("/bin/sh"));
        EXPECT_EQ(done.ExitCode, c.ExitCode);
        if (c.ExitCode != 0) {
            EXPECT_EQ(done.Err, "frostbloom-run: cannot write '-': standard output is closed\n");
            EXPECT_EQ(Entries(dir.path()), QStringList());
            continue;
        }
        EXPECT_EQ(Read(dir.filePath("f.csv")), lone.Field);
        EXPECT_EQ(QImage(dir.filePath("p.png")), lone.Picture);
        const QStringList written = c.Curve == QLatin1String("-")
                                        ? QStringList{"f.csv", "p.png"}
                                        : QStringList{"c.csv", "f.csv", "p.png"};
        EXPECT_EQ(Entries(dir.path()), written);
        if (written.contains("c.csv")) {
            EXPECT_EQ(Read(dir.filePath("c.csv")), lone.Curve);
        }
    }
}

struct TLinkCase {
    std::vector<std::pair<const char*, const char*>> Links; // name, target
    QStringList Arguments;
    const char* Named;
};

// Two outputs reaching one file through links would leave only the one committed last.
TEST(RunnerOutputs, OutputsThatReachOneFileThroughLinksAreRefused) {
    const TLinkCase cases[] = {
        {{{"l.csv", "t.csv"}}, {"--curve", "t.csv", "--field", "l.csv"}, "--field"},
        {{{"d", "."}}, {"--curve", "c.csv", "--png", "d/c.csv"}, "--png"},
        {{{"a.csv", "b.csv"}, {"b.csv", "c.csv"}}, {"--field", "a.csv", "--png", "c.csv"}, "--png"},
    };
    for (const TLinkCase& c : cases) {
        const std::string line = c.Arguments.join(' ').toStdString();
        QTemporaryDir dir;
        QStringList links;
        for (const auto& [name, target] : c.Links) {
            ASSERT_EQ(symlink(target, QFile::encodeName(dir.filePath(name)).constData()), 0);
            links << name;
        }
        links.sort();
        const auto listing = [&] {
            return QDir(dir.path())
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                           QDir::Name);
        };
        ASSERT_EQ(listing(), links);
        const TFinished done = RunRunner(c.Arguments + QStringList{"--steps", "3"}, dir.path());
        EXPECT_EQ(done.ExitCode, 2) << line << ": " << done.Err.toStdString();
        EXPECT_TRUE(done.Err.contains(c.Named)) << line << ": " << done.Err.toStdString();
        EXPECT_EQ(listing(), links) << line;
    }
}

// Only the sweep whose parts a directory holds may write there: its parts, or all of it at once.
TEST(RunnerOutputs, ASweepDirectoryTakesOnlyItsOwnSweep) {
    QTemporaryDir dir;
    const QStringList sweep{"--cols", "9", "--rows", "7", "--beta", "0.3,0.4", "--out", "parts"};
    ASSERT_EQ(
        RunRunner(sweep + QStringList{"--steps", "10", "--shard", "1/2"}, dir.path()).ExitCode, 0);
    const QStringList before = Entries(dir.filePath("parts"));
    const QByteArray manifest = Read(dir.filePath("parts/sweep.json"));
    for (const QStringList& other : {sweep + QStringList{"--steps", "400"},
                                     sweep + QStringList{"--steps", "10", "--alpha", "0.003"}}) {
        const TFinished done = RunRunner(other, dir.path());
        EXPECT_EQ(done.ExitCode, 2) << other.join(' ').toStdString();
        EXPECT_TRUE(done.Err.contains("another sweep")) << done.Err.toStdString();
        EXPECT_EQ(Entries(dir.filePath("parts")), before);
        EXPECT_EQ(Read(dir.filePath("parts/sweep.json")), manifest);
    }
    // The same sweep whole writes the same pictures, and its curves and sheet.
    const TFinished whole = RunRunner(sweep + QStringList{"--steps", "10"}, dir.path());
    EXPECT_EQ(whole.ExitCode, 0) << whole.Err.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("parts/sheet.png")));
}

// More workers than runs or than open files allow: every run still ends, and the sweep with it.
TEST(RunnerOutputs, ManyJobsWithFewDescriptorsFinishTheSweep) {
    QTemporaryDir dir;
    const TFinished done = RunRunner(
        {"-c",
         "ulimit -n 256 && exec \"$0\" --cols 3 --rows 3 --steps 1 --beta 0:0.14:0.01 --alpha "
         "0:0.19:0.01 --jobs 1100 --out s",
         QStringLiteral(FROSTBLOOM_RUN)},
        dir.path(), QStringLiteral("/bin/sh"));
    EXPECT_EQ(done.ExitCode, 0) << done.Err.toStdString();
    EXPECT_FALSE(done.Crashed);
    const QDir out(dir.filePath("s"));
    EXPECT_EQ(out.entryList({"beta=*.png"}).size(), 15 * 20);
    EXPECT_EQ(Read(out.filePath("curves.csv")).count('\n'), 1 + 15 * 20);
    EXPECT_TRUE(QImageReader(out.filePath("sheet.png")).canRead());
}

TEST(RunnerOutputs, HelpTellsHowAnInterruptedRunEnds) {
    QTemporaryDir dir;
    const TFinished help = RunRunner({"--help"}, dir.path());
    const QByteArray text = help.Out.simplified();
    EXPECT_FALSE(text.contains("failed or was interrupted")) << help.Out.toStdString();
    EXPECT_TRUE(text.contains("ends by that signal (130 or 143 in the shell)"))
        << help.Out.toStdString();
}

// A merge of a million missing runs says how many, and names a few.
TEST(RunnerOutputs, MissingRunsAreCountedAndAFewNamed) {
    QTemporaryDir dir;
    Write(dir.filePath("sweep.json"), R"({"cols":3,"rows":3,"steps":1,"beta":["0.1","0.2","0.3"],)"
                                      R"("alpha":["1","2","3","4","5","6","7","8","9","10"],)"
                                      R"("shards":2})");
    const TFinished done = RunRunner({"--sheet", "."}, dir.path());
    EXPECT_EQ(done.ExitCode, 1);
    const QList<QByteArray> lines = done.Err.split('\n');
    const QByteArray expected = "frostbloom-run: 30 of 30 runs missing: beta=0.1 alpha=1, beta=0.1 "
                                "alpha=2, beta=0.1 alpha=3, beta=0.1 alpha=4, beta=0.1 alpha=5, "
                                "beta=0.1 alpha=6, beta=0.1 alpha=7, beta=0.1 alpha=8, beta=0.1 "
                                "alpha=9, beta=0.1 alpha=10 and 20 more";
    EXPECT_TRUE(lines.contains(expected)) << done.Err.toStdString();
}

// Pictures of lattices above about 2900 x 2900 pass Qt's default limit on an image's memory.
TEST(RunnerOutputs, AMergeReadsPicturesOfAnySize) {
    QTemporaryDir dir;
    TSweepPlan plan;
    plan.Cols = 2950;
    plan.Rows = 2950;
    plan.Steps = 0;
    plan.RowValues = ValueList::Parse("0.3");
    plan.ColumnValues = ValueList::Parse("0.002");
    plan.ShardCount = 2;
    Write(dir.filePath("sweep.json"), QByteArray::fromStdString(plan.Manifest()));
    Write(dir.filePath("curves-1-of-2.csv"), QByteArray::fromStdString(plan.CurvesHeader()));
    QImage picture(4 * 2950, 4 * 2950, QImage::Format_Grayscale8);
    picture.fill(0);
    picture.setPixel(5900, 5900, qRgb(255, 255, 255));
    ASSERT_TRUE(picture.save(dir.filePath(QString::fromStdString(plan.PictureName(0))), "PNG", 0));

    TSheetMerge merge(dir.path().toStdString());
    merge.ReadPlan();
    // Keeps the 8 x 8 pixels around the white one.
    merge.Collect(
        [](TGreyPicture read) {
            TGreyPicture corner(8, 8);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    corner.Row(y)[x] = read.Row(5896 + y)[5896 + x];
            return corner;
        },
        [] { return false; });
    EXPECT_TRUE(merge.Problems().empty()) << merge.Problems().front();
    EXPECT_TRUE(merge.Missing().empty());
    ASSERT_EQ(merge.Kept().size(), 1u);
    TGreyPicture expected(8, 8);
    expected.Row(4)[4] = 255;
    EXPECT_EQ(merge.Kept()[0], expected);
}

} // namespace
