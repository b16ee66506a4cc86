/*
 * Checks that output written through TOutputFile reaches its file only at Commit, and that a
 * TOutputSet replaces either all of its files or none. The order of calls is Open, Write, then
 * Commit or Cancel; an object destroyed without a commit discards its output. Each test works in a
 * temporary folder of its own and lists it at the end, so that a leftover temporary file would
 * show up.
 */
#include "OutputFile.h"
#include "PngFile.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Uses EXPECT because GoogleTest's ASSERT macros need a function that returns void; a file that
// does not open fails the test and reads as empty.
QByteArray Read(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

void Write(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Hidden entries count too, so a temporary file whose name starts with a dot is seen; sorting by
// name gives the comparisons a fixed order.
QStringList Entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

using TTemporary = TOutputFile::TTemporary;

class OutputFileKinds : public testing::TestWithParam<TTemporary> {};

TEST_P(OutputFileKinds, CommitReplacesTheFileAndKeepsItsPermissions) {
    QTemporaryDir dir;
    const QString path = dir.filePath("c.csv");
    Write(path, "old\n");
    // 0640 differs from the 0644 that a new file commonly gets, so finding it again after the
    // commit shows that the mode was carried over.
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0640), 0);
    TOutputFile file(path.toStdString(), GetParam());
    ASSERT_TRUE(file.Open()) << file.Error();
    ASSERT_TRUE(file.Write("new\n"));
    // Nothing shows under the file's name until the commit.
    EXPECT_EQ(Read(path), "old\n");
    ASSERT_TRUE(file.Commit()) << file.Error();
    EXPECT_EQ(Read(path), "new\n");
    EXPECT_EQ(Entries(dir.path()), QStringList{"c.csv"});
    struct stat info = {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file type bits, which st_mode also holds, and keeps the permission bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_P(OutputFileKinds, CancelLeavesNothingBehind) {
    QTemporaryDir dir;
    Write(dir.filePath("c.csv"), "old\n");
    {
        TOutputFile file(dir.filePath("c.csv").toStdString(), GetParam());
        ASSERT_TRUE(file.Open());
        file.Write(std::string(100000, 'x'));
        file.Cancel();
    }
    {
        // This name does not exist beforehand, so here discarding must not create the file, where
        // above it must not change one.
        TOutputFile dropped(dir.filePath("new.csv").toStdString(), GetParam());
        ASSERT_TRUE(dropped.Open());
        dropped.Write("y");
    } // dropped without a commit
    EXPECT_EQ(Entries(dir.path()), QStringList{"c.csv"});
    EXPECT_EQ(Read(dir.filePath("c.csv")), "old\n");
}

INSTANTIATE_TEST_SUITE_P(Temporaries, OutputFileKinds,
                         testing::Values(TTemporary::UnnamedIfPossible, TTemporary::Named));

// One output that cannot be written keeps every other one of the set from replacing its file.
TEST(OutputSet, CommitsAllOrNone) {
    QTemporaryDir dir;
    Write(dir.filePath("f.csv"), "old field\n");
    Write(dir.filePath("p.png"), "old picture\n");
    TOutputSet outputs;
    // This reference is used after the second Add, so adding a file must not move those already in
    // the set.
    TOutputFile& field = outputs.Add(dir.filePath("f.csv").toStdString());
    TOutputFile& picture = outputs.Add(dir.filePath("p.png").toStdString());
    ASSERT_TRUE(outputs.Open()) << outputs.Error();
    EXPECT_TRUE(field.Write("new field\n"));
    EXPECT_FALSE(WritePng(picture, TPngPixels{})); // the encoder refuses an empty picture
    EXPECT_FALSE(outputs.Commit());
    // With position 0, rfind can match only at the start: this checks the prefix and leaves the
    // reason after the colon open.
    EXPECT_EQ(
        outputs.Error().rfind("cannot write '" + dir.filePath("p.png").toStdString() + "': ", 0),
        0u)
        << outputs.Error();
    EXPECT_EQ(Read(dir.filePath("f.csv")), "old field\n");
    EXPECT_EQ(Read(dir.filePath("p.png")), "old picture\n");
    // The parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(Entries(dir.path()), (QStringList{"f.csv", "p.png"}));
}

struct TUnwritable {
    const char* Name;
    const char* Reason;
};

TEST(OutputFile, OpenNamesTheSystemsReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    // The first path lies in a folder that does not exist; the second is itself a folder, so it
    // cannot be replaced by a file.
    const TUnwritable cases[] = {
        {"missing/c.csv", "No such file or directory"},
        {"sub", "Is a directory"},
    };
    for (const TUnwritable& c : cases) {
        TOutputFile file(dir.filePath(c.Name).toStdString());
        EXPECT_FALSE(file.Open()) << c.Name;
        EXPECT_EQ(file.Error(),
                  "cannot write '" + dir.filePath(c.Name).toStdString() + "': " + c.Reason);
        // Committing after a failed Open must fail as well, and the listing below shows that
        // neither case left a file.
        EXPECT_FALSE(file.Commit()) << c.Name;
    }
    EXPECT_EQ(Entries(dir.path()), QStringList{"sub"});
}

} // namespace
