#include "Crystal.h"
#include "ModelDescription.h"
#include "TickFailure.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct TFailureCase {
    const char* Name;
    const char* Model;
    TLatticeKind Lattice;
    TPrecision Precision;
    int Threads;
    std::int32_t Cols; // and rows; a disc model sizes its own lattice
    std::int32_t Rows;
    std::vector<std::pair<const char*, const char*>> Values; // beside the model's defaults
    std::int64_t Tick;                                       // the tick that fails
    const char* Reason;                                      // its error
    bool Retried; // a tick from what the failure left fails too
};

TCrystalSetup SetupOf(const TFailureCase& c, bool reference) {
    TCrystalSetup setup;
    setup.Model = FindModel(c.Model);
    setup.Lattice = c.Lattice;
    setup.Cols = c.Cols;
    setup.Rows = c.Rows;
    setup.Precision = c.Precision;
    setup.Threads = c.Threads;
    setup.Values = TCrystalSetup::DefaultValues(*setup.Model);
    for (const auto& [name, text] : c.Values)
        setup.Value(name) = {text, std::stold(text)};
    setup.Reference = reference;
    return setup;
}

// The failure of the first tick that fails, within 100.
std::optional<ETickFailure> FirstFailure(TCrystal& crystal) {
    for (int i = 0; i < 100; ++i)
        try {
            crystal.Tick();
        } catch (const ETickFailure& failure) {
            return failure;
        }
    return std::nullopt;
}

// The fast kernels name the tick and cell where a tick fails as the plain reference step, which
// stops at that cell, does: on every kind of failure (a grey beyond 64 bits or beyond the range,
// a sum when freezing, a supply), for either precision, lattice and thread count, and again when
// the next tick starts from what the failed one left.
TEST(FailedTick, NamesTheTickAndTheCellTheReferenceFailsAt) {
    const auto sq = TLatticeKind::Square;
    const auto x80 = TPrecision::Extended;
    const auto f64 = TPrecision::Double;
    const std::vector<TFailureCase> cases{
        {"seed's grey past 64 bits",
         "frostbloom",
         sq,
         x80,
         1,
         9,
         7,
         {{"alpha", "1e17"}},
         4,
         "Invalid floating point operation",
         true},
        {"every grey past 64 bits",
         "frostbloom",
         sq,
         x80,
         3,
         101,
         101,
         {{"beta", "1e4000"}},
         1,
         "Invalid floating point operation",
         true},
        {"a vast supply",
         "frostbloom",
         sq,
         x80,
         2,
         101,
         101,
         {{"alpha", "1e308"}},
         1,
         "Invalid floating point operation",
         true},
        {"a grey product beyond the range",
         "frostbloom",
         sq,
         x80,
         1,
         11,
         9,
         {{"beta", "1e4931"}},
         1,
         "Floating point overflow",
         true},
        {"a negative one",
         "frostbloom",
         sq,
         x80,
         4,
         11,
         9,
         {{"beta", "-1e4931"}},
         1,
         "Floating point overflow",
         true},
        {"freezing's sum",
         "frostbloom",
         sq,
         x80,
         2,
         7,
         6,
         {{"beta", "1.1e4932"}, {"alpha", "0"}},
         1,
         "Floating point overflow",
         true},
        {"the seed's supply",
         "frostbloom",
         sq,
         x80,
         1,
         9,
         9,
         {{"alpha", "1.1e4932"}},
         1,
         "Floating point overflow",
         true},
        {"one column",
         "frostbloom",
         sq,
         x80,
         1,
         1,
         5,
         {{"alpha", "1e17"}},
         4,
         "Invalid floating point operation",
         true},
        {"hex",
         "frostbloom",
         TLatticeKind::Hex,
         x80,
         4,
         12,
         10,
         {{"alpha", "1e17"}},
         4,
         "Invalid floating point operation",
         true},
        {"binary64 greys",
         "frostbloom",
         sq,
         f64,
         2,
         13,
         11,
         {{"alpha", "1e17"}},
         4,
         "Invalid floating point operation",
         true},
        {"binary64 grey product",
         "frostbloom",
         sq,
         f64,
         1,
         13,
         11,
         {{"beta", "1e307"}},
         1,
         "Floating point overflow",
         true},
        {"binary64 freezing",
         "frostbloom",
         sq,
         f64,
         3,
         13,
         11,
         {{"beta", "1.7e308"}, {"alpha", "0"}},
         1,
         "Floating point overflow",
         true},
        {"Reiter's supply",
         "reiter",
         TLatticeKind::Hex,
         f64,
         2,
         0,
         0,
         {{"radius", "10"}, {"gamma", "4e307"}},
         5,
         "Floating point overflow",
         true},
        {"Reiter's in 80 bits",
         "reiter",
         TLatticeKind::Hex,
         x80,
         1,
         0,
         0,
         {{"radius", "12"}, {"gamma", "2e4931"}},
         6,
         "Floating point overflow",
         true},
    };
    for (const TFailureCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::unique_ptr<TCrystal> fast = MakeCrystal(SetupOf(c, false));
        const std::unique_ptr<TCrystal> reference = MakeCrystal(SetupOf(c, true));
        for (int attempt = 0; attempt < (c.Retried ? 2 : 1); ++attempt) {
            SCOPED_TRACE(attempt == 0 ? "first" : "from what it left");
            const std::optional<ETickFailure> expected = FirstFailure(*reference);
            const std::optional<ETickFailure> found = FirstFailure(*fast);
            ASSERT_TRUE(expected && found);
            EXPECT_EQ(expected->Tick(), c.Tick);
            EXPECT_EQ(expected->Reason(), c.Reason);
            ASSERT_TRUE(expected->Cell().has_value());
            EXPECT_EQ(found->Tick(), expected->Tick());
            EXPECT_EQ(found->Reason(), expected->Reason());
            ASSERT_TRUE(found->Cell().has_value());
            EXPECT_EQ(*found->Cell(), *expected->Cell())
                << found->what() << " against " << expected->what();
            EXPECT_EQ(std::string(found->what()), expected->what());
        }
    }
}

TEST(FailedTick, MessageNamesTickLayerRowAndColumn) {
    const EOverflow overflow;
    EXPECT_STREQ(ETickFailure(overflow, 4, TCellPlace{5, 3, 0}, false).what(),
                 "tick 4, row 3, column 5: Floating point overflow");
    EXPECT_STREQ(ETickFailure(overflow, 7, TCellPlace{1, 2, 6}, true).what(),
                 "tick 7, layer 6, row 2, column 1: Floating point overflow");
    const ETickFailure alone(EInvalidOp(), 1, std::nullopt, false);
    EXPECT_STREQ(alone.what(), "tick 1: Invalid floating point operation");
    EXPECT_EQ(alone.Reason(), "Invalid floating point operation");
}

} // namespace
