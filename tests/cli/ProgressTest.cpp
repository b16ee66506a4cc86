#include "Progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

class ProgressLine : public testing::Test {
protected:
    void SetUp() override { file_ = std::tmpfile(); }
    void TearDown() override { std::fclose(file_); }

    std::string Written() {
        std::fflush(file_);
        std::rewind(file_);
        std::string text;
        for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_))
            text += static_cast<char>(c);
        return text;
    }

    std::FILE* file_ = nullptr;
    double now_ = 100.0;
    TProgress::Clock clock_ = [this] { return now_; };
};

TEST_F(ProgressLine, StaysQuietDuringTheFirstSecond) {
    TProgress progress("steps", 500, file_, true, clock_);
    now_ += 0.9;
    progress.Update(400);
    progress.Finish();
    EXPECT_EQ(Written(), "");
}

TEST_F(ProgressLine, TellsDoneElapsedAndLeftThenClearsItself) {
    TProgress progress("runs done", 16, file_, true, clock_);
    now_ += 4.0;
    progress.Update(4);
    const std::string shown = Written();
    EXPECT_EQ(shown, "\rfrostbloom-run: 4 of 16 runs done, 4 s elapsed, about 12 s left");
    // Updates come faster than the line is redrawn.
    now_ += 0.1;
    progress.Update(5);
    EXPECT_EQ(Written(), shown);
    now_ += 80.0;
    progress.Update(15);
    progress.Finish();
    const std::string last =
        "frostbloom-run: 15 of 16 runs done, 1 min 24 s elapsed, about 6 s left";
    const std::string cleared = "\r" + std::string(last.size(), ' ') + "\r";
    EXPECT_EQ(Written(), shown + "\r" + last + cleared);
}

// The plan shows before the first tick, stays behind the progress, and goes with the line.
TEST_F(ProgressLine, ShowsAnAnnouncedPlanAtOnceThenAfterTheProgress) {
    TProgress progress("steps", 100, file_, true, clock_);
    const std::string plan = "the run needs about 19.6 MiB, no worker threads for the ticks "
                             "beside the run's, of the 20.6 GiB of memory free here";
    progress.Announce(plan, "about 19.6 MiB");
    const std::string first = "frostbloom-run: " + plan;
    EXPECT_EQ(Written(), "\r" + first);
    now_ += 0.5;
    progress.Update(10); // still within the quiet second: the plan stays as it is
    EXPECT_EQ(Written(), "\r" + first);
    now_ += 1.5;
    progress.Update(50);
    // The shorter line blanks the rest of the plan's.
    const std::string second =
        "frostbloom-run: 50 of 100 steps, 2 s elapsed, about 2 s left; about 19.6 MiB";
    const std::string blanks(first.size() - second.size(), ' ');
    EXPECT_EQ(Written(), "\r" + first + "\r" + second + blanks);
    progress.Finish();
    EXPECT_EQ(Written(), "\r" + first + "\r" + second + blanks + "\r" +
                             std::string(second.size(), ' ') + "\r");
}

TEST_F(ProgressLine, NeverShowsWhenStandardErrorIsNoTerminal) {
    TProgress progress("steps", 500, file_, false, clock_);
    progress.Announce("the run needs about 19.6 MiB", "about 19.6 MiB");
    now_ += 60;
    progress.Update(100);
    progress.Finish();
    EXPECT_EQ(Written(), "");
}

} // namespace
