#include "OutputFile.h"
#include "ParameterRow.h"
#include "RunCommand.h"
#include "StudioTestSupport.h"

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct TDroppedPicture {
    const char* Name;
    QStringList Run; // the runner's words for the run, its length and outputs left out
    int Tick;
    TColourMap Colours;
};

void PrintTo(const TDroppedPicture& picture, std::ostream* out) {
    *out << picture.Name;
}

class StudioDroppedPicture : public testing::TestWithParam<TDroppedPicture> {};

// A picture the runner wrote, dropped on the window, sets its run up in the fields and grows it
// to the tick it shows, then pauses there: the picture the studio then saves is the runner's, byte
// for byte, description included, and so is the one it saves after a second drop of its own.
TEST_P(StudioDroppedPicture, ReopensTheRunnersCrystalAtItsTick) {
    const TDroppedPicture& picture = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString runner = folder.filePath("runner picture.png");
    QString errors;
    ASSERT_EQ(
        RunShell(ShellLine(QStringLiteral("frostbloom-run"),
                           picture.Run + QStringList{"--steps", QString::number(picture.Tick),
                                                     "--curve", "/dev/null", "--png", runner}),
                 folder.path(), &errors),
        0)
        << errors.toStdString();

    TStudioWindow window(3);
    window.show();
    ASSERT_TRUE(Drop(window, runner));
    ASSERT_TRUE(WaitUntil([&] { return GrownTo(window, picture.Tick); }))
        << window.statusBar()->currentMessage().toStdString();
    EXPECT_EQ(window.statusBar()->currentMessage(), "Opened " + runner);
    EXPECT_EQ(window.Colours(), picture.Colours);
    const RunDescription::TPicturedRun described = PictureRun(runner);
    const TCrystalSetup fields = window.FieldSetup();
    EXPECT_EQ(fields.Model, described.Setup.Model);
    EXPECT_EQ(fields.Precision, described.Setup.Precision);
    for (std::size_t i = 0; i < fields.Values.size(); ++i)
        EXPECT_EQ(fields.Values[i].Text, described.Setup.Values[i].Text) << i;

    const QString studio = folder.filePath("studio.png");
    ASSERT_EQ(window.SavePicture(studio), "");
    EXPECT_TRUE(FileBytes(studio) == FileBytes(runner));

    // The studio's own picture reopens in another window alike.
    TStudioWindow again(1);
    again.show();
    ASSERT_TRUE(Drop(again, studio));
    ASSERT_TRUE(WaitUntil([&] { return GrownTo(again, picture.Tick); }));
    ASSERT_EQ(again.SavePicture(folder.filePath("again.png")), "");
    EXPECT_TRUE(FileBytes(folder.filePath("again.png")) == FileBytes(runner));
}

INSTANTIATE_TEST_SUITE_P(Runs, StudioDroppedPicture,
                         testing::Values(TDroppedPicture{"frostbloom_hex_double",
                                                         {"--lattice", "hex", "--cols", "41",
                                                          "--rows", "40", "--precision", "double",
                                                          "--alpha", "3e-3", "--colours", "ice"},
                                                         45,
                                                         TColourMap::Ice},
                                         TDroppedPicture{"reiter_preset_rings",
                                                         {"--model", "reiter", "--preset",
                                                          "b0.4-g0.001", "--radius", "25",
                                                          "--colours", "rings"},
                                                         60,
                                                         TColourMap::Rings},
                                         TDroppedPicture{"gravner_vapour",
                                                         {"--model", "gravner-griffeath",
                                                          "--radius", "25", "--colours", "vapour"},
                                                         80,
                                                         TColourMap::Vapour},
                                         TDroppedPicture{"reset", {}, 0, TColourMap::Grey}),
                         [](const testing::TestParamInfo<TDroppedPicture>& info) {
                             return std::string(info.param.Name);
                         });

// The default model's setup on a lattice of that size.
TCrystalSetup DefaultSetup(std::int32_t cols = 101, std::int32_t rows = 101) {
    TCrystalSetup setup;
    setup.Cols = cols;
    setup.Rows = rows;
    setup.Values = TCrystalSetup::DefaultValues(*setup.Model);
    return setup;
}

// A picture written with that description (none: a PNG without one) by the program's encoder.
QString Picture(const QTemporaryDir& folder, const char* name, const std::string& description) {
    QString path = folder.filePath(name);
    TGreyPicture grey(4, 4);
    TPngPixels pixels = TPngPixels::Of(grey);
    pixels.Description = description;
    TOutputFile file(QFile::encodeName(path).toStdString());
    EXPECT_TRUE(file.Open() && WritePng(file, pixels) && file.Commit());
    return path;
}

// A picture without a run, or with one that does not read or that the studio does not grow, is
// refused in the status line naming the file and why, and the run shown stays as it was.
TEST(StudioDroppedPictureRefused, NamesTheFileAndWhyAndChangesNothing) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto runner = [&](const QStringList& arguments) {
        QString errors;
        EXPECT_EQ(RunShell(ShellLine(QStringLiteral("frostbloom-run"),
                                     arguments + QStringList{"--curve", "/dev/null"}),
                           folder.path(), &errors),
                  0)
            << errors.toStdString();
    };
    runner({"--steps", "8", "--state", "s.h5"});
    runner({"--resume", "s.h5", "--steps", "12", "--png", "resumed.png"});
    runner({"--steps", "12", "--then", "5:alpha=0.004", "--png", "scheduled.png"});
    runner({"--steps", "12", "--png", "tampered.png"});
    QByteArray tampered = FileBytes(folder.filePath("tampered.png"));
    tampered[tampered.indexOf("\"tick\":12") + 7] = '9';
    QFile tamperedFile(folder.filePath("tampered.png"));
    ASSERT_TRUE(tamperedFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    tamperedFile.write(tampered);
    tamperedFile.close();
    const std::string good = RunDescription::Text(DefaultSetup(), TColourMap::Grey, 3);
    std::string badValue = good;
    badValue.replace(badValue.find("\"0.3\""), 5, "\"abc\"");

    struct TRefused {
        QString Path;
        const char* Says;
    };
    const std::vector<TRefused> cases{
        {Picture(folder, "plain.png", ""), "without a Frostbloom run in it"},
        {Picture(folder, "garbage.png", "\x01\x02 not json {"), "not a JSON object"},
        {Picture(folder, "bad value.png", badValue), "'abc', not a number's text"},
        {Picture(folder, "oversized.png", std::string(RunDescription::MostBytes + 10, '{')),
         "more than the 16384"},
        {Picture(folder, "big lattice.png",
                 RunDescription::Text(DefaultSetup(5000, 5000), TColourMap::Grey, 3)),
         "more than the studio's"},
        {Picture(folder, "late.png",
                 RunDescription::Text(DefaultSetup(), TColourMap::Grey, 2000000000)),
         "beyond the last step the studio runs to"},
        {folder.filePath("tampered.png"), "CRC"},
        {folder.filePath("resumed.png"), "went on from a state file at tick 8"},
        {folder.filePath("scheduled.png"), "(--then)"},
    };

    TStudioWindow window(1);
    window.show();
    window.Parameter("beta")->SetText(QStringLiteral("0.31"));
    ASSERT_TRUE(WaitUntil([&] { return window.Frame() && window.Frame()->Step == 0; }));
    const std::uint64_t run = window.Frame()->Run;
    for (const TRefused& refused : cases) {
        SCOPED_TRACE(refused.Path.toStdString());
        Drop(window, refused.Path);
        const QString message = window.statusBar()->currentMessage();
        EXPECT_TRUE(message.startsWith("Not opened: '" + refused.Path + "'"))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromLatin1(refused.Says))) << message.toStdString();
        EXPECT_FALSE(message.contains('\n')) << message.toStdString();
        EXPECT_EQ(window.Parameter("beta")->GoodText(), "0.31");
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(window.Frame()->Run, run);
}

} // namespace
