#include "CommandLine.h"
#include "OutputFile.h"
#include "ParameterSchedule.h"
#include "PngFile.h"
#include "RunDescription.h"
#include "RunnerProcess.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// What the runner's command line of those arguments grows.
TCrystalSetup SetupOf(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "frostbloom-run");
    return CommandLine::Parse(arguments).Setup();
}

std::string Described(const std::string& path) {
    std::string text;
    std::string error;
    EXPECT_TRUE(ReadPngText(path, RunDescriptionKeyword, RunDescription::MostBytes, text, error))
        << error;
    return text;
}

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A 3 x 2 grey picture with that description, written by the program's encoder.
std::string SmallPicture(const QTemporaryDir& dir, const char* name,
                         const std::string& description) {
    std::string path = dir.filePath(name).toStdString();
    TGreyPicture picture(3, 2);
    TPngPixels pixels = TPngPixels::Of(picture);
    pixels.Description = description;
    TOutputFile file(path);
    EXPECT_TRUE(file.Open() && WritePng(file, pixels) && file.Commit()) << file.Error();
    return path;
}

std::vector<std::string> ScheduleTexts(const TCrystalSetup& setup) {
    std::vector<std::string> texts;
    for (const TParameterChange& change : setup.Schedule)
        texts.push_back(ParameterSchedule::Text(*setup.Model, change));
    return texts;
}

void ExpectSameRun(const TCrystalSetup& read, const TCrystalSetup& written) {
    EXPECT_EQ(read.Model, written.Model);
    EXPECT_EQ(read.Precision, written.Precision);
    EXPECT_EQ(read.Lattice, written.Lattice);
    if (written.Model->Sizing == TModelSizing::Lattice) {
        EXPECT_EQ(read.Cols, written.Cols);
        EXPECT_EQ(read.Rows, written.Rows);
    }
    ASSERT_EQ(read.Values.size(), written.Values.size());
    for (std::size_t i = 0; i < read.Values.size(); ++i) {
        EXPECT_EQ(read.Values[i].Text, written.Values[i].Text) << i;
        EXPECT_EQ(read.Values[i].Value, written.Values[i].Value) << i;
    }
    EXPECT_EQ(ScheduleTexts(read), ScheduleTexts(written));
}

struct TWritten {
    const char* Name;
    std::vector<std::string> Arguments; // the runner's, for the setup
    TColourMap Colours;
    std::int64_t Tick;
    std::optional<std::int64_t> ResumedAt;
    const char* Preset;
};

void PrintTo(const TWritten& written, std::ostream* out) {
    *out << written.Name;
}

class PictureDescriptionRoundTrip : public testing::TestWithParam<TWritten> {};

// What a description says reads back as the run the runner's options give, exactly: texts,
// values, schedule, and the preset named where the values are the preset's.
TEST_P(PictureDescriptionRoundTrip, ReadsBackTheRunItWasWrittenFor) {
    const TWritten& written = GetParam();
    const TCrystalSetup setup = SetupOf(written.Arguments);
    const std::string text =
        RunDescription::Text(setup, written.Colours, written.Tick, written.ResumedAt);
    const RunDescription::TPicturedRun run = RunDescription::Read(text);
    ExpectSameRun(run.Setup, setup);
    EXPECT_EQ(run.Colours, written.Colours);
    EXPECT_EQ(run.Tick, written.Tick);
    EXPECT_EQ(run.ResumedAt, written.ResumedAt);
    EXPECT_EQ(run.Preset, written.Preset);
    EXPECT_EQ(run.Version, FROSTBLOOM_VERSION);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PictureDescriptionRoundTrip,
    testing::Values(TWritten{"Defaults", {}, TColourMap::Grey, 500, std::nullopt, ""},
                    TWritten{"HexDoubleWithSchedule",
                             {"--lattice", "hex", "--cols", "41", "--rows", "40", "--precision",
                              "double", "--alpha", "3e-3", "--then", "20:alpha=0.004", "--then",
                              "9:alpha=0"},
                             TColourMap::Ice,
                             60,
                             std::nullopt,
                             ""},
                    TWritten{"ReiterPreset",
                             {"--model", "reiter", "--preset", "b0.8-g0.002"},
                             TColourMap::Rings,
                             1738,
                             std::nullopt,
                             "b0.8-g0.002"},
                    // A preset's name goes with its values only.
                    TWritten{"ReiterPresetChanged",
                             {"--model", "reiter", "--preset", "b0.8-g0.002", "--radius", "30"},
                             TColourMap::Grey,
                             70,
                             std::nullopt,
                             ""},
                    TWritten{"GravnerResumed",
                             {"--model", "gravner-griffeath", "--radius", "25"},
                             TColourMap::Vapour,
                             90,
                             40,
                             ""}),
    [](const testing::TestParamInfo<TWritten>& info) { return std::string(info.param.Name); });

// A good description to spoil, one change at a time.
std::string GoodText() {
    return RunDescription::Text(SetupOf({"--steps", "40"}), TColourMap::Grey, 40);
}

struct TSpoilt {
    const char* Name;
    std::string From; // the part of the good text replaced ("" : the whole text)
    std::string To;
    const char* Says; // in the refusal
};

void PrintTo(const TSpoilt& spoilt, std::ostream* out) {
    *out << spoilt.Name;
}

class PictureDescriptionRefused : public testing::TestWithParam<TSpoilt> {};

// Outside input: only the keys a description has, each value held to the runner's own checks.
TEST_P(PictureDescriptionRefused, SaysWhatIsWrong) {
    const TSpoilt& spoilt = GetParam();
    std::string text = GoodText();
    if (spoilt.From.empty()) {
        text = spoilt.To;
    } else {
        const std::size_t at = text.find(spoilt.From);
        ASSERT_NE(at, std::string::npos) << text;
        text.replace(at, spoilt.From.size(), spoilt.To);
    }
    try {
        RunDescription::Read(text);
        ADD_FAILURE() << "read: " << text;
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(spoilt.Says), std::string::npos) << message;
        EXPECT_TRUE(std::ranges::none_of(message, [](char c) { return c < ' '; })) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PictureDescriptionRefused,
    testing::Values(
        TSpoilt{"NotJson", "", "beta=0.3 alpha=0.002", "not a JSON object"},
        TSpoilt{"Truncated", "\"version\"", "", "not a JSON object"},
        TSpoilt{"AnArray", "", "[1,2]", "not a JSON object"},
        TSpoilt{"Oversized", "{", "{" + std::string(RunDescription::MostBytes, ' '),
                "more than the 16384"},
        TSpoilt{"UnknownKey", "\"tick\"", "\"command\":\"rm -rf ~\",\"tick\"",
                "'command', which is not a key"},
        // What a refusal quotes stays on one line.
        TSpoilt{"KeyWithANewline", "\"tick\"", "\"a\\nb\":1,\"tick\"",
                "it holds 'a?b', which is not a key"},
        TSpoilt{"ValueWithABell", "\"0.3\"", "\"0.3\\u0007\"",
                "parameter \"beta\" is '0.3?', not a number's text"},
        TSpoilt{"NoModel", "\"model\":\"frostbloom\",", "", "no \"model\""},
        TSpoilt{"UnknownModel", "\"frostbloom\"", "\"snowflake\"", "\"model\" is none of"},
        TSpoilt{"DiscModelWithALattice", "\"frostbloom\"", "\"reiter\"",
                "\"lattice\" is not a setting of reiter"},
        TSpoilt{"Precision", "\"extended\"", "\"quad\"", "\"precision\" is neither"},
        TSpoilt{"ColsZero", "\"cols\":101", "\"cols\":0", "\"cols\" is not a whole number from 1"},
        TSpoilt{"ColsReal", "\"cols\":101", "\"cols\":1.5", "\"cols\" is not a whole number"},
        TSpoilt{"ColsText", "\"cols\":101", "\"cols\":\"101\"", "\"cols\" is not a whole"},
        TSpoilt{"RowsHuge", "\"rows\":101", "\"rows\":18446744073709551615",
                "\"rows\" is not a whole number from 1 to 2147483647"},
        TSpoilt{"HexOddRows", "\"square\"", "\"hex\"", "rows: 101"},
        TSpoilt{"NoLattice", "\"lattice\":\"square\",", "", "no \"lattice\""},
        TSpoilt{"ValueAsNumber", "\"0.3\"", "0.3", "parameter \"beta\" is 0.3, not a number's"},
        TSpoilt{"ValueWithBlank", "\"0.3\"", "\" 0.3\"", "parameter \"beta\""},
        TSpoilt{"ValueBeyondRange", "\"0.3\"", "\"1e99999\"", "'1e99999', not a number's"},
        TSpoilt{"ValueBeyondItsPrecision", "\"0.002\",\"beta\":\"0.3\"},\"precision\":\"extended\"",
                "\"1e400\",\"beta\":\"0.3\"},\"precision\":\"double\"",
                "alpha: '1e400' is out of range"},
        TSpoilt{"UnknownParameter", "\"beta\"", "\"gamma\":\"1\",\"beta\"",
                "names 'gamma', which frostbloom has not"},
        TSpoilt{"MissingParameter", "\"alpha\":\"0.002\",", "", "has no alpha"},
        TSpoilt{"ColoursUnknown", "\"grey\"", "\"pink\"", "\"colours\" is none"},
        TSpoilt{"TickNegative", "\"tick\":40", "\"tick\":-1", "\"tick\" is not a whole number"},
        TSpoilt{"TickBeyondAStep", "\"tick\":40", "\"tick\":2147483648", "\"tick\""},
        TSpoilt{"ResumedAfterItsTick", "\"tick\":40", "\"resumedAt\":41,\"tick\":40",
                "\"resumedAt\" is not a whole number from 0 to 40"},
        TSpoilt{"ScheduleGarbage", "\"tick\":40", "\"then\":[\"soon\"],\"tick\":40",
                "\"then\" is refused"},
        TSpoilt{"ScheduleOfAFixedParameter", "\"tick\":40",
                "\"then\":[\"10:beta=0.5\"],\"tick\":40", "\"then\" is refused"},
        TSpoilt{"ScheduleNotAList", "\"tick\":40", "\"then\":\"10:alpha=0.003\",\"tick\":40",
                "\"then\" is not a list"},
        TSpoilt{"PresetNotTheValues", "\"tick\":40", "\"preset\":\"b0.4-g0.001\",\"tick\":40",
                "\"preset\" is 'b0.4-g0.001', whose values are not"},
        TSpoilt{"VersionWithBlanks", "\"version\":\"", "\"version\":\"1 ", "not a version"}),
    [](const testing::TestParamInfo<TSpoilt>& info) { return std::string(info.param.Name); });

// The chunk: written before the pixels, read back as written; a picture without one reads as
// none; a file that is no PNG, a chunk too long, two of them or one whose checksum fails are
// refused with the reason.
TEST(PictureDescriptionChunk, IsReadBackOrRefused) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string text = GoodText();
    const std::string described = SmallPicture(dir, "described.png", text);
    EXPECT_EQ(Described(described), text);
    const std::string bytes = Bytes(described);
    EXPECT_LT(bytes.find("tEXtfrostbloom-run"), bytes.find("IDAT"));
    EXPECT_EQ(Described(SmallPicture(dir, "plain.png", "")), "");

    const auto refusal = [](const std::string& path) {
        std::string read;
        std::string error;
        EXPECT_FALSE(
            ReadPngText(path, RunDescriptionKeyword, RunDescription::MostBytes, read, error))
            << path;
        EXPECT_EQ(read, "");
        return error;
    };
    const std::string notPng = dir.filePath("notes.png").toStdString();
    WriteBytes(notPng, "a crystal grew here\n");
    EXPECT_NE(refusal(notPng), "");
    EXPECT_NE(refusal(dir.filePath("missing.png").toStdString()), "");
    EXPECT_NE(
        refusal(SmallPicture(dir, "long.png", std::string(RunDescription::MostBytes + 1, 'x')))
            .find("more than the 16384"),
        std::string::npos);
    // Longer than any chunk that is read: refused by its header, before anything is allocated.
    EXPECT_NE(refusal(SmallPicture(dir, "longer.png", std::string(2 << 20, 'x')))
                  .find("tEXt chunk is 2097167 bytes, more than the 1048576"),
              std::string::npos);
    // So is a header that claims more than the file holds.
    std::string claimed = bytes;
    const std::size_t chunkAt = claimed.find("tEXt") - 4;
    claimed[chunkAt] = '\x7f';
    claimed.resize(chunkAt + 100);
    const std::string claimedPath = dir.filePath("claimed.png").toStdString();
    WriteBytes(claimedPath, claimed);
    EXPECT_NE(refusal(claimedPath).find("more than the 1048576"), std::string::npos);
    // Another program's picture with texts of its own, one of them long: none of ours.
    QImage foreign(5, 5, QImage::Format_Grayscale8);
    foreign.fill(0);
    foreign.setText(QStringLiteral("Comment"), QString(200000, 'c'));
    foreign.setText(QStringLiteral("Software"), QStringLiteral("another program"));
    const QString foreignPath = dir.filePath("foreign.png");
    ASSERT_TRUE(foreign.save(foreignPath));
    std::string none = "unchanged";
    std::string error;
    EXPECT_TRUE(ReadPngText(foreignPath.toStdString(), RunDescriptionKeyword,
                            RunDescription::MostBytes, none, error))
        << error;
    EXPECT_EQ(none, "");

    const std::size_t chunk = bytes.find("tEXt") - 4;
    const std::size_t length =
        12 + text.size() + std::string_view(RunDescriptionKeyword).size() + 1;
    std::string twice = bytes;
    twice.insert(chunk, bytes.substr(chunk, length));
    const std::string twicePath = dir.filePath("twice.png").toStdString();
    WriteBytes(twicePath, twice);
    EXPECT_NE(refusal(twicePath).find("2 texts"), std::string::npos);

    std::string tampered = bytes;
    tampered[tampered.find("\"tick\":40") + 7] = '9';
    const std::string tamperedPath = dir.filePath("tampered.png").toStdString();
    WriteBytes(tamperedPath, tampered);
    EXPECT_NE(refusal(tamperedPath).find("CRC"), std::string::npos);
}

// The runner's picture carries its run, the same bytes on any number of threads, and the run
// read back grows the same picture again.
TEST(RunnerPictureDescription, DescribesTheRunOnAnyThreads) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList run{"--model",  "reiter", "--preset",  "b0.4-g0.001",
                          "--radius", "24",     "--colours", "ice",
                          "--steps",  "45",     "--curve",   "/dev/null"};
    ASSERT_EQ(
        RunRunner(run + QStringList{"--png", "one.png", "--threads", "1"}, dir.path()).ExitCode, 0);
    ASSERT_EQ(
        RunRunner(run + QStringList{"--png", "three.png", "--threads", "3"}, dir.path()).ExitCode,
        0);
    const std::string one = dir.filePath("one.png").toStdString();
    EXPECT_EQ(Bytes(one), Bytes(dir.filePath("three.png").toStdString()));
    const RunDescription::TPicturedRun read = RunDescription::Read(Described(one));
    std::vector<std::string> arguments;
    for (const QString& argument : run)
        arguments.push_back(argument.toStdString());
    ExpectSameRun(read.Setup, SetupOf(arguments));
    EXPECT_EQ(read.Tick, 45);
    EXPECT_EQ(read.Colours, TColourMap::Ice);
    EXPECT_EQ(read.Preset, "");

    // Grown again from nothing but the description, through the runner's own words for it.
    QStringList again{"--model",   QString::fromStdString(read.Setup.Model->Name),
                      "--colours", "ice",
                      "--steps",   QString::number(read.Tick),
                      "--png",     "again.png",
                      "--curve",   "/dev/null"};
    for (std::size_t i = 0; i < read.Setup.Values.size(); ++i)
        again << QStringLiteral("--%1=%2").arg(read.Setup.Model->Parameters[i].Name,
                                               QString::fromStdString(read.Setup.Values[i].Text));
    ASSERT_EQ(RunRunner(again, dir.path()).ExitCode, 0);
    EXPECT_EQ(Bytes(dir.filePath("again.png").toStdString()), Bytes(one));
}

// A run that went on from a state file says so, and from which tick.
TEST(RunnerPictureDescription, NamesTheStateItWentOnFrom) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(RunRunner({"--steps", "12", "--state", "s.h5", "--curve", "/dev/null"}, dir.path())
                  .ExitCode,
              0);
    ASSERT_EQ(
        RunRunner({"--resume", "s.h5", "--steps", "20", "--png", "on.png", "--curve", "/dev/null"},
                  dir.path())
            .ExitCode,
        0);
    const RunDescription::TPicturedRun read =
        RunDescription::Read(Described(dir.filePath("on.png").toStdString()));
    EXPECT_EQ(read.ResumedAt, 12);
    EXPECT_EQ(read.Tick, 20);
}

} // namespace
