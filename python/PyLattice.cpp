#include "PyLattice.h"

#include "FloatErrors.h"

#include <algorithm>

namespace py = pybind11;

void TPyLattice::CheckShape(std::int32_t cols, std::int32_t rows, const std::string& lattice) {
    if (cols < 1)
        throw py::value_error("cols: " + std::to_string(cols) + " is below 1");
    if (rows < 1)
        throw py::value_error("rows: " + std::to_string(rows) + " is below 1");
    if (lattice != "square")
        throw py::value_error("lattice: '" + lattice + "' is not one of 'square'");
}

py::array_t<std::int64_t> CountsArray(const std::vector<std::int64_t>& counts) {
    py::array_t<std::int64_t> array(static_cast<py::ssize_t>(counts.size()));
    std::copy(counts.begin(), counts.end(), array.mutable_data());
    return array;
}

void RaiseTickError(const std::string& message, const py::object& developed) {
    py::object error = py::reinterpret_borrow<py::object>(PyExc_FloatingPointError)(message);
    error.attr("developed") = developed;
    PyErr_SetObject(PyExc_FloatingPointError, error.ptr());
    throw py::error_already_set();
}

TPyLattice::TPyLattice(std::int32_t cols, std::int32_t rows, long double beta,
                       const std::string& lattice)
    : cols_(cols), rows_(rows), kind_(lattice), beta_(beta) {
    CheckShape(cols, rows, lattice);
    model_ = std::make_unique<TGrowthModel>(cols, rows);
    model_->ResetGrid([beta] { return beta; });
}

std::optional<std::string> TPyLattice::Grow(long double alpha, std::int64_t n,
                                            const std::function<bool()>& stopRequested,
                                            std::vector<std::int64_t>& counts) {
    const std::lock_guard lock(mutex_);
    for (std::int64_t i = 0; i < n; ++i) {
        if (stopRequested())
            return std::nullopt;
        try {
            counts.push_back(model_->Tick([alpha] { return alpha; }));
            ++ticks_;
        } catch (const EMathError& error) {
            return error.what();
        }
    }
    return std::nullopt;
}

py::array_t<std::int64_t> TPyLattice::Step(long double alpha, std::int64_t n) {
    if (n < 0)
        throw py::value_error("n: " + std::to_string(n) + " is negative");
    std::vector<std::int64_t> counts;
    std::optional<std::string> failure;
    bool interrupted = false;
    {
        const py::gil_scoped_release release;
        failure = Grow(
            alpha, n,
            [&interrupted] {
                // Python handles signals only with the GIL; between ticks the
                // lattice is whole, so this is where Ctrl-C may stop it.
                const py::gil_scoped_acquire acquire;
                interrupted = PyErr_CheckSignals() != 0;
                return interrupted;
            },
            counts);
    }
    if (interrupted)
        throw py::error_already_set(); // the exception that the signal handler raised
    py::array_t<std::int64_t> curve = CountsArray(counts);
    if (failure)
        RaiseTickError(*failure, curve);
    return curve;
}

std::int64_t TPyLattice::Tick() {
    const py::gil_scoped_release release;
    const std::lock_guard lock(mutex_);
    return ticks_;
}

std::int64_t TPyLattice::Developed() {
    const py::gil_scoped_release release;
    const std::lock_guard lock(mutex_);
    return model_->CountDeveloped();
}

py::array_t<long double> TPyLattice::Vapour() {
    py::array_t<long double> array({rows_, cols_});
    long double* out = array.mutable_data();
    {
        const py::gil_scoped_release release;
        const std::lock_guard lock(mutex_);
        for (const long double vapour : model_->Vapours())
            *out++ = vapour;
    }
    return array;
}

py::array_t<bool> TPyLattice::Frozen() {
    py::array_t<bool> array({rows_, cols_});
    bool* out = array.mutable_data();
    {
        const py::gil_scoped_release release;
        const std::lock_guard lock(mutex_);
        for (const std::uint8_t state : model_->States())
            *out++ = state > 0;
    }
    return array;
}
