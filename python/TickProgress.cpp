#include "TickProgress.h"

namespace py = pybind11;

bool TTickProgress::StopBetweenTicks(std::int64_t done) {
    // Python handles signals only with the GIL.
    const py::gil_scoped_acquire acquire;
    if (PyErr_CheckSignals() != 0) {
        raised_ = true;
        return true;
    }
    if (!callback_.is_none() && done > 0 && done % every_ == 0)
        try {
            Tell(done);
        } catch (py::error_already_set& error) {
            raised_ = true;
            error.restore();
        }
    return stopped_ || raised_;
}

void TTickProgress::RaiseIfRaised() const {
    if (raised_)
        throw py::error_already_set(); // the exception the signal handler or the callback raised
}

void TTickProgress::TellTheLast(std::int64_t done) {
    if (!callback_.is_none() && !stopped_ && done > told_)
        Tell(done);
}

void TTickProgress::Tell(std::int64_t done) {
    told_ = done;
    stopped_ = callback_(done, total_).is(py::bool_(false));
}
