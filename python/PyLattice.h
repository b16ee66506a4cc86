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
// One lock serialises everything that reads or writes the model through this class, so that
// Python threads can share a lattice while ticks run without the GIL; the lock is never waited
// for with the GIL held.
class TPyLattice {
public:
    // Refuses a size below 1, an unknown lattice kind or a thread count below 1 (ValueError).
    static TLatticeKind CheckedKind(std::int32_t cols, std::int32_t rows,
                                    const std::string& lattice, int threads);

    // Needs no GIL.
    TPyLattice(std::int32_t cols, std::int32_t rows, long double beta, const std::string& lattice,
               int threads);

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
    TLatticeKind LatticeKind() const { return model_->Kind(); }
    long double Beta() const { return beta_; }
    int Threads() const { return threads_; }
    std::int64_t Tick();
    std::int64_t Developed();

    // The model's own arrays in sweep order, which live as long as the lattice.
    const long double* VapourData() const { return model_->Vapours().data(); }
    const std::uint8_t* StateData() const { return model_->States().data(); }

    std::int32_t PictureWidth() const { return model_->PictureWidth(); }
    std::int32_t PictureHeight() const { return model_->PictureHeight(); }
    // Paints the picture into PictureHeight() rows of PictureWidth() bytes. Needs no GIL.
    void PaintPicture(std::uint8_t* pixels);

private:
    std::int32_t cols_;
    std::int32_t rows_;
    std::string kind_;
    long double beta_;
    int threads_;
    std::mutex mutex_;
    std::unique_ptr<TGrowthModel> model_;
    std::int64_t ticks_ = 0;
};

// Raises FloatingPointError with the message of an error of the model's arithmetic, and the
// counts of the ticks completed before it as the exception's attribute developed (and pictures,
// when given, as pictures).
[[noreturn]] void RaiseTickError(const std::string& message, const pybind11::object& developed,
                                 const pybind11::object& pictures = pybind11::none());

pybind11::array_t<std::int64_t> CountsArray(const std::vector<std::int64_t>& counts);
