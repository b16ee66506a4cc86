#pragma once

#include "Crystal.h"

// One value of a swept parameter: the decimal text it came from, which also names its files, and
// the number that typing that text gives.
using TSweepValue = TParameterValue;
