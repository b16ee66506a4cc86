#include "PlainReading.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// ---- decimal numbers ------------------------------------------------------------------------

enum DecimalSymbol { DBlank, DSign, DDigit, DSeparator, DExponent, DOther, DSymbolCount };

enum DecimalState {
    DStart,      // leading blanks
    DSigned,     // after the sign
    DWhole,      // digits, no separator yet
    DBarePoint,  // a separator with no digit before it
    DFraction,   // digits and one separator
    DMark,       // after "e" or "E"
    DMarkSigned, // after the exponent's sign
    DPower,      // exponent digits
    DTrailing,   // trailing blanks
    DDead,
    DStateCount
};

// One row per state, one column per symbol, in the order of the enums above.
// clang-format off
constexpr std::array<std::array<DecimalState, DSymbolCount>, DStateCount> DecimalMoves{{
    // blank     sign         digit      separator   exponent  other
    {DStart,     DSigned,     DWhole,    DBarePoint, DDead,    DDead}, // DStart
    {DDead,      DDead,       DWhole,    DBarePoint, DDead,    DDead}, // DSigned
    {DTrailing,  DDead,       DWhole,    DFraction,  DMark,    DDead}, // DWhole
    {DDead,      DDead,       DFraction, DDead,      DDead,    DDead}, // DBarePoint
    {DTrailing,  DDead,       DFraction, DDead,      DMark,    DDead}, // DFraction
    {DDead,      DMarkSigned, DPower,    DDead,      DDead,    DDead}, // DMark
    {DDead,      DDead,       DPower,    DDead,      DDead,    DDead}, // DMarkSigned
    {DTrailing,  DDead,       DPower,    DDead,      DDead,    DDead}, // DPower
    {DTrailing,  DDead,       DDead,     DDead,      DDead,    DDead}, // DTrailing
    {DDead,      DDead,       DDead,     DDead,      DDead,    DDead}, // DDead
}};
// clang-format on

constexpr bool Accepts(DecimalState s) {
    return s == DWhole || s == DFraction || s == DPower || s == DTrailing;
}

struct Token {
    DecimalSymbol symbol;
    std::string_view text;
};

// The separator may be several bytes long; it never shares a byte with the other symbols.
std::vector<Token> Tokens(std::string_view text, std::string_view separator) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!separator.empty() && text.compare(i, separator.size(), separator) == 0) {
            tokens.push_back({DSeparator, text.substr(i, separator.size())});
            i += separator.size();
            continue;
        }
        const char c = text[i];
        DecimalSymbol symbol = DOther;
        if (c == ' ')
            symbol = DBlank;
        else if (c == '+' || c == '-')
            symbol = DSign;
        else if (c >= '0' && c <= '9')
            symbol = DDigit;
        else if (c == 'e' || c == 'E')
            symbol = DExponent;
        tokens.push_back({symbol, text.substr(i, 1)});
        ++i;
    }
    return tokens;
}

// ---- integers -------------------------------------------------------------------------------

enum IntegerSymbol { IBlank, ISign, IZero, IDigit, IHexLetter, IDollar, IX, IOther, ISymbolCount };

enum IntegerState {
    IStart,     // leading blanks
    ISigned,    // after the sign
    ILoneZero,  // a first digit 0, which "x" may still turn into a prefix
    IDecimal,   // decimal digits
    IHexPrefix, // after "$", "x", "X", "0x" or "0X"
    IHex,       // hexadecimal digits
    IDead,
    IStateCount
};

// clang-format off
constexpr std::array<std::array<IntegerState, ISymbolCount>, IStateCount> IntegerMoves{{
    // blank  sign     zero       digit     hex letter dollar      x           other
    {IStart,  ISigned, ILoneZero, IDecimal, IDead,     IHexPrefix, IHexPrefix, IDead}, // IStart
    {IDead,   IDead,   ILoneZero, IDecimal, IDead,     IHexPrefix, IHexPrefix, IDead}, // ISigned
    {IDead,   IDead,   IDecimal,  IDecimal, IDead,     IDead,      IHexPrefix, IDead}, // ILoneZero
    {IDead,   IDead,   IDecimal,  IDecimal, IDead,     IDead,      IDead,      IDead}, // IDecimal
    {IDead,   IDead,   IHex,      IHex,     IHex,      IDead,      IDead,      IDead}, // IHexPrefix
    {IDead,   IDead,   IHex,      IHex,     IHex,      IDead,      IDead,      IDead}, // IHex
    {IDead,   IDead,   IDead,     IDead,    IDead,     IDead,      IDead,      IDead}, // IDead
}};
// clang-format on

IntegerSymbol ClassOf(char c) {
    if (c == ' ')
        return IBlank;
    if (c == '+' || c == '-')
        return ISign;
    if (c == '0')
        return IZero;
    if (c >= '1' && c <= '9')
        return IDigit;
    if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
        return IHexLetter;
    if (c == '$')
        return IDollar;
    if (c == 'x' || c == 'X')
        return IX;
    return IOther;
}

} // namespace

std::optional<long double> PlainDecimalReading(std::string_view text, std::string_view separator) {
    DecimalState state = DStart;
    std::string normal; // blanks dropped, the separator written as the C locale's "."
    for (const Token& token : Tokens(text, separator)) {
        state = DecimalMoves[state][token.symbol];
        if (token.symbol == DSeparator)
            normal += '.';
        else if (token.symbol != DBlank)
            normal += token.text;
    }
    if (!Accepts(state))
        return std::nullopt;

    char* end = nullptr;
    const long double value = std::strtold(normal.c_str(), &end);
    // Everything the table accepts is C syntax too; anything else is a fault of this reading.
    if (end != normal.c_str() + normal.size())
        throw std::logic_error("strtold stopped early in '" + normal + "'");
    if (std::isinf(value))
        return std::nullopt;
    return value;
}

std::optional<std::int32_t> PlainIntegerReading(std::string_view text) {
    IntegerState state = IStart;
    bool negative = false;
    std::size_t digitsFrom = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const IntegerSymbol symbol = ClassOf(text[i]);
        const IntegerState next = IntegerMoves[state][symbol];
        if (symbol == ISign)
            negative = text[i] == '-';
        if ((next == ILoneZero || next == IDecimal || next == IHex) && digitsFrom == text.size())
            digitsFrom = i;
        if (next == IHexPrefix)
            digitsFrom = text.size(); // the "0" of "0x" was no digit after all
        state = next;
    }
    if (state != ILoneZero && state != IDecimal && state != IHex)
        return std::nullopt;

    const bool hex = state == IHex;
    std::string_view digits = text.substr(digitsFrom);
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    // Ten decimal or eight hexadecimal significant digits are the most a 32-bit value can have.
    if (digits.size() > (hex ? 8u : 10u))
        return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, hex ? 16 : 10);
    if (error != std::errc() || end != digits.data() + digits.size())
        throw std::logic_error("from_chars refused '" + std::string(digits) + "'");

    if (hex) {
        // 32 bits read as two's complement; a minus sign negates them modulo 2^32.
        const auto bits = static_cast<std::uint32_t>(negative ? 0u - magnitude : magnitude);
        return static_cast<std::int32_t>(bits);
    }
    const std::int64_t value =
        negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}
