#include "NumberField.h"

#include "FloatErrors.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h> // NOLINT(modernize-deprecated-headers): newlocale and locale_t are POSIX
#include <string>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(char c) {
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

[[noreturn]] void RefuseFloat(std::string_view text) {
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
}

[[noreturn]] void RefuseInt(std::string_view text) {
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

// The application may have switched LC_NUMERIC to the user's locale; the normalised text is read
// in the C locale, whose separator is always ".".
locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

} // namespace

namespace {

// The text checked by the rule and rewritten as the same number in C syntax.
std::string NormalFloatText(std::string_view text, std::string_view decimalSeparator) {
    std::string normal;
    normal.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        normal += text[i++];

    std::size_t mantissaDigits = 0;
    bool separatorSeen = false;
    while (i < text.size()) {
        if (IsDigit(text[i])) {
            normal += text[i++];
            ++mantissaDigits;
        } else if (!separatorSeen && !decimalSeparator.empty() &&
                   text.substr(i).starts_with(decimalSeparator)) {
            normal += '.';
            i += decimalSeparator.size();
            separatorSeen = true;
        } else {
            break;
        }
    }
    if (mantissaDigits == 0)
        RefuseFloat(text);

    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        normal += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            normal += text[i++];
        std::size_t exponentDigits = 0;
        while (i < text.size() && IsDigit(text[i])) {
            normal += text[i++];
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            RefuseFloat(text);
    }
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i != text.size())
        RefuseFloat(text);
    return normal;
}

} // namespace

long double StrToFloatField(std::string_view text, std::string_view decimalSeparator) {
    // glibc's strtold rounds correctly to nearest and saturates huge exponents to infinity.
    const long double value =
        strtold_l(NormalFloatText(text, decimalSeparator).c_str(), nullptr, CLocale());
    if (std::isinf(value))
        RefuseFloat(text);
    return value;
}

double StrToDoubleField(std::string_view text, std::string_view decimalSeparator) {
    // Read straight to binary64: through the extended value it could round twice.
    const double value =
        strtod_l(NormalFloatText(text, decimalSeparator).c_str(), nullptr, CLocale());
    if (std::isinf(value))
        RefuseFloat(text);
    return value;
}

namespace {

enum class TIntReading { Read, Malformed, Above, Below };

// The integer rule: blanks, a sign, decimal digits or hexadecimal ones after a prefix, nothing
// after them, the value within 32 bits.
TIntReading ReadIntField(std::string_view text, std::int32_t& value, bool& hex) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';

    hex = false;
    if (text.substr(i).starts_with("0x") || text.substr(i).starts_with("0X")) {
        hex = true;
        i += 2;
    } else if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        i += 1;
    }

    const std::size_t firstDigit = i;
    // Saturates just past the widest accepted magnitude, so long texts cannot wrap around.
    const std::uint64_t cap = hex ? 0xFFFFFFFFull + 1 : 2147483648ull + 1;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (hex ? !IsHexDigit(c) : !IsDigit(c))
            return TIntReading::Malformed;
        magnitude = hex ? magnitude * 16 + HexValue(c) : magnitude * 10 + (c - '0');
        if (magnitude > cap)
            magnitude = cap;
    }
    if (i == firstDigit)
        return TIntReading::Malformed;
    const TIntReading beyond = negative ? TIntReading::Below : TIntReading::Above;

    if (hex) {
        if (magnitude > 0xFFFFFFFFull)
            return beyond;
        auto bits = static_cast<std::uint32_t>(magnitude);
        if (negative)
            bits = 0u - bits;
        value = static_cast<std::int32_t>(bits);
        return TIntReading::Read;
    }
    if (magnitude > (negative ? 2147483648ull : 2147483647ull))
        return beyond;
    value = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                               : static_cast<std::int64_t>(magnitude));
    return TIntReading::Read;
}

} // namespace

std::int32_t StrToIntField(std::string_view text) {
    std::int32_t value = 0;
    bool hex = false;
    if (ReadIntField(text, value, hex) != TIntReading::Read)
        RefuseInt(text);
    return value;
}

std::optional<std::string> IntFieldRangeFault(std::string_view text) {
    std::int32_t value = 0;
    bool hex = false;
    switch (ReadIntField(text, value, hex)) {
    case TIntReading::Above:
        return hex ? "is above $FFFFFFFF" : "is above 2147483647";
    case TIntReading::Below:
        return hex ? "is below -$FFFFFFFF" : "is below -2147483648";
    default:
        return std::nullopt;
    }
}
