#pragma once

#include "GrowthModel.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The model as Python sees it: a lattice reset with one background vapour, grown tick by tick.
// One lock serialises everything that reads or writes the model, so that Python threads can share
// a lattice while ticks run without the GIL; the lock is never waited for with the GIL held.
class TPyLattice {
public:
    // Needs no GIL. Refuses a size below 1 and an unknown lattice kind (ValueError).
    TPyLattice(std::int32_t cols, std::int32_t rows, long double beta, const std::string& lattice);

    // Raises ValueError for a size below 1 or an unknown lattice kind.
    static void CheckShape(std::int32_t cols, std::int32_t rows, const std::string& lattice);

    // Runs n ticks with the supply alpha and returns the developed count after each. Stops early
    // on a failing tick (FloatingPointError carrying the counts so far as .developed) or on a
    // signal that Python turns into an exception (KeyboardInterrupt); the lattice is left as the
    // tick that ended leaves it. Needs the GIL, and releases it while ticking.
    pybind11::array_t<std::int64_t> Step(long double alpha, std::int64_t n);

    // Up to n ticks, asking stopRequested before each; appends each developed count. Returns the
    // message of a failing tick. Needs no GIL.
    std::optional<std::string> Grow(long double alpha, std::int64_t n,
                                    const std::function<bool()>& stopRequested,
                                    std::vector<std::int64_t>& counts);

    std::int32_t Cols() const { return cols_; }
    std::int32_t Rows() const { return rows_; }
    const std::string& Kind() const { return kind_; }
    long double Beta() const { return beta_; }
    std::int64_t Tick();
    std::int64_t Developed();

    // Copies of the model's state, shaped (rows, cols). Need the GIL.
    pybind11::array_t<long double> Vapour();
    pybind11::array_t<bool> Frozen();

private:
    std::int32_t cols_;
    std::int32_t rows_;
    std::string kind_;
    long double beta_;
    std::mutex mutex_;
    std::unique_ptr<TGrowthModel> model_;
    std::int64_t ticks_ = 0;
};

// Raises FloatingPointError with the message of an error of the model's arithmetic, and the
// counts of the ticks completed before it as the exception's attribute developed.
[[noreturn]] void RaiseTickError(const std::string& message, const pybind11::object& developed);

pybind11::array_t<std::int64_t> CountsArray(const std::vector<std::int64_t>& counts);
