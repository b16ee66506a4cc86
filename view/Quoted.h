#pragma once

#include <QString>

#include <string>
#include <string_view>

// A value or a path as messages show it: in single quotes, exactly as given.
inline std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

inline std::string Quoted(const QString& text) {
    return Quoted(text.toStdString());
}
