#include "CurveCsv.h"

#include <charconv>

std::string_view TCurveCsv::Line(std::int64_t step, std::int64_t developed) {
    char* const first = line_.data();
    char* const last = first + line_.size();
    char* end = std::to_chars(first, last, step).ptr;
    *end++ = ',';
    end = std::to_chars(end, last, developed).ptr;
    *end++ = '\n';
    return {first, static_cast<std::size_t>(end - first)};
}
