/*
 * Checks that a step and a developed count become one comma-separated line ending in a newline, up
 * to both limits of the 64-bit range.
 */
#include "CurveCsv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(CurveCsv, OneLinePerTickInDecimal) {
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
    const struct {
        std::int64_t Step;
        std::int64_t Developed;
        const char* Line;
    } cases[] = {
        {1, 1, "1,1\n"},
        {0, 0, "0,0\n"},
        {37, 613, "37,613\n"},
        {2147483647, 10201, "2147483647,10201\n"},
        {most, least, "9223372036854775807,-9223372036854775808\n"},
    };
    // One object formats all the cases, so text carried over from an earlier call would fail.
    TCurveCsv csv;
    for (const auto& c : cases)
        EXPECT_EQ(csv.Line(c.Step, c.Developed), c.Line) << c.Step << "," << c.Developed;
}

} // namespace
