#include "Sweep.h"
#include "FieldText.h"
#include "GrowthRun.h"
#include "SweepPlan.h"
#include "ValueList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace {

TSweepPlan SmallPlan() {
    TSweepPlan plan;
    plan.Cols = 9;
    plan.Rows = 7;
    plan.Steps = 20;
    plan.RowValues = ValueList::Parse("0.3:0.45:0.15");
    plan.ColumnValues = ValueList::Parse("0.001,0.004");
    return plan;
}

std::string Field(const TCrystal& crystal) {
    std::string text;
    for (std::int32_t y = 0; y < crystal.Rows(); ++y)
        text += FieldText::Row(crystal, y);
    return text;
}

struct TMade {
    std::string Field;
    TGreyPicture Picture;
};

// Runs on worker threads must be the same as a lone run on this thread, bit for bit.
TEST(Sweep, EveryRunEqualsItsLoneRun) {
    const TSweepPlan plan = SmallPlan();
    std::mutex mutex;
    std::map<std::size_t, TMade> made;
    TSweep sweep(plan, 1, 2);
    sweep.Execute(
        [&](std::size_t run, TGrowthRun& growth, TSweep::TRunResult&) {
            const std::lock_guard lock(mutex);
            made[run] = {Field(growth.Crystal()), growth.Picture()};
        },
        [] { return false; }, [](std::size_t) {});

    ASSERT_EQ(sweep.Runs().size(), 4u);
    ASSERT_EQ(made.size(), 4u);
    for (std::size_t run = 0; run < 4; ++run) {
        SCOPED_TRACE("beta " + plan.RowValue(run).Text + " alpha " + plan.ColumnValue(run).Text);
        TGrowthRun lone(plan.Setup(run, 1), 20);
        std::vector<std::int32_t> developed;
        ASSERT_EQ(lone.Run([] { return false; },
                           [&](std::int32_t, std::int32_t count) { developed.push_back(count); },
                           true),
                  TGrowthRun::TOutcome::Completed);
        const TSweep::TRunResult& result = sweep.Results()[run];
        EXPECT_EQ(result.Outcome, TGrowthRun::TOutcome::Completed);
        EXPECT_EQ(result.Developed, developed);
        EXPECT_EQ(made[run].Field, Field(lone.Crystal()));
        EXPECT_EQ(made[run].Picture, lone.Picture());
    }
    // The runs differ from one another, so the comparison above can tell them apart.
    EXPECT_NE(made[0].Field, made[3].Field);
}

TEST(Sweep, AShardRunsEveryNthRun) {
    TSweepPlan plan = SmallPlan();
    plan.ShardCount = 3;
    EXPECT_EQ(plan.RunsOfShard(1), (std::vector<std::size_t>{0, 3}));
    EXPECT_EQ(plan.RunsOfShard(2), (std::vector<std::size_t>{1}));
    EXPECT_EQ(plan.RunsOfShard(3), (std::vector<std::size_t>{2}));
    plan.ShardCount = 6;
    EXPECT_TRUE(plan.RunsOfShard(5).empty());

    plan.ShardCount = 3;
    std::atomic<int> finished{0};
    TSweep sweep(plan, 1, 2);
    sweep.Execute([&](std::size_t, TGrowthRun&, TSweep::TRunResult&) { ++finished; },
                  [] { return false; }, [](std::size_t) {});
    EXPECT_EQ(finished, 2);
    // A part keeps results for its own runs only, in their order.
    ASSERT_EQ(sweep.Results().size(), 2u);
    EXPECT_TRUE(sweep.Results()[0].Ran);
    EXPECT_TRUE(sweep.Results()[1].Ran);
    EXPECT_EQ(sweep.Results()[1].Developed.size(), 20u);
}

// No more threads than there are runs, however many are asked for.
TEST(Sweep, WorkersNeverOutnumberTheRuns) {
    TSweepPlan plan = SmallPlan();
    const struct {
        std::int32_t Shards;
        int Jobs;
        int Expected;
    } cases[] = {{1, 1, 1}, {1, 3, 3}, {1, 1100, 4}, {3, 1100, 2}, {6, 8, 1}};
    for (const auto& c : cases) {
        plan.ShardCount = c.Shards;
        const TSweep sweep(plan, c.Shards == 6 ? 5 : 1, c.Jobs);
        EXPECT_EQ(sweep.Jobs(), c.Expected) << c.Shards << " shards, " << c.Jobs << " jobs";
    }
}

TEST(Sweep, AStopEndsTheRunsAtATick) {
    const TSweepPlan plan = SmallPlan();
    std::atomic<int> asked{0};
    // Allows a few ticks, then asks every run to stop.
    const TGrowthRun::StopQuery stop = [&] { return ++asked > 10; };
    TSweep sweep(plan, 1, 1);
    sweep.Execute([](std::size_t, TGrowthRun&, TSweep::TRunResult&) {}, stop, [](std::size_t) {});
    int interrupted = 0;
    for (const TSweep::TRunResult& result : sweep.Results())
        interrupted += result.Outcome == TGrowthRun::TOutcome::Interrupted ? 1 : 0;
    EXPECT_EQ(interrupted, 4);
}

TEST(SweepPlan, ManifestReadsBackAndRefusesNamesThatLeaveTheDirectory) {
    TSweepPlan plan = SmallPlan();
    plan.ShardCount = 3;
    EXPECT_TRUE(TSweepPlan::ReadManifest(plan.Manifest()) == plan);
    EXPECT_EQ(plan.PictureName(1), "beta=0.3_alpha=0.004.png");
    EXPECT_EQ(TSweepPlan::CurvesName(2, 3), "curves-2-of-3.csv");
    EXPECT_EQ(TSweepPlan::CurvesName(1, 1), "curves.csv");

    for (const char* hostile :
         {R"({"cols":9,"rows":7,"steps":20,"beta":["../../x"],"alpha":["0.1"],"shards":2})",
          R"({"cols":9,"rows":7,"steps":20,"beta":["0.1/x"],"alpha":["0.1"],"shards":2})",
          R"({"cols":9,"rows":7,"steps":20,"beta":[" 0.1"],"alpha":["0.1"],"shards":2})",
          R"({"cols":9,"rows":7,"steps":20,"beta":[0.1],"alpha":["0.1"],"shards":2})",
          R"({"cols":0,"rows":7,"steps":20,"beta":["0.1"],"alpha":["0.1"],"shards":2})",
          R"({"cols":9,"rows":7,"steps":20.5,"beta":["0.1"],"alpha":["0.1"],"shards":2})",
          R"({"cols":9,"rows":7,"steps":20,"beta":["0.1"],"alpha":["0.1","0.1"],"shards":2})",
          R"({"cols":9,"rows":7,"steps":20,"beta":["0.1"],"alpha":["0.1"]})", "not json"})
        EXPECT_THROW(TSweepPlan::ReadManifest(hostile), std::runtime_error) << hostile;
}

} // namespace
