#include "PyLattice.h"

#include "FloatErrors.h"

#include <algorithm>

namespace py = pybind11;

py::array_t<std::int64_t> CountsArray(const std::vector<std::int64_t>& counts) {
    py::array_t<std::int64_t> array(static_cast<py::ssize_t>(counts.size()));
    std::copy(counts.begin(), counts.end(), array.mutable_data());
    return array;
}

void RaiseTickError(const std::string& message, const py::object& developed,
                    const py::object& pictures) {
    py::object error = py::reinterpret_borrow<py::object>(PyExc_FloatingPointError)(message);
    error.attr("developed") = developed;
    if (!pictures.is_none())
        error.attr("pictures") = pictures;
    PyErr_SetObject(PyExc_FloatingPointError, error.ptr());
    throw py::error_already_set();
}

TLatticeKind TPyLattice::CheckedKind(std::int32_t cols, std::int32_t rows,
                                     const std::string& lattice, int threads) {
    if (cols < 1)
        throw py::value_error("cols: " + std::to_string(cols) + " is below 1");
    if (rows < 1)
        throw py::value_error("rows: " + std::to_string(rows) + " is below 1");
    if (threads < 1)
        throw py::value_error("threads: " + std::to_string(threads) + " is below 1");
    const std::optional<TLatticeKind> kind = LatticeKindFromName(lattice);
    if (!kind)
        throw py::value_error("lattice: '" + lattice + "' is not one of 'square', 'hex'");
    // Odd rows sit half a cell to the right, so only an even row count closes into a torus.
    if (*kind == TLatticeKind::Hex && rows % 2 != 0)
        throw py::value_error("rows: " + std::to_string(rows) +
                              " is odd; a hex lattice needs an "
                              "even number of rows");
    return *kind;
}

TPyLattice::TPyLattice(std::int32_t cols, std::int32_t rows, long double beta,
                       const std::string& lattice, int threads)
    : cols_(cols), rows_(rows), kind_(lattice), beta_(beta), threads_(threads),
      model_(std::make_unique<TGrowthModel>(cols, rows, CheckedKind(cols, rows, lattice, threads),
                                            threads)) {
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
                // Python handles signals only with the GIL; between ticks the lattice is whole,
                // so this is where Ctrl-C may stop it.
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

void TPyLattice::PaintPicture(std::uint8_t* pixels) {
    const std::lock_guard lock(mutex_);
    model_->PaintPicture(pixels, model_->PictureWidth());
}
