#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// A second reading of the number-field grammar, kept apart from NumberField.cpp and deliberately
// plain, so that the fuzzer can hold the two against each other: a transition table over character
// classes decides what is a number, the C library gives a decimal its value, and std::from_chars
// an integer's digits.

// The value of a decimal field text, or nothing where the field must refuse it (the grammar does
// not match, or the value lies beyond the extended range).
std::optional<long double> PlainDecimalReading(std::string_view text, std::string_view separator);

// The value of an integer field text, or nothing where the field must refuse it.
std::optional<std::int32_t> PlainIntegerReading(std::string_view text);
