#include "FloatErrors.h"
#include "GrowthModel.h"
#include "LiteralWalk.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// The message of the error a step raises, or nothing.
template <class Step> std::optional<std::string> ErrorOf(Step&& step) {
    try {
        step();
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

::testing::AssertionResult SameCells(const TGrowthModel& model, const TLiteralWalk& walk) {
    for (std::size_t i = 0; i < walk.Size(); ++i) {
        if (!SameBits(model.Vapours()[i], walk.vapour[i]))
            return ::testing::AssertionFailure()
                   << "vapour of cell " << i << ": " << static_cast<double>(model.Vapours()[i])
                   << " against " << static_cast<double>(walk.vapour[i]);
        if (model.States()[i] != walk.state[i])
            return ::testing::AssertionFailure() << "State of cell " << i;
        if (model.Brightnesses()[i] != walk.brightness[i])
            return ::testing::AssertionFailure()
                   << "Brightness of cell " << i << ": " << model.Brightnesses()[i] << " against "
                   << walk.brightness[i];
    }
    return ::testing::AssertionSuccess();
}

// What a lattice holds before its ticks, and what goes wrong on the way.
enum class TTrouble {
    None,         // a crystal that grows
    BadSupply,    // the supply text does not convert
    Opposed,      // huge opposite vapours side by side: diffusion overflows
    HugeSupply,   // a supply near the top of the range overflows at a receptive cell
    FreezeSum,    // a receptive cell's two parts overflow when recombined
    GreyRange,    // a vapour whose grey leaves the 64-bit range
    GreyOverflow, // a vapour whose grey product leaves the extended range
};

struct TScenario {
    TTrouble trouble;
    long double supply;
    // Random cells, or the reset's uniform background with a few frozen cells, some on the
    // edges where the neighbourhood wraps: long runs of one value, as far from a crystal.
    bool randomCells = true;
    long double background = 0.3L;
};

// The ticks of a run, each stage on the model and on the literal walk, compared after every one.
void RunBoth(int cols, int rows, int threads, const TScenario& scenario, std::mt19937& random) {
    const std::string where =
        std::to_string(cols) + "x" + std::to_string(rows) + ", " + std::to_string(threads) +
        " threads, trouble " + std::to_string(static_cast<int>(scenario.trouble)) +
        (scenario.randomCells ? "" : ", uniform " + std::to_string(scenario.background));
    TGrowthModel model(cols, rows, TLatticeKind::Square, threads);
    model.ResetGrid([&] { return scenario.background; });
    std::uniform_real_distribution<double> vapourOf(-0.1, 0.98);
    std::bernoulli_distribution frozen(0.05);
    std::uniform_int_distribution<std::size_t> cellOf(0, static_cast<std::size_t>(cols) * rows - 1);
    for (std::size_t i = 0; scenario.randomCells && i < static_cast<std::size_t>(cols) * rows;
         ++i) {
        TCell cell = model.AllCells()[i];
        cell.Vapour = vapourOf(random);
        if (frozen(random))
            cell.SetState(1);
    }
    if (!scenario.randomCells) {
        model.Cells(0, rows / 3).SetState(1);
        model.Cells(cols - 1, 2 * rows / 3).SetState(1);
    }
    // A trouble placed at a random cell, so that it lands in any worker's rows.
    const std::size_t spot = cellOf(random);
    const auto x = static_cast<std::int32_t>(spot % static_cast<std::size_t>(cols));
    const auto y = static_cast<std::int32_t>(spot / static_cast<std::size_t>(cols));
    switch (scenario.trouble) {
    case TTrouble::Opposed:
        model.Cells(x, y).SetState(0);
        model.Cells(x, y).Vapour = LDBL_MAX;
        model.Cells((x + 1) % cols, y).Vapour = -LDBL_MAX;
        break;
    case TTrouble::HugeSupply:
        model.Cells(x, y).SetState(1);
        model.Cells(x, y).Vapour = 0.9L * LDBL_MAX;
        break;
    case TTrouble::FreezeSum:
        // Only (x, y) frozen: (x + 1, y) is receptive and keeps its huge vapour, and takes in
        // 5/12 of the huge vapour of the column x + 2, which diffuses.
        for (TCell cell : model.AllCells())
            cell.SetState(0);
        model.Cells(x, y).SetState(1);
        model.Cells((x + 1) % cols, y).Vapour = 0.9L * LDBL_MAX;
        for (int dy = -1; dy <= 1; ++dy)
            model.Cells((x + 2) % cols, (y + dy + rows) % rows).Vapour = 0.9L * LDBL_MAX;
        break;
    case TTrouble::GreyRange:
        model.Cells(x, y).Vapour = 1e20L;
        break;
    case TTrouble::GreyOverflow:
        model.Cells(x, y).Vapour = LDBL_MAX / 10;
        break;
    default:
        break;
    }
    TLiteralWalk walk(model);
    // The same lattice grown by whole ticks, which may take the passes together.
    TGrowthModel ticked = model;
    const long double supply = scenario.supply;
    const VapourReader read = [&]() -> long double {
        if (scenario.trouble == TTrouble::BadSupply)
            throw EConvertError("'x' is not a valid floating point value");
        return supply;
    };
    bool failed = false;
    for (int tick = 1; tick <= 12; ++tick) {
        std::int32_t tickedCount = -3;
        const auto tickedError = ErrorOf([&] { tickedCount = ticked.Tick(read); });
        const auto modelError = ErrorOf([&] { model.GrowthSubstep(read); });
        const auto walkError = ErrorOf([&] { walk.Substep(read); });
        ASSERT_EQ(modelError, walkError) << where << ", growth step of tick " << tick;
        ASSERT_TRUE(SameCells(model, walk)) << where << ", tick " << tick;
        if (modelError) {
            failed = true;
            ASSERT_EQ(tickedError, modelError) << where << ", whole tick " << tick;
            ASSERT_TRUE(SameCells(ticked, walk)) << where << ", whole tick " << tick;
            continue; // the next sub-step rebuilds everything
        }
        for (std::int32_t cy = 0; cy < rows; ++cy)
            for (std::int32_t cx = 0; cx < cols; ++cx) {
                const std::size_t i = walk.At(cx, cy);
                ASSERT_TRUE(SameBits(model.DiffusionDelta(cx, cy), walk.delta[i])) << where;
                ASSERT_TRUE(SameBits(model.FreeVapour(cx, cy), walk.free[i])) << where;
                ASSERT_TRUE(SameBits(model.BoundVapour(cx, cy), walk.bound[i])) << where;
            }
        const auto freezeError = ErrorOf([&] { model.FreezeCells(); });
        ASSERT_EQ(freezeError, ErrorOf([&] { walk.Freeze(); })) << where << ", tick " << tick;
        ASSERT_TRUE(SameCells(model, walk)) << where << ", freezing of tick " << tick;
        if (freezeError) {
            failed = true;
            ASSERT_EQ(tickedError, freezeError) << where << ", whole tick " << tick;
            ASSERT_TRUE(SameCells(ticked, walk)) << where << ", whole tick " << tick;
            continue;
        }
        std::int32_t modelCount = -1;
        std::int32_t walkCount = -2;
        const auto greyError = ErrorOf([&] { modelCount = model.GreyPass(); });
        ASSERT_EQ(greyError, ErrorOf([&] { walkCount = walk.Greys(); })) << where;
        ASSERT_TRUE(SameCells(model, walk)) << where << ", greys of tick " << tick;
        if (greyError) {
            failed = true;
        } else {
            ASSERT_EQ(modelCount, walkCount) << where << ", tick " << tick;
            ASSERT_EQ(tickedCount, walkCount) << where << ", whole tick " << tick;
        }
        ASSERT_EQ(tickedError, greyError) << where << ", whole tick " << tick;
        ASSERT_TRUE(SameCells(ticked, walk)) << where << ", whole tick " << tick;
    }
    // On narrower lattices the huge column is itself receptive, and nothing overflows.
    const bool certain = scenario.trouble != TTrouble::FreezeSum || (cols >= 4 && rows >= 3);
    if (scenario.trouble != TTrouble::None && certain) {
        EXPECT_TRUE(failed) << where << ": the trouble raised nothing";
    }
}

TEST(Threads, EveryPassAgreesWithTheLiteralWalkBitForBit) {
    struct Shape {
        int cols, rows;
    };
    const std::vector<Shape> shapes{{1, 1}, {1, 9}, {9, 1}, {2, 2},   {3, 3},   {2, 7},
                                    {7, 2}, {4, 6}, {5, 8}, {16, 16}, {17, 13}, {31, 20}};
    const std::vector<TScenario> scenarios{
        {TTrouble::None, 0.013L},
        {TTrouble::None, -0.2L},
        {TTrouble::BadSupply, 0.0L},
        {TTrouble::Opposed, 0.001L},
        {TTrouble::HugeSupply, LDBL_MAX},
        {TTrouble::FreezeSum, 0.0L},
        {TTrouble::GreyRange, 0.01L},
        {TTrouble::GreyOverflow, 0.01L},
        // Uniform backgrounds: below 1, at least 1, negative, and both zeros.
        {TTrouble::None, 0.013L, false, 0.3L},
        {TTrouble::None, 0.013L, false, 1.5L},
        {TTrouble::None, 0.013L, false, -0.2L},
        {TTrouble::None, 0.0L, false, 0.0L},
        {TTrouble::None, 0.0L, false, -0.0L}};
    std::mt19937 random(2024);
    for (const Shape& shape : shapes)
        for (const TScenario& scenario : scenarios)
            for (int threads = 1; threads <= 4; ++threads)
                RunBoth(shape.cols, shape.rows, threads, scenario, random);
}

// A whole run, Tick by Tick, gives the same cells and counts on any number of threads.
TEST(Threads, WholeRunsMatchOneThread) {
    for (const auto& [cols, rows] : {std::pair{101, 101}, {40, 7}, {3, 50}}) {
        TGrowthModel one(cols, rows);
        one.ResetGrid([] { return 0.3L; });
        std::vector<TGrowthModel> many;
        for (int threads = 2; threads <= 4; ++threads) {
            many.emplace_back(cols, rows, TLatticeKind::Square, threads);
            many.back().ResetGrid([] { return 0.3L; });
        }
        for (int tick = 1; tick <= 120; ++tick) {
            const std::int32_t count = one.Tick([] { return 0.002L; });
            for (TGrowthModel& model : many) {
                ASSERT_EQ(model.Tick([] { return 0.002L; }), count) << cols << "x" << rows;
                for (std::size_t i = 0; i < one.Vapours().size(); ++i) {
                    ASSERT_TRUE(SameBits(model.Vapours()[i], one.Vapours()[i]))
                        << cols << "x" << rows << " cell " << i << " tick " << tick << ", "
                        << model.Threads() << " threads";
                    ASSERT_EQ(model.Brightnesses()[i], one.Brightnesses()[i]);
                    ASSERT_EQ(model.States()[i], one.States()[i]);
                }
            }
        }
    }
}

// The window's readers look at its widgets, which only the window's thread may touch: the model
// calls them on the thread that asked for the reset or the tick, whatever its workers, and an
// error they raise reaches that thread.
TEST(Threads, ReadersRunOnTheCallingThread) {
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::thread::id> readers;
    TGrowthModel model(40, 30, TLatticeKind::Square, 4);
    model.ResetGrid([&] {
        readers.push_back(std::this_thread::get_id());
        return 0.3L;
    });
    for (int tick = 0; tick < 5; ++tick)
        model.Tick([&] {
            readers.push_back(std::this_thread::get_id());
            return 0.002L;
        });
    ASSERT_EQ(readers.size(), 6u);
    for (const std::thread::id reader : readers)
        EXPECT_EQ(reader, caller);
    EXPECT_THROW(model.Tick([]() -> long double { throw EConvertError("'x' is not valid"); }),
                 EConvertError);
}

TEST(Threads, CountsBelowOneAreRefused) {
    EXPECT_THROW(TGrowthModel(3, 3, TLatticeKind::Square, 0), std::invalid_argument);
    TGrowthModel model(3, 3);
    EXPECT_THROW(model.SetThreads(-1), std::invalid_argument);
    EXPECT_EQ(model.Threads(), 1);
}

} // namespace
