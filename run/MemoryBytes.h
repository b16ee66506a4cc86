#pragma once

#include <cstdint>
#include <optional>

// A count of bytes that may have overflowed on the way (empty), and the two ways counts combine.
using TBytes = std::optional<std::uint64_t>;

inline TBytes MultiplyBytes(TBytes a, TBytes b) {
    std::uint64_t product = 0;
    if (!a || !b || __builtin_mul_overflow(*a, *b, &product))
        return std::nullopt;
    return product;
}

inline TBytes AddBytes(TBytes a, TBytes b) {
    std::uint64_t sum = 0;
    if (!a || !b || __builtin_add_overflow(*a, *b, &sum))
        return std::nullopt;
    return sum;
}
