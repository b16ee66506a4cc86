#pragma once

#include <string>
#include <string_view>

// A value or a path as messages show it: in single quotes, exactly as given.
inline std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}
