#pragma once

#include <string>

// The path of the file name in the directory dir, as the directory was given: "DIR/name".
inline std::string PathIn(const std::string& dir, const std::string& name) {
    return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}
