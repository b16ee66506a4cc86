#include "NumberArgument.h"

#include "FloatErrors.h"
#include "NumberField.h"

#include <pybind11/numpy.h>

#include <cmath>

namespace py = pybind11;

namespace {

long double FromText(const std::string& text, const std::string& name) {
    try {
        return StrToFloatField(text, ".");
    } catch (const EConvertError& error) {
        throw py::value_error(name + ": " + error.what());
    }
}

std::string TypeName(const py::handle& value) {
    return py::type::of(value).attr("__name__").cast<std::string>();
}

bool IsInteger(const py::handle& value) {
    return py::isinstance<py::int_>(value) ||
           py::isinstance(value, py::module_::import("numpy").attr("integer"));
}

// The decimal text of an int. Python refuses to print an int of more digits than its limit
// (sys.set_int_max_str_digits), with a message that names no argument.
std::string IntegerText(const py::handle& value, const std::string& name) {
    try {
        return py::str(value).cast<std::string>();
    } catch (const py::error_already_set& error) {
        if (!error.matches(PyExc_ValueError))
            throw;
        throw py::value_error(name + ": " + py::str(error.value()).cast<std::string>());
    }
}

long double Finite(long double value, const std::string& name, const py::handle& original) {
    if (!std::isfinite(value))
        throw py::value_error(name + ": " + py::repr(original).cast<std::string>() +
                              " is not a finite number");
    return value;
}

} // namespace

long double NumberArgument(const py::handle& value, const std::string& name) {
    // bool is an int to Python, but True as a vapour amount is a slip, not a number.
    if (py::isinstance<py::bool_>(value))
        throw py::type_error(name + ": expected a str, float or numpy.longdouble, not bool");
    if (py::isinstance<py::str>(value)) {
        const auto text = value.cast<std::string>();
        // A message would end at the NUL, and no number holds one.
        if (text.find('\0') != std::string::npos)
            throw py::value_error(name + ": " + py::repr(value).cast<std::string>() +
                                  " holds a NUL character");
        return FromText(text, name);
    }
    if (IsInteger(value))
        return FromText(IntegerText(py::int_(py::reinterpret_borrow<py::object>(value)), name),
                        name);

    const py::module_ numpy = py::module_::import("numpy");
    if (py::isinstance(value, numpy.attr("floating"))) {
        // Widening any NumPy float to longdouble is exact; a longdouble is copied as it is.
        const auto array = py::array_t<long double>::ensure(value);
        if (!array || array.size() != 1)
            throw py::type_error(name + ": cannot read " + py::repr(value).cast<std::string>());
        return Finite(*array.data(), name, value);
    }
    if (py::isinstance<py::float_>(value))
        return Finite(static_cast<long double>(value.cast<double>()), name, value);
    throw py::type_error(name + ": expected a str, float or numpy.longdouble, not " +
                         TypeName(value));
}

std::int64_t IntegerArgument(const py::handle& value, const std::string& name, std::int64_t least,
                             std::int64_t most) {
    // bool is an int to Python, but True as a count is a slip.
    if (py::isinstance<py::bool_>(value) || !IsInteger(value))
        throw py::type_error(name + ": expected an int, not " + TypeName(value));
    const py::int_ number(py::reinterpret_borrow<py::object>(value));
    int overflow = 0;
    const long long result = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    if (overflow == 0 && result >= least && result <= most)
        return result;
    if (overflow < 0 || (overflow == 0 && result < least))
        throw py::value_error(name + ": " + IntegerText(number, name) + " is below " +
                              std::to_string(least));
    throw py::value_error(name + ": " + IntegerText(number, name) + " is above " +
                          std::to_string(most));
}
