#include "NumberField.h"
#include "FloatErrors.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct FloatCase {
    std::string text;
    long double value;
};

TEST(DecimalField, AcceptsTheGrammarUnderEitherSeparator) {
    const std::vector<FloatCase> cases{
        {"0#3", 0.3L},       {"0#002", 0.002L},      {"  -1#5  ", -1.5L}, {"+2", 2.0L},
        {"7#", 7.0L},        {"#25", 0.25L},         {"1e3", 1000.0L},    {"1E-3", 0.001L},
        {"2#5e+2", 250.0L},  {"-0", -0.0L},          {"00012#50", 12.5L}, {"1e-5000", 0.0L},
        {"1e4932", 1e4932L}, {"0e99999999999", 0.0L}};
    for (const std::string separator : {",", "."})
        for (const FloatCase& c : cases) {
            std::string text = c.text;
            for (char& ch : text)
                if (ch == '#')
                    ch = separator[0];
            EXPECT_EQ(StrToFloatField(text, separator), c.value) << '"' << text << '"';
        }
    EXPECT_TRUE(std::signbit(StrToFloatField("-0", ",")));
}

TEST(DecimalField, ValueIsTheNearestExtended) {
    EXPECT_EQ(StrToFloatField("0,3", ","), 0.3L);
    EXPECT_EQ(StrToFloatField("0.1", "."), 0.1L);
    EXPECT_NE(StrToFloatField("0.1", "."), static_cast<long double>(0.1));
    EXPECT_EQ(StrToFloatField(std::string(10000, '1') + "e-9990", "."), 1.11111111111111111111e9L);
    EXPECT_GT(StrToFloatField("1e-4940", "."), 0.0L); // subnormal, kept silently
}

TEST(DecimalField, RefusesEverythingElseWithTheTextInTheMessage) {
    const std::vector<std::string> refused{
        "",    " ",   "-",        "+",       "e5",    ",",   "1,2,3",  "1.5",
        "1e",  "1e+", "1 e3",     "0x10",    "1,5 x", "--1", "1e4933", "-1e99999",
        "\t1", "1\n", "\xd9\xa3", "1,5e2,0", "inf",   "nan"};
    for (const std::string& text : refused) {
        try {
            StrToFloatField(text, ",");
            ADD_FAILURE() << '"' << text << "\" was accepted";
        } catch (const EConvertError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "'" + text + "' is not a valid floating point value");
        }
    }
    // Under a point locale the comma is no separator, and the other way round.
    EXPECT_THROW(StrToFloatField("0,3", "."), EConvertError);
    EXPECT_THROW(StrToFloatField("0.3", ","), EConvertError);
}

TEST(IntegerField, AcceptsDecimalAndHexadecimal) {
    const std::vector<std::pair<std::string, std::int32_t>> cases{{"500", 500},
                                                                  {"  -5", -5},
                                                                  {"+0", 0},
                                                                  {"2147483647", INT32_MAX},
                                                                  {"-2147483648", INT32_MIN},
                                                                  {"0000000000000000007", 7},
                                                                  {"$1F", 31},
                                                                  {"x10", 16},
                                                                  {"X10", 16},
                                                                  {"0x1f", 31},
                                                                  {"0XFF", 255},
                                                                  {"-$10", -16},
                                                                  {"$FFFFFFFF", -1},
                                                                  {"$80000000", INT32_MIN},
                                                                  {"$7FFFFFFF", INT32_MAX}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(StrToIntField(text), value) << '"' << text << '"';
}

TEST(IntegerField, RefusesEverythingElseWithTheTextInTheMessage) {
    const std::vector<std::string> refused{
        "",    " ",   "-",          "500 ",        "5 0",
        "1.0", "1e3", "2147483648", "-2147483649", "99999999999999999999",
        "$",   "0x",  "$100000000", "$G",          "0x-1",
        "--1", "\t5", "\xd9\xa3"};
    for (const std::string& text : refused) {
        try {
            StrToIntField(text);
            ADD_FAILURE() << '"' << text << "\" was accepted";
        } catch (const EConvertError& error) {
            EXPECT_EQ(std::string(error.what()), "'" + text + "' is not a valid integer value");
        }
    }
}

} // namespace
