#pragma once

#include "SweepValue.h"

#include <cstddef>
#include <string_view>
#include <vector>

// The values of one swept option: a single number, a comma list ("0.3,0.35,0.4") or an inclusive
// range "START:STOP:STEP". A range is counted out on scaled decimal integers, never by adding
// binary steps, so every value is exact in decimal and its text reads back to the nearest
// extended value. Numbers use "." whatever the locale.
namespace ValueList {

inline constexpr std::size_t MaxValues = 10000;

// Throws EUsageError with a reason that quotes the offending text.
std::vector<TSweepValue> Parse(std::string_view text);

} // namespace ValueList
