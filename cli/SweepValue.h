#pragma once

#include <string>

// One value of --beta or --alpha: the decimal text it came from, which also names its files, and
// the number that typing that text gives.
struct TSweepValue {
    std::string Text;
    long double Value = 0;
};
