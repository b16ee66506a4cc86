#include "FloatErrors.h"
#include "GrowthModel.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

VapourReader Constant(long double value) {
    return [value] { return value; };
}

TEST(LatticeSize, PanelPixelsRoundHalfToEven) {
    const std::vector<std::pair<int, int>> cases{{404, 101}, {402, 100}, {405, 101}, {406, 102},
                                                 {400, 100}, {2, 0},     {6, 2},     {10, 2}};
    for (const auto& [pixels, cells] : cases)
        EXPECT_EQ(LatticeSizeFromPixels(pixels), cells) << pixels << " pixels";
}

TEST(LatticeSize, SeedIndexRoundsHalfToEven) {
    const std::vector<std::pair<int, int>> cases{{100, 50}, {101, 50}, {102, 51}, {103, 52},
                                                 {104, 52}, {105, 52}, {1, 0},    {2, 1},
                                                 {3, 2},    {5, 2}};
    for (const auto& [size, index] : cases)
        EXPECT_EQ(SeedIndex(size), index) << "size " << size;
}

TEST(Cell, ConstructorStoresGeometryAndStartsEmpty) {
    const TCell cell(6, 10, 2, 7);
    EXPECT_EQ(cell.PositionX(), 6);
    EXPECT_EQ(cell.PositionY(), 10);
    EXPECT_EQ(cell.Size(), 2);
    EXPECT_EQ(cell.FillColor(), 7);
    EXPECT_EQ(cell.State(), 0);
    EXPECT_EQ(cell.Vapour, 0.0L);
    EXPECT_EQ(cell.Brightness, 0);
}

TEST(Lattice, RefusesEmptyDimensions) {
    EXPECT_THROW(TGrowthModel(0, 5), std::invalid_argument);
    EXPECT_THROW(TGrowthModel(5, 0), std::invalid_argument);
    EXPECT_THROW(TGrowthModel(-1, -1), std::invalid_argument);
}

TEST(Lattice, CellsArePlacedOnThePitch) {
    TGrowthModel model(101, 101);
    model.ResetGrid(Constant(0.3L));
    EXPECT_EQ(model.Cells(0, 0).PositionX(), 2);
    EXPECT_EQ(model.Cells(0, 0).PositionY(), 2);
    EXPECT_EQ(model.Cells(100, 100).PositionX(), 402);
    EXPECT_EQ(model.Cells(100, 100).PositionY(), 402);
    EXPECT_EQ(model.Cells(7, 3).PositionX(), 30);
    EXPECT_EQ(model.Cells(7, 3).PositionY(), 14);
    for (const TCell& cell : model.AllCells()) {
        EXPECT_EQ(cell.Size(), 2);
        EXPECT_EQ(cell.FillColor(), 0);
    }
}

TEST(Neighbourhood, FixedOrderWrapsOnTheTorus) {
    TGrowthModel model(101, 101);
    using P = std::pair<std::int32_t, std::int32_t>;
    const std::vector<P> corner{{0, 1}, {0, 100}, {1, 0},     {100, 0},
                                {1, 1}, {1, 100}, {100, 100}, {100, 1}};
    const std::vector<P> far{{100, 0}, {100, 99}, {0, 100}, {99, 100},
                             {0, 0},   {0, 99},   {99, 99}, {99, 0}};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(model.Neighbour(0, 0, k), corner[k]) << "neighbour " << k + 1 << " of (0, 0)";
        EXPECT_EQ(model.Neighbour(100, 100, k), far[k])
            << "neighbour " << k + 1 << " of (100, 100)";
    }
}

TEST(Neighbourhood, NarrowLatticesFoldOntoThemselves) {
    const TGrowthModel oneRow(5, 1);
    EXPECT_EQ(oneRow.Neighbour(2, 0, 0), std::make_pair(2, 0));
    EXPECT_EQ(oneRow.Neighbour(2, 0, 1), std::make_pair(2, 0));
    const TGrowthModel twoRows(5, 2);
    EXPECT_EQ(twoRows.Neighbour(2, 0, 0), twoRows.Neighbour(2, 0, 1));
    EXPECT_EQ(twoRows.Neighbour(2, 1, 0), std::make_pair(2, 0));
}

TEST(Reset, DefaultLatticeHasBackgroundAndOneSeed) {
    TGrowthModel model(101, 101);
    model.ResetGrid(Constant(0.3L));
    for (std::int32_t y = 0; y < 101; ++y)
        for (std::int32_t x = 0; x < 101; ++x) {
            const TCell& cell = model.Cells(x, y);
            const bool seed = x == 50 && y == 50;
            ASSERT_EQ(cell.State(), seed ? 1 : 0) << x << "," << y;
            ASSERT_EQ(cell.Vapour, seed ? 1.0L : 0.3L) << x << "," << y;
            ASSERT_EQ(cell.Brightness, seed ? 255 : 0) << x << "," << y;
        }
    EXPECT_EQ(model.CountDeveloped(), 1);
}

TEST(Reset, ReadsTheBackgroundOnceAtTheFirstCellAfterClearingItsState) {
    TGrowthModel model(4, 3);
    model.ResetGrid(Constant(0.5L));
    for (TCell cell : model.AllCells())
        cell.SetState(1);
    int reads = 0;
    model.ResetGrid([&] {
        // The cell being read for has already been cleared.
        EXPECT_EQ(model.AllCells()[static_cast<std::size_t>(reads)].State(), 0);
        ++reads;
        return 1.5L;
    });
    EXPECT_EQ(reads, 1); // the text cannot change within a reset: one value for every cell
    EXPECT_EQ(model.Cells(0, 0).Vapour, 1.5L); // stored unchanged, nothing freezes
    EXPECT_EQ(model.Cells(0, 0).State(), 0);
    EXPECT_EQ(model.Cells(2, 2).Vapour, 1.0L);
    EXPECT_EQ(model.CountDeveloped(), 1);
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 4; ++x)
            if (std::pair(x, y) != model.SeedCell()) {
                EXPECT_EQ(model.Cells(x, y).Vapour, 1.5L) << x << "," << y;
            }
}

TEST(Reset, FailingReadStopsAtTheFirstCell) {
    TGrowthModel model(3, 3);
    model.ResetGrid(Constant(0.25L));
    for (TCell cell : model.AllCells()) {
        cell.SetState(1);
        cell.Vapour = 2;
        cell.Brightness = 99;
    }
    EXPECT_THROW(model.ResetGrid([]() -> long double { throw EConvertError("bad"); }),
                 EConvertError);
    EXPECT_EQ(model.Cells(0, 0).State(), 0);
    EXPECT_EQ(model.Cells(0, 0).Vapour, 2.0L);
    EXPECT_EQ(model.Cells(0, 0).Brightness, 99);
    EXPECT_EQ(model.Cells(1, 0).State(), 1);
    EXPECT_EQ(model.Cells(1, 1).Vapour, 2.0L);
}

TEST(Reset, TwoResetsEqualOne) {
    TGrowthModel once(7, 5), twice(7, 5);
    once.ResetGrid(Constant(-0.75L));
    twice.ResetGrid(Constant(-0.75L));
    twice.GrowthSubstep(Constant(0.01L));
    twice.FreezeCells();
    twice.ResetGrid(Constant(-0.75L));
    twice.ResetGrid(Constant(-0.75L));
    for (std::size_t i = 0; i < once.AllCells().size(); ++i) {
        EXPECT_EQ(once.AllCells()[i].Vapour, twice.AllCells()[i].Vapour);
        EXPECT_EQ(once.AllCells()[i].State(), twice.AllCells()[i].State());
        EXPECT_EQ(once.AllCells()[i].Brightness, twice.AllCells()[i].Brightness);
    }
    const auto [sx, sy] = once.SeedCell();
    EXPECT_EQ(once.Cells(sx, sy).Vapour, 1.0L);
}

} // namespace
