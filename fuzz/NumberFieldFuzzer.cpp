// Holds the number-field conversions against the plain reading: the same texts accepted, the same
// values, and the exact message for every refused text.

#include "FloatErrors.h"
#include "NumberField.h"
#include "PlainReading.h"

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Comma and point, and a separator of more than one byte (U+066B, the Arabic one).
constexpr std::string_view Separators[] = {",", ".", "\xd9\xab"};

void Show(std::string_view text) {
    std::fputc('"', stderr);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\')
            std::fputc(c, stderr);
        else
            std::fprintf(stderr, "\\x%02x", byte);
    }
    std::fputc('"', stderr);
}

[[noreturn]] void Disagree(const char* what, std::string_view text, std::string_view separator) {
    std::fprintf(stderr, "\n%s\n  text: ", what);
    Show(text);
    std::fprintf(stderr, "\n  separator: ");
    Show(separator);
    std::fprintf(stderr, "\n");
    std::abort();
}

// what() is a C string: a text holding a NUL byte is cut there, and so is its message.
bool MessageIs(const EConvertError& error, std::string_view text, const char* rest) {
    const std::string expected = "'" + std::string(text) + "'" + rest;
    return std::string_view(error.what()) == std::string_view(expected.c_str());
}

// Equal values, and the same sign for zeros; a NaN is never expected.
bool Same(long double a, long double b) {
    return a == b && std::signbit(a) == std::signbit(b);
}

void CheckDecimal(std::string_view text, std::string_view separator) {
    const std::optional<long double> expected = PlainDecimalReading(text, separator);
    try {
        const long double value = StrToFloatField(text, separator);
        if (!expected)
            Disagree("decimal: accepted a text that must be refused", text, separator);
        if (!Same(value, *expected)) {
            std::fprintf(stderr, "\nvalue %.21Lg, expected %.21Lg", value, *expected);
            Disagree("decimal: wrong value", text, separator);
        }
    } catch (const EConvertError& error) {
        if (expected)
            Disagree("decimal: refused a text that must be accepted", text, separator);
        if (!MessageIs(error, text, " is not a valid floating point value"))
            Disagree("decimal: wrong message", text, separator);
    } catch (...) {
        Disagree("decimal: an error other than the conversion error", text, separator);
    }
}

void CheckInteger(std::string_view text) {
    const std::optional<std::int32_t> expected = PlainIntegerReading(text);
    try {
        const std::int32_t value = StrToIntField(text);
        if (!expected)
            Disagree("integer: accepted a text that must be refused", text, "");
        if (value != *expected) {
            std::fprintf(stderr, "\nvalue %d, expected %d", value, *expected);
            Disagree("integer: wrong value", text, "");
        }
    } catch (const EConvertError& error) {
        if (expected)
            Disagree("integer: refused a text that must be accepted", text, "");
        if (!MessageIs(error, text, " is not a valid integer value"))
            Disagree("integer: wrong message", text, "");
    } catch (...) {
        Disagree("integer: an error other than the conversion error", text, "");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The plain reading relies on the C locale's "." for strtold.
    if (std::strcmp(std::localeconv()->decimal_point, ".") != 0) {
        std::fprintf(stderr, "the fuzzer must run in the C locale\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckInteger(text);
    for (const std::string_view separator : Separators)
        CheckDecimal(text, separator);
    return 0;
}
