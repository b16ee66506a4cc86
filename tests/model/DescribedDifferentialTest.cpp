#include "DescribedReference.h"
#include "FloatErrors.h"
#include "GrowthModel.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

// The fast passes against the reference step of the growth rule, bit for bit, pass by pass and as
// whole ticks: both precisions, both lattices, 1 to 4 threads, and ticks that fail.

namespace {

template <class Step> std::optional<std::string> ErrorOf(Step&& step) {
    try {
        step();
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

template <class Real>
::testing::AssertionResult SameCells(const TGrowthModelOf<Real>& model,
                                     const TDescribedReference<Real>& reference) {
    for (std::size_t i = 0; i < reference.Vapour.size(); ++i) {
        if (!SameBits(model.Vapours()[i], reference.Vapour[i]))
            return ::testing::AssertionFailure()
                   << "vapour of cell " << i << ": " << static_cast<double>(model.Vapours()[i])
                   << " against " << static_cast<double>(reference.Vapour[i]);
        if (model.States()[i] != reference.State[i])
            return ::testing::AssertionFailure() << "State of cell " << i;
        if (model.Brightnesses()[i] != reference.Brightness[i])
            return ::testing::AssertionFailure() << "Brightness of cell " << i;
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
    GreyOverflow, // a vapour whose grey product leaves the range
};

enum class TCells {
    Random,        // random vapour and frozen cells
    MostlyUniform, // long runs of one value, as far from a crystal, with zeros of both signs
    Uniform,       // the reset's background with a few frozen cells, some on the edges
};

struct TScenario {
    TTrouble Trouble;
    double Supply; // scaled by the largest value for HugeSupply
    TCells Cells = TCells::Random;
    double Background = 0.3;
};

template <class Real> struct TStart {
    std::vector<Real> Vapour;
    std::vector<std::uint8_t> State;
};

template <class Real>
TStart<Real> StartOf(int cols, int rows, const TScenario& scenario, std::mt19937& random) {
    const std::size_t n = static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows);
    TStart<Real> s{std::vector<Real>(n, static_cast<Real>(scenario.Background)),
                   std::vector<std::uint8_t>(n, 0)};
    std::uniform_real_distribution<double> vapourOf(-0.1, 0.98);
    std::bernoulli_distribution frozen(0.05);
    std::bernoulli_distribution disturbed(0.03);
    const Real uniform = cols % 2 != 0 ? Real(0.3) : Real(-0.0);
    for (std::size_t i = 0; i < n; ++i) {
        if (scenario.Cells == TCells::Random) {
            s.Vapour[i] = static_cast<Real>(vapourOf(random)) + Real(1e-7) * vapourOf(random);
            s.State[i] = frozen(random) ? 1 : 0;
        } else if (scenario.Cells == TCells::MostlyUniform) {
            s.Vapour[i] = disturbed(random) ? static_cast<Real>(vapourOf(random))
                                            : (i % 97 == 5 ? Real(0) : uniform);
            s.State[i] = disturbed(random) ? 1 : 0;
        }
    }
    const auto at = [&](int x, int y) {
        return static_cast<std::size_t>(((y % rows) + rows) % rows) *
                   static_cast<std::size_t>(cols) +
               static_cast<std::size_t>(((x % cols) + cols) % cols);
    };
    // The seed as the reset leaves it; where the supply cannot be read, a positive one, so that a
    // cell asks for the supply.
    const std::size_t seed = at(SeedIndex(cols), SeedIndex(rows));
    s.State[seed] = 1;
    if (scenario.Cells == TCells::Uniform || scenario.Trouble == TTrouble::BadSupply)
        s.Vapour[seed] = scenario.Trouble == TTrouble::BadSupply ? Real(0.5) : Real(1);
    if (scenario.Cells == TCells::Uniform) {
        s.State[at(0, rows / 3)] = 1;
        s.State[at(cols - 1, 2 * rows / 3)] = 1;
    }
    // A trouble placed at a random cell, so that it lands in any worker's rows.
    constexpr Real most = std::numeric_limits<Real>::max();
    const std::size_t spot = std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    const int x = static_cast<int>(spot % static_cast<std::size_t>(cols));
    const int y = static_cast<int>(spot / static_cast<std::size_t>(cols));
    switch (scenario.Trouble) {
    case TTrouble::Opposed:
        s.State[at(x, y)] = 0;
        s.Vapour[at(x, y)] = most;
        s.Vapour[at(x + 1, y)] = -most;
        break;
    case TTrouble::HugeSupply:
        s.State[at(x, y)] = 1;
        s.Vapour[at(x, y)] = Real(0.9) * most;
        break;
    case TTrouble::FreezeSum:
        // Only (x, y) frozen: (x + 1, y) is receptive and keeps its huge vapour, and takes in the
        // huge vapour of the column x + 2, which diffuses.
        std::fill(s.State.begin(), s.State.end(), 0);
        s.State[at(x, y)] = 1;
        s.Vapour[at(x + 1, y)] = Real(0.9) * most;
        for (int dy = -1; dy <= 1; ++dy)
            s.Vapour[at(x + 2, y + dy)] = Real(0.9) * most;
        break;
    case TTrouble::GreyRange:
        s.Vapour[at(x, y)] = Real(1e20);
        break;
    case TTrouble::GreyOverflow:
        s.Vapour[at(x, y)] = most / 10;
        break;
    default:
        break;
    }
    return s;
}

template <class Real>
void RunBoth(int cols, int rows, TLatticeKind kind, int threads, const TScenario& scenario,
             std::mt19937& random) {
    const std::string where = std::to_string(cols) + "x" + std::to_string(rows) + " " +
                              LatticeKindName(kind) + ", " + std::to_string(threads) +
                              " threads, " + (sizeof(Real) == 8 ? "double" : "extended") +
                              ", trouble " + std::to_string(static_cast<int>(scenario.Trouble)) +
                              ", cells " + std::to_string(static_cast<int>(scenario.Cells));
    const TStart<Real> start = StartOf<Real>(cols, rows, scenario, random);
    TDescribedReference<Real> reference(cols, rows, kind);
    reference.Vapour = start.Vapour;
    reference.State.assign(start.State.begin(), start.State.end());
    TGrowthModelOf<Real> model(cols, rows, kind, threads);
    model.Load(start.Vapour, start.State, reference.Brightness);
    // The same lattice grown by whole ticks, which may take the passes together.
    TGrowthModelOf<Real> ticked = model;
    const Real supply = scenario.Trouble == TTrouble::HugeSupply
                            ? std::numeric_limits<Real>::max()
                            : static_cast<Real>(scenario.Supply);
    const TValueReader<Real> read = [&]() -> Real {
        if (scenario.Trouble == TTrouble::BadSupply)
            throw EConvertError("'x' is not a valid floating point value");
        return supply;
    };
    bool failed = false;
    for (int tick = 1; tick <= 10; ++tick) {
        const std::string at = where + ", tick " + std::to_string(tick);
        std::int32_t tickedCount = -3;
        const auto tickedError = ErrorOf([&] { tickedCount = ticked.Tick(read); });
        const auto substepError = ErrorOf([&] { model.GrowthSubstep(read); });
        ASSERT_EQ(substepError, ErrorOf([&] { reference.GrowthSubstep(read); })) << at;
        std::optional<std::string> error = substepError;
        if (!error) {
            for (std::int32_t y = 0; y < rows; ++y)
                for (std::int32_t x = 0; x < cols; ++x) {
                    const std::size_t i = reference.At(x, y);
                    ASSERT_TRUE(SameBits(model.DiffusionDelta(x, y), reference.DiffusionDelta[i]))
                        << at << " at " << x << "," << y;
                    ASSERT_TRUE(SameBits(model.FreeVapour(x, y), reference.FreeVapour[i])) << at;
                    ASSERT_TRUE(SameBits(model.BoundVapour(x, y), reference.BoundVapour[i])) << at;
                }
            error = ErrorOf([&] { model.FreezeCells(); });
            ASSERT_EQ(error, ErrorOf([&] { reference.FreezeCells(); })) << at;
        }
        if (!error) {
            std::int32_t count = -1;
            std::int32_t referenceCount = -2;
            error = ErrorOf([&] { count = model.GreyPass(); });
            ASSERT_EQ(error, ErrorOf([&] { referenceCount = reference.DrawCells(); })) << at;
            if (!error) {
                ASSERT_EQ(count, referenceCount) << at;
                ASSERT_EQ(tickedCount, referenceCount) << at;
            }
        }
        ASSERT_TRUE(SameCells(model, reference)) << at;
        ASSERT_EQ(tickedError, error) << at << ", whole tick";
        ASSERT_TRUE(SameCells(ticked, reference)) << at << ", whole tick";
        failed |= error.has_value();
    }
    // On narrower lattices the huge column is itself receptive, and nothing overflows.
    const bool certain = scenario.Trouble != TTrouble::FreezeSum || (cols >= 4 && rows >= 4);
    if (scenario.Trouble != TTrouble::None && certain) {
        EXPECT_TRUE(failed) << where << ": the trouble raised nothing";
    }
}

template <class Real> class DescribedDifferential : public ::testing::Test {};
using Precisions = ::testing::Types<long double, double>;
TYPED_TEST_SUITE(DescribedDifferential, Precisions);

TYPED_TEST(DescribedDifferential, EveryPassEqualsTheReferenceStep) {
    struct Shape {
        int cols, rows;
    };
    // Hex lattices need an even number of rows; the square ones include the narrow lattices where
    // a neighbour is the cell itself.
    const std::vector<Shape> square{{1, 1}, {1, 9}, {9, 1}, {2, 2},   {3, 3},   {2, 7},
                                    {7, 2}, {4, 6}, {5, 8}, {16, 16}, {17, 13}, {31, 20}};
    const std::vector<Shape> hex{{1, 2}, {2, 2}, {3, 4}, {5, 6}, {7, 2}, {16, 16}, {17, 14}};
    const std::vector<TScenario> scenarios{
        {TTrouble::None, 0.013},
        {TTrouble::None, -0.2},
        {TTrouble::BadSupply, 0.0},
        {TTrouble::Opposed, 0.001},
        {TTrouble::HugeSupply, 0.0},
        {TTrouble::FreezeSum, 0.0},
        {TTrouble::GreyRange, 0.01},
        {TTrouble::GreyOverflow, 0.01},
        {TTrouble::None, 0.013, TCells::MostlyUniform},
        // Uniform backgrounds: below 1, at least 1, negative, and both zeros.
        {TTrouble::None, 0.013, TCells::Uniform, 0.3},
        {TTrouble::None, 0.013, TCells::Uniform, 1.5},
        {TTrouble::None, 0.013, TCells::Uniform, -0.2},
        {TTrouble::None, 0.0, TCells::Uniform, 0.0},
        {TTrouble::None, 0.0, TCells::Uniform, -0.0}};
    std::mt19937 random(2024);
    for (const TLatticeKind kind : {TLatticeKind::Square, TLatticeKind::Hex})
        for (const Shape& shape : kind == TLatticeKind::Square ? square : hex)
            for (const TScenario& scenario : scenarios)
                for (int threads = 1; threads <= 4; ++threads)
                    RunBoth<TypeParam>(shape.cols, shape.rows, kind, threads, scenario, random);
}

// The widths where the vector kernels change path, from none of their lanes to two full vectors
// and one cell more (eight lanes of binary64 at most), a row longer than a block of the freezing
// kernel, and shares of one or two rows per worker. Values from 2^44 on, and a supply that large,
// take the cell-by-cell path for their block or their tick.
TYPED_TEST(DescribedDifferential, EveryVectorWidthEqualsTheReferenceStep) {
    const std::vector<TScenario> scenarios{
        {TTrouble::None, 0.013},    {TTrouble::None, 0.013, TCells::MostlyUniform},
        {TTrouble::None, 1e13},     {TTrouble::GreyRange, 0.01},
        {TTrouble::Opposed, 0.001},
    };
    std::vector<std::pair<int, int>> shapes;
    for (int cols = 1; cols <= 17; ++cols)
        shapes.emplace_back(cols, 6);
    for (const int cols : {3, 8, 9})
        shapes.emplace_back(cols, 2);
    // Where the classification's byte vectors (16 and 8 lanes) change path.
    for (const int cols : {18, 25, 33, 34})
        shapes.emplace_back(cols, 6);
    shapes.emplace_back(300, 4);
    std::mt19937 random(77);
    for (const TLatticeKind kind : {TLatticeKind::Square, TLatticeKind::Hex})
        for (const auto& [cols, rows] : shapes)
            for (const TScenario& scenario : scenarios)
                for (int threads = 1; threads <= 4; ++threads)
                    RunBoth<TypeParam>(cols, rows, kind, threads, scenario, random);
    // From the reset, whose vapours the model knows, whole ticks may go over the cells in one
    // sweep; a supply from 2^40 on sends its tick through the passes one by one.
    using Real = TypeParam;
    for (const TLatticeKind kind : {TLatticeKind::Square, TLatticeKind::Hex})
        for (const auto& [cols, rows] : shapes)
            for (const Real supply : {Real(0.002), Real(1e13)})
                for (int threads = 1; threads <= 4; ++threads) {
                    TDescribedReference<Real> reference(cols, rows, kind);
                    TGrowthModelOf<Real> model(cols, rows, kind, threads);
                    reference.ResetGrid([] { return Real(0.3); });
                    model.ResetGrid([] { return Real(0.3); });
                    for (int tick = 1; tick <= 12; ++tick) {
                        const std::string at = std::to_string(cols) + "x" + std::to_string(rows) +
                                               " " + LatticeKindName(kind) + ", " +
                                               std::to_string(threads) + " threads, tick " +
                                               std::to_string(tick);
                        const std::int32_t count = reference.Tick([&] { return supply; });
                        ASSERT_EQ(model.Tick([&] { return supply; }), count) << at;
                        ASSERT_TRUE(SameCells(model, reference)) << at;
                    }
                }
}

// Whole ticks from resets to backgrounds that test the one-sweep tick: 1.5 freezes cells far
// from any receptive one, and -0 is the one value whose zero sign the sweep must keep. The greys
// are read only now and then, so that those a sweep leaves to be worked out are checked after
// several ticks, and every third tick goes through the passes one by one, as the window does; at
// the end a grey pass fails.
TYPED_TEST(DescribedDifferential, WholeTicksFromEveryBackgroundEqualTheReferenceStep) {
    using Real = TypeParam;
    const std::vector<std::pair<int, int>> shapes{{3, 2}, {4, 6}, {9, 5}, {13, 8}, {40, 7}};
    for (const TLatticeKind kind : {TLatticeKind::Square, TLatticeKind::Hex})
        for (auto [cols, rows] : shapes)
            for (const Real background : {Real(0.3), Real(1.5), Real(-0.2), Real(0), Real(-0.0)})
                for (int threads = 1; threads <= 4; ++threads) {
                    rows += kind == TLatticeKind::Hex && rows % 2 != 0 ? 1 : 0;
                    TDescribedReference<Real> reference(cols, rows, kind);
                    TGrowthModelOf<Real> model(cols, rows, kind, threads);
                    reference.ResetGrid([&] { return background; });
                    model.ResetGrid([&] { return background; });
                    const auto supply = [] { return Real(0.013); };
                    for (int tick = 1; tick <= 14; ++tick) {
                        const std::string at = std::to_string(cols) + "x" + std::to_string(rows) +
                                               " " + LatticeKindName(kind) + ", background " +
                                               std::to_string(static_cast<double>(background)) +
                                               ", " + std::to_string(threads) + " threads, tick " +
                                               std::to_string(tick);
                        const std::int32_t count = reference.Tick(supply);
                        if (tick % 3 == 0) {
                            model.GrowthSubstep(supply);
                            model.FreezeCells();
                            ASSERT_EQ(model.GreyPass(), count) << at;
                        } else {
                            ASSERT_EQ(model.Tick(supply), count) << at;
                        }
                        for (std::size_t i = 0; i < reference.Vapour.size(); ++i) {
                            ASSERT_TRUE(SameBits(model.Vapours()[i], reference.Vapour[i]))
                                << at << ", cell " << i;
                            ASSERT_EQ(model.States()[i], reference.State[i]) << at << ", " << i;
                        }
                        if (tick % 4 == 0 || tick == 14) {
                            ASSERT_TRUE(SameCells(model, reference)) << at;
                        }
                    }
                    // Two ticks whose greys nobody reads, then one whose grey pass fails at the
                    // first frozen cell: the cells after it keep the greys of the tick before.
                    for (int tick = 15; tick <= 16; ++tick)
                        ASSERT_EQ(model.Tick(supply), reference.Tick(supply));
                    const auto huge = [] { return Real(1e19); };
                    const auto error = ErrorOf([&] { reference.Tick(huge); });
                    ASSERT_TRUE(error.has_value());
                    // As a whole tick, and as the window takes it, pass by pass.
                    ASSERT_EQ(ErrorOf([&] {
                                  if (threads % 2 == 0) {
                                      model.Tick(huge);
                                      return;
                                  }
                                  model.GrowthSubstep(huge);
                                  model.FreezeCells();
                                  model.GreyPass();
                              }),
                              error);
                    ASSERT_TRUE(SameCells(model, reference))
                        << cols << "x" << rows << ", " << threads << " threads, failed tick";
                }
}

// Long runs from the reset, where most of the lattice stays exactly uniform and is skipped.
TYPED_TEST(DescribedDifferential, GrowthFromTheResetEqualsTheReferenceStep) {
    using Real = TypeParam;
    for (const TLatticeKind kind : {TLatticeKind::Square, TLatticeKind::Hex}) {
        const auto [cols, rows] = DefaultLatticeSize(kind);
        TDescribedReference<Real> reference(cols, rows, kind);
        TGrowthModelOf<Real> model(cols, rows, kind, 3);
        reference.ResetGrid([] { return Real(0.3); });
        model.ResetGrid([] { return Real(0.3); });
        for (int tick = 1; tick <= 150; ++tick) {
            const std::int32_t count = reference.Tick([] { return Real(0.002); });
            ASSERT_EQ(model.Tick([] { return Real(0.002); }), count) << tick;
            ASSERT_TRUE(SameCells(model, reference)) << LatticeKindName(kind) << " tick " << tick;
        }
    }
}

} // namespace
