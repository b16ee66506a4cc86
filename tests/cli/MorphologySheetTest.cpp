#include "MorphologySheet.h"
#include "SheetText.h"
#include "SweepPlan.h"
#include "ValueList.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

TSweepPlan Plan(int cols, int rows, const char* betas, const char* alphas) {
    TSweepPlan plan;
    plan.Cols = cols;
    plan.Rows = rows;
    plan.Steps = 20;
    plan.RowValues = ValueList::Parse(betas);
    plan.ColumnValues = ValueList::Parse(alphas);
    return plan;
}

TEST(MorphologySheet, TilesKeepTheDefaultPictureWhole) {
    const TSweepPlan plan = Plan(101, 101, "0.3:0.45:0.05", "0.001:0.004:0.001");
    const TMorphologySheet sheet(plan);
    ASSERT_TRUE(sheet.Fits());
    EXPECT_EQ(sheet.TileSize(), (TPictureSize{404, 404}));
    EXPECT_GT(sheet.SheetSize().Width, 4 * 404);
    EXPECT_GT(sheet.SheetSize().Height, 4 * 404);
}

TEST(MorphologySheet, SmallLatticesGrowByAWholeFactorAndLargeSweepsShrink) {
    const TSweepPlan small = Plan(9, 7, "0.3,0.4", "0.001,0.002");
    const TMorphologySheet smallSheet(small);
    ASSERT_TRUE(smallSheet.Fits());
    EXPECT_EQ(smallSheet.TileSize(), (TPictureSize{36 * 5, 28 * 5}));
    // Each pixel of the picture becomes a 5 x 5 block of the tile.
    TGreyPicture picture(36, 28);
    for (int y = 0; y < picture.Height; ++y)
        for (int x = 0; x < picture.Width; ++x)
            picture.Row(y)[x] = static_cast<std::uint8_t>(7 * x + 11 * y);
    const TGreyPicture tile = smallSheet.Tile(picture);
    ASSERT_EQ(tile.Size(), smallSheet.TileSize());
    for (const auto& [x, y] :
         std::vector<std::pair<int, int>>{{0, 0}, {4, 4}, {5, 0}, {179, 139}, {33, 61}, {100, 9}})
        EXPECT_EQ(tile.Row(y)[x], picture.Row(y / 5)[x / 5]) << x << ',' << y;

    const TSweepPlan wide = Plan(101, 101, "0.3", "0.001:0.04:0.001");
    const TMorphologySheet wideSheet(wide);
    ASSERT_TRUE(wideSheet.Fits());
    EXPECT_LT(wideSheet.TileSize().Width, 404);
    EXPECT_LE(wideSheet.SheetSize().Width, 8192);

    const TSweepPlan huge = Plan(101, 101, "0:0.5:0.001", "0.001");
    EXPECT_FALSE(TMorphologySheet(huge).Fits());
}

TEST(MorphologySheet, PlacesEachTileInItsRowAndColumn) {
    const TSweepPlan plan = Plan(9, 7, "0.3,0.4", "0.001,0.002");
    const TMorphologySheet sheet(plan);
    std::vector<TGreyPicture> tiles;
    for (int run = 0; run < 4; ++run) {
        // A grey of its own per run.
        const TGreyPicture picture(36, 28, static_cast<std::uint8_t>(40 + 50 * run));
        tiles.push_back(sheet.Tile(picture));
    }
    tiles[2] = TGreyPicture(); // beta 0.4, alpha 0.001 has no picture
    const TGreyPicture image = sheet.Render(tiles);
    EXPECT_EQ(image.Size(), sheet.SheetSize());

    // Find each tile by its grey: the first row with a whole tile's width of it. Captions are
    // antialiased text and never hold such a run.
    using TPoint = std::pair<int, int>;
    const int tileWidth = sheet.TileSize().Width;
    auto topLeftOf = [&](int grey) {
        for (int y = 0; y < image.Height; ++y) {
            const std::uint8_t* line = image.Row(y);
            int run = 0;
            for (int x = 0; x < image.Width; ++x) {
                run = line[x] == grey ? run + 1 : 0;
                if (run == tileWidth)
                    return TPoint(x - tileWidth + 1, y);
            }
        }
        return TPoint(-1, -1);
    };
    // Run r sits in row r / 2 and column r % 2.
    const TPoint r0 = topLeftOf(40), r1 = topLeftOf(90), r3 = topLeftOf(190);
    for (const TPoint& found : {r0, r1, r3})
        ASSERT_NE(found, TPoint(-1, -1));
    EXPECT_LT(r0.first, r1.first);
    EXPECT_EQ(r0.second, r1.second);
    EXPECT_EQ(r1.first, r3.first);
    EXPECT_LT(r1.second, r3.second);
    // The missing picture's place is blank grey, not another run's picture.
    EXPECT_EQ(topLeftOf(200), TPoint(r0.first, r3.second));
    EXPECT_EQ(topLeftOf(140), TPoint(-1, -1));

    // Each caption is ink under its tile, within the tile's width.
    ASSERT_TRUE(TSheetText().HasFont()) << "DejaVu Sans (Debian: fonts-dejavu-core) is missing";
    const int captionTop = r0.second + sheet.TileSize().Height;
    int inked = 0;
    for (int y = captionTop; y < captionTop + 30; ++y)
        for (int x = 0; x < image.Width; ++x)
            if (image.Row(y)[x] < 128) {
                ++inked;
                EXPECT_TRUE((x >= r0.first && x < r0.first + tileWidth) ||
                            (x >= r1.first && x < r1.first + tileWidth))
                    << x << ',' << y;
            }
    EXPECT_GT(inked, 20);
}

// A reduction averages the pixels each tile pixel covers, so a fine pattern turns into its mean
// grey rather than into whichever of its pixels a sampler would pick.
TEST(MorphologySheet, ReductionsAverage) {
    const TSweepPlan wide = Plan(101, 101, "0.3", "0.001:0.04:0.001");
    const TMorphologySheet sheet(wide);
    ASSERT_TRUE(sheet.Fits());
    TGreyPicture stripes(404, 404);
    for (int y = 0; y < stripes.Height; ++y)
        for (int x = 0; x < stripes.Width; ++x)
            stripes.Row(y)[x] = (x + y) % 2 == 0 ? 100 : 200;
    const TGreyPicture tile = sheet.Tile(stripes);
    ASSERT_EQ(tile.Size(), sheet.TileSize());
    ASSERT_LT(tile.Width, 202); // each tile pixel covers two picture pixels or more a side
    for (int y = 0; y < tile.Height; y += 7)
        for (int x = 0; x < tile.Width; x += 5)
            EXPECT_NEAR(tile.Row(y)[x], 150, 17) << x << ',' << y;
}

} // namespace
