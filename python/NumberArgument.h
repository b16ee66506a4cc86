#pragma once

#include <pybind11/pybind11.h>

#include <string>

// The exact extended value of a number argument given from Python:
// - a str is read by the number-field rule with "." as the decimal separator, as the runner
//   reads its options, and must convert;
// - a numpy.longdouble is taken as it is, bit for bit; other NumPy floats and a Python float (a
//   double) are taken as exactly the binary value they hold, not as the decimal they print as;
// - an int is read as its decimal text.
// A text that does not convert, a value beyond the extended range, NaN or an infinity raises
// ValueError naming the argument; any other type raises TypeError.
long double NumberArgument(const pybind11::handle& value, const std::string& name);
