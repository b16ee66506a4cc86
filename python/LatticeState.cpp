#include "LatticeState.h"

#include "ModelArguments.h"
#include "NumberArgument.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string_view>

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

constexpr std::array<const char*, 8> SetupNames{"model", "precision", "lattice", "threads",
                                                "tick",  "curve",     "preset",  "greys"};
constexpr std::array<const char*, 7> FieldNames{"vapour",   "frozen",  "values", "attached",
                                                "boundary", "crystal", "greys"};

template <std::size_t N>
bool Among(const std::array<const char*, N>& names, std::string_view name) {
    return std::ranges::any_of(names, [name](const char* known) { return name == known; });
}

std::string Text(const py::handle& value) {
    return py::str(value).cast<std::string>();
}

std::string TypeName(const py::handle& value) {
    return py::str(py::type::of(value).attr("__name__")).cast<std::string>();
}

std::string ShapeText(const std::vector<py::ssize_t>& shape) {
    std::string text;
    for (const py::ssize_t side : shape)
        text += (text.empty() ? "" : ", ") + std::to_string(side);
    return "(" + text + ")";
}

// The argument as a C-contiguous array of exactly this dtype and shape ((layers,) rows, cols).
py::array FieldArray(const py::handle& given, const std::string& name, const py::dtype& dtype,
                     const std::string& dtypeWhy, const std::vector<py::ssize_t>& shape) {
    const py::module_ numpy = py::module_::import("numpy");
    if (!py::isinstance<py::array>(given))
        throw py::type_error(name + ": expected a NumPy array, not " + TypeName(given));
    const auto array = py::reinterpret_borrow<py::array>(given);
    if (!array.dtype().equal(dtype))
        throw py::type_error(name + ": dtype " + Text(array.dtype()) + ", but " + dtypeWhy + " " +
                             Text(dtype));
    if (std::vector<py::ssize_t>(array.shape(), array.shape() + array.ndim()) != shape)
        throw py::value_error(name + ": shape " + Text(given.attr("shape")) +
                              ", but the lattice has shape " + ShapeText(shape));
    return numpy.attr("ascontiguousarray")(array);
}

// Vapour and Reiter's values are amounts: a NaN, an infinity or a negative one would only
// overflow at a later tick, far from the array that held it.
template <class TReal> void CheckAmountsOf(const py::array& array, const std::string& name) {
    const auto* values = static_cast<const TReal*>(array.data());
    const py::module_ numpy = py::module_::import("numpy");
    for (py::ssize_t i = 0; i < array.size(); ++i)
        if (!std::isfinite(values[i]) || values[i] < 0) {
            std::string index;
            for (const py::handle side : numpy.attr("unravel_index")(i, array.attr("shape")))
                index.append(index.empty() ? "" : ", ").append(Text(side));
            std::string message = name;
            message.append("[").append(index).append("]: ");
            message.append(Text(array.attr("flat")[py::int_(i)]));
            throw py::value_error(message.append(" is not an amount (finite, at least 0)"));
        }
}

void CheckAmounts(const py::array& array, const std::string& name, TPrecision precision) {
    if (precision == TPrecision::Double)
        CheckAmountsOf<double>(array, name);
    else
        CheckAmountsOf<long double>(array, name);
}

std::vector<std::int64_t> CurveArgument(const py::handle& given, std::int64_t tick) {
    if (given.is_none())
        return {};
    const py::module_ numpy = py::module_::import("numpy");
    const py::array array = numpy.attr("asarray")(given);
    if (array.ndim() != 1 ||
        (array.size() > 0 && array.dtype().kind() != 'i' && array.dtype().kind() != 'u'))
        throw py::type_error("curve: expected a sequence of ints (one count per tick), not " +
                             Text(array.dtype()) + " of " + std::to_string(array.ndim()) +
                             " dimensions");
    if (array.size() != tick)
        throw py::value_error("curve: " + std::to_string(array.size()) + " counts for tick=" +
                              std::to_string(tick) + "; give one per tick, or none");
    const auto counts = numpy.attr("ascontiguousarray")(array, "dtype"_a = "int64")
                            .cast<py::array_t<std::int64_t>>();
    std::vector<std::int64_t> curve(counts.data(), counts.data() + counts.size());
    for (std::size_t i = 0; i < curve.size(); ++i)
        if (curve[i] < 0)
            throw py::value_error("curve[" + std::to_string(i) + "]: " + std::to_string(curve[i]) +
                                  " is a negative count");
    return curve;
}

} // namespace

std::unique_ptr<TPyLattice> LatticeFromState(const py::dict& keywords) {
    // numpy.savez keeps a scalar as a 0-d array, and np.load gives it back as one. The scalars
    // are held here, as long as the handles to them that follow.
    py::dict arguments;
    for (const auto& [key, value] : keywords) {
        const std::string name = Text(key);
        if (ParameterNamed(name) == nullptr && !Among(SetupNames, name) && !Among(FieldNames, name))
            throw py::type_error("from_state() got an unexpected keyword argument '" + name + "'");
        const auto object = py::reinterpret_borrow<py::object>(value);
        const bool scalar = py::isinstance<py::array>(object) &&
                            py::reinterpret_borrow<py::array>(object).ndim() == 0;
        arguments[key] = scalar ? py::object(object[py::tuple()]) : object;
    }
    const auto get = [&arguments](const char* name) -> py::object {
        return arguments.contains(name) ? py::object(arguments[name]) : py::object(py::none());
    };
    const py::object modelName = get("model");
    const TModelDescription* model =
        ModelArgument(modelName.is_none() ? "frostbloom" : TextArgument(modelName, "model"));
    const py::object precisionName = get("precision");
    const TPrecision precision = PrecisionArgument(
        precisionName.is_none()
            ? std::nullopt
            : std::optional<std::string>(TextArgument(precisionName, "precision")),
        model);
    const std::vector<std::string>& fields = model->Fields;
    for (const char* field : FieldNames) {
        const bool optional =
            std::ranges::find(model->OptionalFields, field) != model->OptionalFields.end();
        const bool own = std::ranges::find(fields, field) != fields.end() || optional;
        if (!own && !get(field).is_none())
            throw py::value_error(std::string(field) + ": the model " + model->Name + " has no " +
                                  field + "; its state is " + [&] {
                                      std::string names;
                                      for (const std::string& f : fields)
                                          names += (names.empty() ? "" : ", ") + f;
                                      return names;
                                  }());
        if (own && !optional && get(field).is_none())
            throw py::type_error(std::string("from_state() needs ") + field + " for the model " +
                                 model->Name);
    }

    // A lattice sized by its columns and rows is as large as its first field's arrays; a radius
    // sizes the others'.
    const bool sized = model->Sizing == TModelSizing::Lattice;
    py::object cols = py::none();
    py::object rows = py::none();
    if (sized) {
        const std::string& first = fields.front();
        const py::object array = get(first.c_str());
        const py::object shape = py::getattr(array, "shape", py::none());
        if (shape.is_none() || py::len(shape) != 2)
            throw py::value_error(first + ": expected a 2-dimensional NumPy array (rows, cols)");
        rows = shape[py::int_(0)];
        cols = shape[py::int_(1)];
        // The arrays size the lattice, so a fault of their shapes is theirs, not the lattice's.
        if (rows.cast<py::ssize_t>() < 1 || cols.cast<py::ssize_t>() < 1)
            throw py::value_error("vapour: shape " + Text(shape) +
                                  " holds no cell; a lattice has at least one row and one column");
        const py::object frozenShape = py::getattr(get("frozen"), "shape", py::none());
        if (!frozenShape.is_none() && !frozenShape.equal(shape))
            throw py::value_error("vapour and frozen: shapes " + Text(shape) + " and " +
                                  Text(frozenShape) +
                                  " differ; both are (rows, cols) of one lattice");
    }
    if (const std::optional<std::size_t> live = model->LiveParameter()) {
        const char* name = model->Parameters[*live].Name;
        RefuseArgument(name, get(name),
                       "the model " + model->Name + " takes its supply " + name +
                           " in step(), not in its state");
    }
    const py::object lattice = get("lattice");
    TCrystalSetup setup = SetupArguments(model, precision, cols, rows,
                                         OptionalTextArgument(lattice, "lattice"), get("threads"));
    std::vector<TGivenParameter> given;
    for (const char* name : AllParameterNames())
        given.push_back({name, get(name)});
    const py::object preset = get("preset");
    setup.Values = ModelValues(model, precision, given, OptionalTextArgument(preset, "preset"));
    TPyLattice::CheckSetup(setup, get("threads"));
    if (!sized)
        std::tie(setup.Cols, setup.Rows) = model->LatticeSize(setup);
    std::vector<py::ssize_t> shape{setup.Rows, setup.Cols};
    if (model->Layers != nullptr)
        shape.insert(shape.begin(), model->Layers(setup));

    const py::object tickObject = get("tick");
    const std::int64_t tick =
        tickObject.is_none() ? 0 : IntegerArgument<std::int64_t>(tickObject, "tick");
    if (tick < 0)
        throw py::value_error("tick: " + std::to_string(tick) + " is negative");
    std::vector<std::int64_t> curve = CurveArgument(get("curve"), tick);

    const py::dtype real =
        precision == TPrecision::Double ? py::dtype::of<double>() : py::dtype::of<long double>();
    const std::string realWhy =
        std::string("a lattice in ") + PrecisionName(precision) + " precision holds";
    const py::dtype flag("bool");
    std::vector<py::array> held; // keeps the contiguous arrays alive while the model copies them
    TCrystalState state;
    state.Tick = static_cast<std::uint64_t>(tick);
    for (const std::string& field : fields) {
        const bool isFlag = field == "frozen" || field == "attached";
        held.push_back(FieldArray(get(field.c_str()), field, isFlag ? flag : real,
                                  isFlag ? "cells hold" : realWhy, shape));
        const void* data = held.back().data();
        if (field == "vapour" || field == "values")
            CheckAmounts(held.back(), std::string(field), precision);
        if (field == "vapour" || field == "values")
            state.Values = data;
        else if (isFlag)
            state.Crystal = static_cast<const std::uint8_t*>(data);
        else if (field == "boundary")
            state.Boundary = data;
        else
            state.CrystalMass = data;
    }
    if (std::ranges::find(model->OptionalFields, "greys") != model->OptionalFields.end() &&
        !get("greys").is_none()) {
        held.push_back(FieldArray(get("greys"), "greys", py::dtype::of<std::int32_t>(),
                                  "the picture's greys are", shape));
        state.Greys = static_cast<const std::int32_t*>(held.back().data());
    }

    std::unique_ptr<TPyLattice> restored;
    std::string refused;
    {
        const py::gil_scoped_release release;
        try {
            restored = std::make_unique<TPyLattice>(setup, state, std::move(curve));
        } catch (const std::invalid_argument& error) {
            refused = error.what();
        }
    }
    if (!refused.empty())
        // A model of one field names it; the others' messages name theirs.
        throw py::value_error((fields.size() == 1 ? fields.front() + ": " : "") + refused);
    CheckCurveEnd(*restored);
    return restored;
}

void CheckCurveEnd(TPyLattice& lattice) {
    const py::array_t<std::int64_t> counts = lattice.Curve();
    if (counts.size() > 0 && counts.at(counts.size() - 1) != lattice.Developed())
        throw py::value_error(
            "curve: its last count is " + std::to_string(counts.at(counts.size() - 1)) +
            ", but the state has " + std::to_string(lattice.Developed()) + " cells in the crystal");
}
