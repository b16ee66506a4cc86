#include "ValueList.h"

#include "FloatErrors.h"
#include "NumberField.h"
#include "Quoted.h"
#include "UsageError.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

__extension__ using TInt128 = __int128;

// Enough for every scaled value and the difference of two of them.
constexpr std::int64_t MaxScaledDigits = 36;
// A text with a decimal exponent beyond this gives zero or no value at all in extended precision
// (whose range ends near 10^4951), so a range counted at such a scale has nothing to count.
constexpr std::int64_t MaxScaleExponent = 5000;

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// Checks a text by the number-field rule and returns the extended value it gives.
long double FieldValue(std::string_view text) {
    try {
        return StrToFloatField(text, ".");
    } catch (const EConvertError& error) {
        throw EUsageError(error.what());
    }
}

// A decimal number exactly as written: +/- digits x 10^exponent, digits without leading or
// trailing zeros (empty for zero).
struct TExactDecimal {
    bool Negative = false;
    std::string Digits;
    std::int64_t Exponent = 0;

    bool IsZero() const { return Digits.empty(); }
};

// The text has passed the number-field rule already, so only its parts are picked out here.
TExactDecimal ExactDecimal(std::string_view text) {
    text = Trimmed(text);
    TExactDecimal result;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        result.Negative = text[i++] == '-';
    std::int64_t fractionDigits = 0;
    bool inFraction = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            inFraction = true;
            continue;
        }
        if (!result.Digits.empty() || text[i] != '0')
            result.Digits += text[i];
        if (inFraction)
            ++fractionDigits;
    }
    std::int64_t exponent = 0;
    if (i < text.size()) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        for (; i < text.size(); ++i)
            exponent = std::min<std::int64_t>(exponent * 10 + (text[i] - '0'), 1'000'000'000);
        if (negativeExponent)
            exponent = -exponent;
    }
    result.Exponent = exponent - fractionDigits;
    while (!result.Digits.empty() && result.Digits.back() == '0') {
        result.Digits.pop_back();
        ++result.Exponent;
    }
    if (result.IsZero()) {
        result.Negative = false;
        result.Exponent = 0;
    }
    return result;
}

TInt128 Scaled(const TExactDecimal& number, std::int64_t exponent) {
    TInt128 value = 0;
    for (const char digit : number.Digits)
        value = value * 10 + (digit - '0');
    for (std::int64_t e = exponent; e < number.Exponent; ++e)
        value *= 10;
    return number.Negative ? -value : value;
}

// The shortest plain text for value x 10^exponent, with an exponent only where a plain one would
// be long.
std::string DecimalText(TInt128 value, std::int64_t exponent) {
    if (value == 0)
        return "0";
    const bool negative = value < 0;
    std::string digits;
    for (TInt128 rest = negative ? -value : value; rest > 0; rest /= 10)
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(rest % 10)));
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    constexpr std::int64_t plainLimit = 24;
    const auto length = static_cast<std::int64_t>(digits.size());
    std::string text;
    if (exponent >= 0 && length + exponent <= plainLimit) {
        text = digits + std::string(static_cast<std::size_t>(exponent), '0');
    } else if (exponent < 0 && -exponent <= plainLimit) {
        const std::int64_t fraction = -exponent;
        if (length > fraction)
            text = digits.substr(0, static_cast<std::size_t>(length - fraction)) + "." +
                   digits.substr(static_cast<std::size_t>(length - fraction));
        else
            text = "0." + std::string(static_cast<std::size_t>(fraction - length), '0') + digits;
    } else {
        text = digits + "e" + std::to_string(exponent);
    }
    return negative ? "-" + text : text;
}

std::vector<TSweepValue> Range(std::string_view text, std::string_view start, std::string_view stop,
                               std::string_view step) {
    for (const std::string_view part : {start, stop, step})
        FieldValue(part);
    const TExactDecimal first = ExactDecimal(start);
    const TExactDecimal last = ExactDecimal(stop);
    const TExactDecimal increment = ExactDecimal(step);
    if (increment.IsZero())
        throw EUsageError(Quoted(text) + " has a step of zero");

    std::int64_t exponent = increment.Exponent;
    for (const TExactDecimal* number : {&first, &last})
        if (!number->IsZero())
            exponent = std::min(exponent, number->Exponent);
    if (exponent < -MaxScaleExponent)
        throw EUsageError(Quoted(text) + " counts in steps of 10^" + std::to_string(exponent) +
                          ", finer than a value's text can carry");
    for (const TExactDecimal* number : {&first, &last, &increment})
        if (!number->IsZero() &&
            static_cast<std::int64_t>(number->Digits.size()) + (number->Exponent - exponent) >
                MaxScaledDigits)
            throw EUsageError(Quoted(text) + " needs more than " + std::to_string(MaxScaledDigits) +
                              " digits to count out exactly");

    const TInt128 from = Scaled(first, exponent);
    const TInt128 to = Scaled(last, exponent);
    const TInt128 by = Scaled(increment, exponent);
    if ((to > from && by < 0) || (to < from && by > 0))
        throw EUsageError(Quoted(text) + " steps away from its end: the step's sign is wrong");
    // NOLINTNEXTLINE(clang-analyzer-core.DivideZero): a step of zero was refused above
    const TInt128 intervals = (to - from) / by;
    if (intervals >= static_cast<TInt128>(ValueList::MaxValues))
        throw EUsageError(Quoted(text) + " has more than " + std::to_string(ValueList::MaxValues) +
                          " values");

    std::vector<TSweepValue> values;
    for (TInt128 i = 0; i <= intervals; ++i) {
        std::string valueText = DecimalText(from + i * by, exponent);
        const long double value = FieldValue(valueText);
        values.push_back({std::move(valueText), value});
    }
    return values;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

} // namespace

std::vector<TSweepValue> ValueList::Parse(std::string_view text) {
    const bool isRange = text.find(':') != std::string_view::npos;
    const bool isList = text.find(',') != std::string_view::npos;
    if (isRange && isList)
        throw EUsageError(Quoted(text) + " mixes a list and a range");
    if (isRange) {
        const auto parts = Split(text, ':');
        if (parts.size() != 3)
            throw EUsageError(Quoted(text) + " is not a range START:STOP:STEP");
        return Range(text, parts[0], parts[1], parts[2]);
    }

    const auto items = Split(text, ',');
    if (items.size() > MaxValues)
        throw EUsageError(Quoted(text.substr(0, 40)) + "... has more than " +
                          std::to_string(MaxValues) + " values");
    std::vector<TSweepValue> values;
    for (const std::string_view item : items) {
        if (isList && Trimmed(item).empty())
            throw EUsageError(Quoted(text) + " has an empty value");
        const long double value = FieldValue(item);
        // Each text names files of its own; the same text twice would make two runs share them.
        const std::string itemText(Trimmed(item));
        if (std::any_of(values.begin(), values.end(),
                        [&](const TSweepValue& seen) { return seen.Text == itemText; }))
            throw EUsageError(Quoted(text) + " has " + Quoted(itemText) + " twice");
        values.push_back({itemText, value});
    }
    return values;
}
