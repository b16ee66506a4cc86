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
    if (py::isinstance<py::str>(value))
        return FromText(value.cast<std::string>(), name);
    if (py::isinstance<py::int_>(value))
        return FromText(py::str(value).cast<std::string>(), name);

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
                         py::type::of(value).attr("__name__").cast<std::string>());
}
