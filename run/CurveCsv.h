#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The growth curve as its CSV files hold it, in the runner's and in the window's saves alike: the
// header, then one line per tick, "STEP,DEVELOPED", ticks numbered from 1.
class TCurveCsv {
public:
    static constexpr std::string_view Header = "step,developed\n";

    // The line of one tick; it stays valid until the next call. Made without allocating, since
    // the runner writes one per tick.
    std::string_view Line(std::int64_t step, std::int64_t developed);

private:
    // Two signed 64-bit numbers, the comma and the line break.
    std::array<char, 2 * 20 + 2> line_{};
};
