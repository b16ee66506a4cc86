#pragma once

#include "Crystal.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A model as Python sees it: reset from a setup, grown tick by tick. One lock serialises
// everything that reads or writes the model through this class, so that Python threads can share
// a lattice while ticks run without the GIL; the lock is never waited for with the GIL held.
class TPyLattice {
public:
    // Refuses (ValueError) a size below 1, a thread count below 1, an odd row count on the hex
    // lattice, or parameters Reiter's or Gravner and Griffeath's rule cannot use. The setup's
    // values are already in its precision (ValueInPrecision).
    // Then refuses (MemoryError, naming the bytes needed and the bytes free) a lattice that does
    // not fit in the memory this process may still take.
    static void CheckSetup(const TCrystalSetup& setup);
    // CheckSetup of one from SetupArguments, whose threads are set here (ThreadsArgument): after
    // the values, which may size the lattice, and before the memory, which counts the threads.
    static void CheckSetup(TCrystalSetup& setup, const pybind11::handle& threads);
    // Each half of CheckSetup.
    static void CheckValues(const TCrystalSetup& setup);
    static void CheckMemory(const TCrystalSetup& setup);
    [[noreturn]] static void RaiseMemoryError(const TCrystalSetup& setup,
                                              std::optional<std::uint64_t> need,
                                              std::uint64_t free);

    // Needs no GIL.
    explicit TPyLattice(const TCrystalSetup& setup);
    // The model of a setup with a whole state put in place of its reset (TCrystal::Load),
    // and the counts of the ticks before it. Throws std::invalid_argument for a state the model
    // refuses. Needs no GIL.
    TPyLattice(const TCrystalSetup& setup, const TCrystalState& state,
               std::vector<std::int64_t> curve);

    // Runs up to n ticks, with the supply given (frostbloom) for them and the ticks after (none:
    // the supply of the last step, at first the one the lattice was made with), and
    // returns the crystal's count after each. Stops early at the model's own end, on a failing
    // tick (FloatingPointError carrying the counts so far as .developed), on a signal that
    // Python turns into an exception (KeyboardInterrupt), or when the progress callback returns
    // False or raises; the lattice is left as the tick that ended leaves it, and every count is
    // in Curve() whatever ended the step. callback (None: none) is called as callback(done, n)
    // after every every-th tick and after the last, on this thread with the GIL. Needs the GIL,
    // and releases it while ticking.
    pybind11::array_t<std::int64_t> Step(const std::optional<TParameterValue>& supply,
                                         std::int64_t n,
                                         const pybind11::object& callback = pybind11::none(),
                                         std::int64_t every = 1);

    const TModelDescription* Model() const { return model_->Model(); }
    TPrecision Precision() const { return model_->Precision(); }
    std::int32_t Cols() const { return model_->Cols(); }
    std::int32_t Rows() const { return model_->Rows(); }
    TLatticeKind LatticeKind() const { return model_->Lattice(); }
    // The setup's values in the model's table order, in its precision.
    const std::vector<TParameterValue>& Parameters() const { return parameters_; }
    int Threads() const { return threads_; }
    // Read without waiting for a step: each is updated as every tick completes.
    std::int64_t Tick() const { return ticks_; }
    std::int64_t Developed() const { return developed_; }
    bool Ended() const { return ended_; }
    // The count after each tick since the reset (or those given with a restored state), as the
    // ticks complete. Needs the GIL.
    pybind11::array_t<std::int64_t> Curve();
    // Everything the lattice holds, as the keyword arguments of Lattice.from_state: the model,
    // its setup and parameters, tick, curve and every field, new arrays of the last completed
    // tick. Needs the GIL.
    pybind11::dict State();

    // The shape of every field: (rows, cols), or (layers, rows, cols) for a model of layers.
    std::vector<pybind11::ssize_t> FieldShape() const;
    // read(crystal, parameters, curve) under the lattice's locks: all of the last completed
    // tick, the parameters in the model's table order. Needs no GIL.
    template <class Read> auto Locked(const Read& read) {
        const std::lock_guard lock(mutex_);
        const std::lock_guard curveLock(curveMutex_);
        return read(static_cast<const TCrystal&>(*model_),
                    static_cast<const std::vector<TParameterValue>&>(parameters_),
                    static_cast<const std::vector<std::int64_t>&>(curve_));
    }

    // The cells' values and whether each is in the crystal: views of the model's own arrays
    // when they stay where they are, new arrays of the last completed tick otherwise. Need the
    // GIL.
    // field picks Gravner and Griffeath's b or c instead of the values (their d).
    enum class TField { Values, Boundary, CrystalMass };
    pybind11::array Values(const pybind11::handle& owner, TField field = TField::Values);
    pybind11::array CrystalCells(const pybind11::handle& owner);

    std::int32_t PictureWidth() const { return model_->PictureWidth(); }
    std::int32_t PictureHeight() const { return model_->PictureHeight(); }
    // Paints the picture into PictureHeight() rows of PictureWidth() bytes. Needs no GIL.
    void PaintPicture(std::uint8_t* pixels);
    // The same levels at the smallest geometry of the layout (CellGeometryOf), whose sides are
    // CellPictureSides(): (width, height); the picture itself for a model whose picture is not
    // its lattice's blocks (the views of a model of layers). Needs no GIL.
    std::pair<std::int64_t, std::int64_t> CellPictureSides() const;
    void PaintCells(std::uint8_t* pixels);

private:
    // Up to n ticks, none once the model has ended, asking stopRequested(ticks done) before each;
    // appends each count to counts and to the curve. Returns the failure of a failing tick.
    // Needs no GIL.
    std::optional<ETickFailure> Grow(const std::optional<TParameterValue>& supply, std::int64_t n,
                                     const std::function<bool(std::int64_t)>& stopRequested,
                                     std::vector<std::int64_t>& counts);

    void Counted(std::int32_t count);

    std::vector<TParameterValue> parameters_;
    int threads_;
    std::mutex mutex_;
    std::unique_ptr<TCrystal> model_;
    std::atomic<std::int64_t> ticks_ = 0;
    std::atomic<std::int64_t> developed_ = 0;
    std::atomic<bool> ended_ = false;
    // Apart from mutex_, which a step holds for all its ticks.
    std::mutex curveMutex_;
    std::vector<std::int64_t> curve_;
};

// Raises FloatingPointError with the message of an error of the model's arithmetic, and the
// counts of the ticks completed before it as the exception's attribute developed (and pictures,
// when given, as pictures, which runs of a sweep finished as finished, and the failing tick and
// cell, when given, as tick and cell).
[[noreturn]] void RaiseTickError(const std::string& message, const pybind11::object& developed,
                                 const pybind11::object& pictures = pybind11::none(),
                                 const pybind11::object& finished = pybind11::none(),
                                 const pybind11::object& tick = pybind11::none(),
                                 const pybind11::object& cell = pybind11::none());

pybind11::array_t<std::int64_t> CountsArray(const std::vector<std::int64_t>& counts);

// A real in a precision as Python holds it exactly: numpy.float64 in double, numpy.longdouble in
// extended.
pybind11::object RealObject(long double value, TPrecision precision);
