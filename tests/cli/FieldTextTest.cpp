#include "FieldText.h"
#include "GrowthModel.h"
#include "OutputFile.h"
#include "RealBits.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// A 9 x 7 lattice after 20 ticks holds many different vapours, most of them not short decimals.
// The values are those nearest to 0.3 and 0.002 in that precision.
template <class Real> TGrowthModelOf<Real> GrownLattice(Real background, Real supply) {
    TGrowthModelOf<Real> model(9, 7);
    model.ResetGrid([background] { return background; });
    for (int tick = 0; tick < 20; ++tick)
        model.Tick([supply] { return supply; });
    return model;
}

// The same run as a crystal, in that precision.
std::unique_ptr<TCrystal> GrownCrystal(TPrecision precision, std::int32_t cols = 9,
                                       std::int32_t rows = 7, const char* beta = "0.3") {
    TCrystalSetup setup;
    setup.Cols = cols;
    setup.Rows = rows;
    setup.Precision = precision;
    setup.Values = {{beta, 0}, {"0.002", 0}};
    auto crystal = MakeCrystal(setup);
    for (int tick = 0; tick < (cols == 9 ? 20 : 0); ++tick)
        crystal->Tick();
    return crystal;
}

// The field as FieldText::Write puts it in a file.
QByteArray Written(const TCrystal& crystal) {
    QTemporaryDir dir;
    const QString path = dir.filePath("field.csv");
    TOutputFile file(path.toStdString());
    EXPECT_TRUE(file.Open() && FieldText::Write(crystal, file) && file.Commit()) << file.Error();
    QFile read(path);
    EXPECT_TRUE(read.open(QIODevice::ReadOnly));
    return read.readAll();
}

TEST(FieldText, ReadsBackToTheSameBinary64Bits) {
    const TGrowthModelOf<double> model = GrownLattice<double>(0.3, 0.002);
    const QList<QByteArray> values =
        Written(*GrownCrystal(TPrecision::Double)).replace('\n', ',').split(',');
    for (std::size_t i = 0; i < model.Vapours().size(); ++i) {
        const double back = std::strtod(values[static_cast<qsizetype>(i)].constData(), nullptr);
        EXPECT_TRUE(SameBits(back, model.Vapours()[i])) << i;
    }
}

TEST(FieldText, ReadsBackToTheSameEightyBits) {
    const TGrowthModel model = GrownLattice<long double>(0.3L, 0.002L);
    const QList<QByteArray> lines = Written(*GrownCrystal(TPrecision::Extended)).split('\n');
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
    const std::string row = FieldText::Row(*GrownCrystal(TPrecision::Extended, 2, 1, "0.25"), 0);
    std::setlocale(LC_NUMERIC, before.c_str());
    EXPECT_EQ(row, "2.50000000000000000000e-01,1.00000000000000000000e+00\n");
}

} // namespace
