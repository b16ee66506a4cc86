#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Conversions of the text of a number field, shared by the window and the runner.
//
// A decimal number: optional leading blanks, an optional sign, digits with at most one decimal
// separator, an optional exponent ("E" or "e", optional sign, digits), optional trailing blanks.
// The result is the extended value nearest to the text; a value beyond the extended range is
// refused, one too small for it becomes zero or subnormal.
//
// An integer: optional leading blanks, an optional sign, decimal digits, or hexadecimal digits
// after
// "$", "x", "X", "0x" or "0X", and nothing after them. A decimal value must fit in 32 signed bits;
// a hexadecimal one in 32 bits, read as two's complement ("$FFFFFFFF" is -1).
//
// A text that does not convert raises EConvertError with the text quoted in its message.

// decimalSeparator is the user's separator in UTF-8, "," or "." in practice.
long double StrToFloatField(std::string_view text, std::string_view decimalSeparator);

// The same rule read to the nearest binary64 value; beyond the binary64 range it is refused.
double StrToDoubleField(std::string_view text, std::string_view decimalSeparator);

// The rule read in the precision Real (long double or double).
template <class Real> Real StrToRealField(std::string_view text, std::string_view separator) {
    if constexpr (sizeof(Real) == sizeof(double))
        return StrToDoubleField(text, separator);
    else
        return StrToFloatField(text, separator);
}

std::int32_t StrToIntField(std::string_view text);
// Why a text of the integer rule's form does not convert when its value lies beyond 32 bits
// ("is above 2147483647", "is below -2147483648"; hexadecimal: "is above $FFFFFFFF"); nothing
// for a text that converts or is not of that form.
std::optional<std::string> IntFieldRangeFault(std::string_view text);
