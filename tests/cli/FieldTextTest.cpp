#include "FieldText.h"
#include "GrowthModel.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A 9 x 7 lattice after 20 ticks holds many different vapours, most of them not short decimals.
TGrowthModel GrownLattice() {
    TGrowthModel model(9, 7);
    model.ResetGrid([] { return 0.3L; });
    for (int tick = 0; tick < 20; ++tick) {
        model.GrowthSubstep([] { return 0.002L; });
        model.FreezeCells();
    }
    return model;
}

TEST(FieldText, ReadsBackToTheSameEightyBits) {
    const TGrowthModel model = GrownLattice();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(FieldText::Write(model, buffer));
    const QList<QByteArray> lines = buffer.data().split('\n');
    ASSERT_EQ(lines.size(), 7 + 1); // the last line ends with a newline
    EXPECT_TRUE(lines.back().isEmpty());
    for (std::int32_t y = 0; y < 7; ++y) {
        const QList<QByteArray> values = lines[y].split(',');
        ASSERT_EQ(values.size(), 9) << "row " << y;
        for (std::int32_t x = 0; x < 9; ++x) {
            char expected[64];
            std::snprintf(expected, sizeof expected, "%.20Le", model.Cells(x, y).Vapour);
            EXPECT_EQ(values[x].toStdString(), expected);
            char* end = nullptr;
            const long double back = std::strtold(values[x].constData(), &end);
            EXPECT_EQ(*end, '\0');
            EXPECT_EQ(std::memcmp(&back, &model.Cells(x, y).Vapour, 10), 0)
                << x << "," << y << ": " << values[x].toStdString();
        }
    }
}

TEST(FieldText, WritesAPointWhateverTheLocale) {
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    const char* comma = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name)) {
            comma = name;
            break;
        }
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    TGrowthModel model(2, 1);
    model.ResetGrid([] { return 0.25L; });
    const QByteArray row = FieldText::Row(model, 0);
    std::setlocale(LC_NUMERIC, before.c_str());
    EXPECT_EQ(row.toStdString(), "2.50000000000000000000e-01,1.00000000000000000000e+00\n");
}

} // namespace
