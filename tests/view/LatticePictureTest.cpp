/*
 * Checks the path from a cell's state and vapour to the grey pixels of the picture.
 * GrowthBrightness turns the two into a number, the cell stores it as Brightness, and DrawOn
 * paints its low eight bits as a block of four by four pixels. DrawGrowth does all this for the
 * whole grid and returns the number of cells with a State above zero, whereas DrawAllCells paints
 * the stored Brightness as it is. The tests take these steps one at a time, then compare whole
 * pictures with a second version of the mapping.
 */
#include "LatticePicture.h"
#include "Canvas.h"
#include "FloatErrors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

namespace {

int GreyAt(const TCanvas& canvas, int x, int y) {
    // Indexing the scan line by x reads the right pixel only while the image holds one byte per
    // pixel.
    return canvas.Image().constScanLine(y)[x];
}

// The grey of a cell by the rule written out once more, independently of the code under test.
int ExpectedGrey(const TCell& cell) {
    // llrint rounds halves to the even neighbour in the default rounding mode, matching
    // RoundHalfEven.
    const long long r =
        cell.State() == 1 ? std::llrint(cell.Vapour * 25) : std::llrint(cell.Vapour * 125);
    const auto low32 = static_cast<std::uint32_t>(r);
    // The unsigned subtraction wraps instead of going negative, and the mask then keeps the low
    // byte. A developed cell with Vapour 10.5 gives 262, then 255 - 262 = -7, drawn as 249.
    const std::uint32_t brightness = cell.State() == 1 ? 255u - low32 : low32;
    return static_cast<int>(brightness & 0xFFu);
}

// Every pixel of the picture against the grey of the cell whose block holds it.
void ExpectPictureMatchesCells(const TGrowthModel& model, const TCanvas& canvas) {
    // The size is checked first because the loops run over the image: a larger one would ask the
    // model for cells beyond its grid. A failed ASSERT leaves only this helper, and the calling
    // test goes on.
    ASSERT_EQ(canvas.Image().width(), 4 * model.GridCols());
    ASSERT_EQ(canvas.Image().height(), 4 * model.GridRows());
    for (int py = 0; py < canvas.Image().height(); ++py)
        for (int px = 0; px < canvas.Image().width(); ++px) {
            const TCell& cell = model.Cells(px / 4, py / 4);
            ASSERT_EQ(GreyAt(canvas, px, py), ExpectedGrey(cell)) << "pixel " << px << "," << py;
            ASSERT_EQ(GreyAt(canvas, px, py), static_cast<int>(cell.Brightness & 0xFF));
        }
}

// Here brightness is the full signed result of the mapping and drawn is what remains of it in
// eight bits, as with -62 and 194.
struct GreyCase {
    std::int32_t state;
    long double vapour;
    std::int32_t brightness;
    int drawn;
};

void PrintTo(const GreyCase& c, std::ostream* os) {
    *os << "State " << c.state << ", Vapour " << static_cast<double>(c.vapour);
}

class GreyTable : public testing::TestWithParam<GreyCase> {};

TEST_P(GreyTable, MapsVapourToTheDrawnGrey) {
    const GreyCase c = GetParam();
    // The position is the middle of the block, so (2, 2) covers pixels 0 to 3 in both directions.
    TCell cell(2, 2, 2, 0);
    cell.SetState(c.state);
    cell.Vapour = c.vapour;
    EXPECT_EQ(GrowthBrightness(cell), c.brightness);

    cell.Brightness = GrowthBrightness(cell);
    TCanvas canvas(8, 8);
    cell.DrawOn(canvas);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(GreyAt(canvas, x, y), c.drawn) << x << "," << y;
}

// Several cases are exact halves: 0.3 gives 37.5 and goes up to 38, 0.5 gives 62.5 and goes down
// to 62, both to the even side. Vapour 1.002 in a developed cell gives 25.05, hence 255 - 25 =
// 230.
INSTANTIATE_TEST_SUITE_P(Mapping, GreyTable,
                         testing::Values(GreyCase{0, 0.3L, 38, 38}, GreyCase{0, 0.5L, 62, 62},
                                         GreyCase{0, -0.5L, -62, 194}, GreyCase{1, 1.0L, 230, 230},
                                         GreyCase{1, 10.5L, -7, 249}, GreyCase{1, 1.002L, 230, 230},
                                         GreyCase{1, 0.0L, 255, 255}, GreyCase{0, 0.0L, 0, 0}));

TEST(GreyTable, DefaultBackgroundIsExactlyAHalfAndRoundsToEven) {
    // The product has to be exactly 37.5 for the tie to occur; a value just below it would round
    // to 37 and darken the whole default background by one.
    EXPECT_EQ(0.3L * 125, 37.5L);
    EXPECT_EQ(RoundHalfEven(62.5L), 62);
    EXPECT_EQ(RoundHalfEven(262.5L), 262);
    EXPECT_EQ(RoundHalfEven(-62.5L), -62);
}

TEST(DrawOn, UsesTheLowEightBitsOfBrightness) {
    for (auto [brightness, grey] : {std::pair{0, 0},
                                    {255, 255},
                                    {256, 0},
                                    {-7, 249},
                                    {511, 255},
                                    {-256, 0},
                                    {0x12345678, 0x78}}) {
        TCell cell(2, 2, 2, 0);
        cell.Brightness = brightness;
        TCanvas canvas(4, 4);
        cell.DrawOn(canvas);
        EXPECT_EQ(GreyAt(canvas, 0, 0), grey) << brightness;
        EXPECT_EQ(GreyAt(canvas, 3, 3), grey) << brightness;
    }
}

TEST(DrawOn, BlockCoversFourByFourPixelsAndTheNextColumnBelongsToTheNextCell) {
    TCanvas canvas(12, 8);
    TCell first(2, 2, 2, 0);
    TCell second(6, 2, 2, 0);
    first.Brightness = 10;
    second.Brightness = 20;
    first.DrawOn(canvas);
    second.DrawOn(canvas);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) {
            // The canvas is larger than the two blocks, so the last four columns and the lower
            // four rows must keep the initial 0.
            const int expected = y >= 4 ? 0 : x < 4 ? 10 : x < 8 ? 20 : 0;
            EXPECT_EQ(GreyAt(canvas, x, y), expected) << x << "," << y;
        }
}

TEST(DrawOn, LeavesTheCellAsItWas) {
    TCell cell(6, 10, 2, 7);
    cell.SetState(1);
    cell.Vapour = 3.25L;
    cell.Brightness = 99;
    TCanvas canvas(16, 16);
    cell.DrawOn(canvas);
    EXPECT_EQ(cell.State(), 1);
    EXPECT_EQ(cell.Vapour, 3.25L);
    EXPECT_EQ(cell.Brightness, 99);
    EXPECT_EQ(cell.PositionX(), 6);
    EXPECT_EQ(cell.PositionY(), 10);
    EXPECT_EQ(cell.FillColor(), 7);
    // The stored 99 is drawn, although State 1 with Vapour 3.25 would map to 255 - 81 = 174:
    // DrawOn does no mapping of its own. Position (6, 10) covers x 4 to 7 and y 8 to 11, and the
    // two checks after these lie just outside.
    EXPECT_EQ(GreyAt(canvas, 4, 8), 99);
    EXPECT_EQ(GreyAt(canvas, 7, 11), 99);
    EXPECT_EQ(GreyAt(canvas, 8, 8), 0);
    EXPECT_EQ(GreyAt(canvas, 4, 12), 0);
}

TEST(ResetPicture, IsBlackWithOneWhiteBlockAtTheSeed) {
    for (auto [cols, rows] : {std::pair{5, 5}, {1, 1}, {1, 4}, {6, 3}}) {
        TGrowthModel model(cols, rows);
        model.ResetGrid([] { return 0.7L; });
        TCanvas canvas(PictureWidth(model), PictureHeight(model));
        DrawAllCells(model, canvas);
        const auto [sx, sy] = model.SeedCell();
        for (int py = 0; py < canvas.Image().height(); ++py)
            for (int px = 0; px < canvas.Image().width(); ++px) {
                const bool seed = px / 4 == sx && py / 4 == sy;
                // A vapour of 0.7 would map to a grey near 88, yet the background is 0, because
                // DrawAllCells paints the Brightness left by the reset.
                ASSERT_EQ(GreyAt(canvas, px, py), seed ? 255 : 0)
                    << cols << "x" << rows << " pixel " << px << "," << py;
            }
    }
}

TEST(DrawGrowth, PictureMatchesTheMappingPixelForPixel) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> vapour(-3.0, 14.0);
    std::bernoulli_distribution developed(0.4);
    for (auto [cols, rows] : {std::pair{5, 5}, {1, 1}, {1, 6}, {3, 2}, {4, 7}}) {
        TGrowthModel model(cols, rows);
        model.ResetGrid([] { return 0.3L; });
        std::int32_t frozen = 0;
        for (TCell cell : model.AllCells()) {
            cell.SetState(developed(random) ? 1 : 0);
            cell.Vapour = static_cast<long double>(vapour(random));
            frozen += cell.State();
        }
        TCanvas canvas(PictureWidth(model), PictureHeight(model));
        EXPECT_EQ(DrawGrowth(model, canvas), frozen);
        ExpectPictureMatchesCells(model, canvas);
    }
}

TEST(DrawGrowth, PictureOfAGrowingCrystalMatchesTheMapping) {
    TGrowthModel model(7, 5);
    model.ResetGrid([] { return 0.3L; });
    TCanvas canvas(PictureWidth(model), PictureHeight(model));
    DrawAllCells(model, canvas);
    // The same canvas is used for all ticks, so a block that a pass failed to repaint would show
    // up as a stale grey.
    for (int tick = 0; tick < 40; ++tick) {
        model.GrowthSubstep([] { return 0.05L; });
        model.FreezeCells();
        EXPECT_EQ(DrawGrowth(model, canvas), model.CountDeveloped());
        ExpectPictureMatchesCells(model, canvas);
    }
    // Makes sure that the crystal grew beyond its seed, so that the comparisons above covered
    // newly frozen cells as well.
    EXPECT_GT(model.CountDeveloped(), 1);
}

TEST(DrawGrowth, CountsEveryCellWithStateAboveZero) {
    TGrowthModel model(3, 3);
    model.ResetGrid([] { return 0.3L; });
    TCanvas canvas(12, 12);
    EXPECT_EQ(DrawGrowth(model, canvas), 1); // the seed alone

    // A State other than 1 counts, and takes the mapping of a cell that is not developed.
    model.Cells(0, 0).SetState(2);
    model.Cells(0, 0).Vapour = 0.5L;
    EXPECT_EQ(DrawGrowth(model, canvas), 2);
    // 0.5 * 125 = 62.5 rounds to 62; the mapping of a developed cell would have given 255 - 12 =
    // 243.
    EXPECT_EQ(model.Cells(0, 0).Brightness, 62);
}

TEST(DrawGrowth, ProductOutsideTheIntegerRangeEndsThePassAtThatCell) {
    TGrowthModel model(3, 3);
    model.ResetGrid([] { return 0.3L; });
    ASSERT_EQ(model.SeedCell(), std::pair(2, 2)); // 1.5 rounds to the even 2
    TCanvas canvas(12, 12);
    DrawAllCells(model, canvas); // black, the seed white
    // 1e30 * 125 fits no integer type, so the rounding of this cell's brightness raises the error.
    model.Cells(1, 1).Vapour = 1e30L;
    try {
        DrawGrowth(model, canvas);
        FAIL() << "no error";
    } catch (const EInvalidOp& error) {
        EXPECT_STREQ(error.what(), "Invalid floating point operation");
    }
    // Sweep order is row by row: (0,0), (1,0), (2,0), (0,1) are drawn; (1,1) and the cells after
    // it, the seed among them, keep the reset's picture.
    for (int i = 0; i < 9; ++i) {
        const int x = i % 3;
        const int y = i / 3;
        const TCell& cell = model.Cells(x, y);
        const bool drawn = i < 4;
        // The drawn cells show 38, from 0.3 * 125 = 37.5. Cell (1, 1) keeps its Brightness of 0 as
        // well, since the error comes before a new value is stored.
        const int expected = drawn ? 38 : (x == 2 && y == 2 ? 255 : 0);
        EXPECT_EQ(cell.Brightness, expected) << x << "," << y;
        // p runs through the 16 pixels of the block, p % 4 across and p / 4 down.
        for (int p = 0; p < 16; ++p)
            EXPECT_EQ(GreyAt(canvas, 4 * x + p % 4, 4 * y + p / 4), expected) << x << "," << y;
    }
}

TEST(Picture, CoversFourPixelsPerCellInEachDirection) {
    TGrowthModel model(101, 101);
    EXPECT_EQ(PictureWidth(model), 404);
    EXPECT_EQ(PictureHeight(model), 404);
    // Unequal sides would expose a mix-up of columns and rows, which the square grid above cannot.
    TGrowthModel narrow(3, 7);
    EXPECT_EQ(PictureWidth(narrow), 12);
    EXPECT_EQ(PictureHeight(narrow), 28);
}

} // namespace
