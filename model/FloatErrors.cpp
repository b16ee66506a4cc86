#include "FloatErrors.h"

#include <cmath>

std::int64_t RoundHalfEven(long double value) {
    // Round first: a value just below 2^63 can round up to 2^63, which no longer fits. rintl
    // rounds like nearbyintl in the default mode without saving and restoring the FPU state.
    const long double rounded = std::rintl(value);
    constexpr long double lowest = -9223372036854775808.0L;
    constexpr long double beyondHighest = 9223372036854775808.0L;
    if (!(rounded >= lowest && rounded < beyondHighest))
        throw EInvalidOp();
    return static_cast<std::int64_t>(rounded);
}
