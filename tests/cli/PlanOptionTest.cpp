#include "CommandLine.h"
#include "MemoryBudget.h"
#include "RunnerProcess.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string MiB(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
    return text;
}

// --plan prints the estimate the run is checked against, in one line on standard output, and
// runs nothing: no curve, no mesh, no sweep directory.
TEST(PlanOption, PrintsTheEstimateAndRunsNothing) {
    const struct {
        QStringList Arguments;
        const char* Says;
    } cases[] = {
        {{"--model", "gg3d", "--radius", "200", "--height", "120", "--threads", "1", "--curve",
          "c.csv", "--mesh", "m.stl"},
         "the run needs about "},
        {{"--cols", "300", "--rows", "300", "--beta", "0.3,0.4,0.5", "--jobs", "2", "--out",
          "sweep"},
         "the sweep needs about "},
    };
    for (const auto& [arguments, says] : cases) {
        QTemporaryDir dir;
        const std::string line = arguments.join(' ').toStdString();
        const TFinished finished = RunRunner(QStringList(arguments) << "--plan", dir.path());
        EXPECT_EQ(finished.ExitCode, 0) << line << ": " << finished.Err.toStdString();
        EXPECT_TRUE(finished.Err.isEmpty()) << line << ": " << finished.Err.toStdString();
        const std::string out = finished.Out.toStdString();
        EXPECT_EQ(out.rfind(says, 0), 0U) << out;
        EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
        EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot)) << line;
        // The figure is the estimate the work is refused by.
        std::vector<std::string> words{"frostbloom-run"};
        for (const QString& argument : arguments)
            words.push_back(argument.toStdString());
        const TRunnerOptions options = CommandLine::Parse(words);
        const MemoryBudget::TPlan plan = MemoryBudget::Plan(options, MemoryBudget::Limits());
        const auto need = MemoryBudget::Need(options, plan.Workers);
        ASSERT_TRUE(need);
        EXPECT_NE(out.find("about " + MiB(*need)), std::string::npos) << out;
    }
}

// A run that goes on from a state takes its model from the file, and is planned all the same.
TEST(PlanOption, PlansARunThatResumes) {
    QTemporaryDir dir;
    const TFinished first = RunRunner({"--model", "gg3d", "--radius", "12", "--height", "4",
                                       "--steps", "3", "--curve", "/dev/null", "--state", "s.h5"},
                                      dir.path());
    ASSERT_EQ(first.ExitCode, 0) << first.Err.toStdString();
    const TFinished planned =
        RunRunner({"--resume", "s.h5", "--steps", "9", "--curve", "c.csv", "--plan"}, dir.path());
    EXPECT_EQ(planned.ExitCode, 0) << planned.Err.toStdString();
    EXPECT_EQ(planned.Out.toStdString().rfind("the run needs about ", 0), 0U)
        << planned.Out.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("c.csv")));
}

// Work that would not fit is refused by --plan as by the run: one line, status 2, nothing on
// standard output.
TEST(PlanOption, RefusesWorkThatWouldNotFit) {
    QTemporaryDir dir;
    for (const bool plan : {true, false}) {
        QStringList arguments{"--cols",  "200000", "--rows",  "200000",
                              "--steps", "1",      "--curve", "c.csv"};
        if (plan)
            arguments << "--plan";
        const TFinished finished = RunRunner(arguments, dir.path());
        EXPECT_EQ(finished.ExitCode, 2) << plan;
        EXPECT_TRUE(finished.Out.isEmpty()) << plan;
        const std::string err = finished.Err.toStdString();
        EXPECT_NE(err.find("--cols 200000 --rows 200000: the lattice needs "), std::string::npos)
            << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        EXPECT_FALSE(QFile::exists(dir.filePath("c.csv"))) << plan;
    }
}

} // namespace
