#include "PlainReading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

struct DecimalCase {
    std::string text;
    std::string separator;
    std::optional<long double> value;
};

TEST(PlainDecimalReading, FollowsTheGrammarAndTheRange) {
    const std::string arabic = "\xd9\xab";
    const std::vector<DecimalCase> cases{{"0,3", ",", 0.3L},
                                         {" -1,5  ", ",", -1.5L},
                                         {"7,", ",", 7.0L},
                                         {",25", ",", 0.25L},
                                         {"1e3", ",", 1000.0L},
                                         {"2.5E-1", ".", 0.25L},
                                         {"+4e+0 ", ".", 4.0L},
                                         {"1e-5000", ",", 0.0L},
                                         {"1e308", ".", 1e308L},
                                         {"0" + arabic + "5", arabic, 0.5L},
                                         {"", ",", {}},
                                         {" ", ",", {}},
                                         {"-", ",", {}},
                                         {",", ",", {}},
                                         {"e5", ",", {}},
                                         {"1,2,3", ",", {}},
                                         {"1.5", ",", {}},
                                         {"1,5", ".", {}},
                                         {"1e", ",", {}},
                                         {"1e+", ",", {}},
                                         {"1 e3", ",", {}},
                                         {"--1", ",", {}},
                                         {"\t1", ",", {}},
                                         {"1\n", ",", {}},
                                         {"1e4933", ",", {}},
                                         {"-1e99999", ",", {}},
                                         {"inf", ".", {}},
                                         {"nan", ".", {}},
                                         {"0x1p3", ".", {}},
                                         {"1,5 x", ",", {}},
                                         {"0\xd9"
                                          "5",
                                          arabic,
                                          {}},
                                         {"1e5,0", ",", {}}};
    for (const DecimalCase& c : cases) {
        const std::optional<long double> value = PlainDecimalReading(c.text, c.separator);
        ASSERT_EQ(value.has_value(), c.value.has_value()) << '"' << c.text << '"';
        if (value)
            EXPECT_EQ(*value, *c.value) << '"' << c.text << '"';
    }
}

TEST(PlainDecimalReading, KeepsTheSignOfZero) {
    ASSERT_TRUE(PlainDecimalReading("-0", ",").has_value());
    EXPECT_TRUE(std::signbit(*PlainDecimalReading("-0", ",")));
    EXPECT_FALSE(std::signbit(*PlainDecimalReading("0,0", ",")));
}

TEST(PlainIntegerReading, FollowsTheGrammarAndTheRange) {
    const std::vector<std::pair<std::string, std::optional<std::int32_t>>> cases{
        {"500", 500},
        {"  -5", -5},
        {"+0", 0},
        {"0", 0},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"0000000000000000000042", 42},
        {"$FFFFFFFF", -1},
        {"-$1", -1},
        {"0x1f", 31},
        {"X10", 16},
        {"-$80000000", INT32_MIN},
        {"$00000000000000001", 1},
        {"", {}},
        {" ", {}},
        {"-", {}},
        {"500 ", {}},
        {"5 0", {}},
        {"2147483648", {}},
        {"-2147483649", {}},
        {"99999999999", {}},
        {"$100000000", {}},
        {"0x", {}},
        {"$", {}},
        {"00x1", {}},
        {"0$1", {}},
        {"x-1", {}},
        {"1e3", {}},
        {"$G", {}},
        {"\t5", {}}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(PlainIntegerReading(text), expected) << '"' << text << '"';
}

} // namespace
