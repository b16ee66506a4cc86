#include "PyLattice.h"

#include "FloatErrors.h"
#include "MemoryBudget.h"
#include "ModelArguments.h"
#include "TickProgress.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace py = pybind11;
using namespace pybind11::literals;

py::array_t<std::int64_t> CountsArray(const std::vector<std::int64_t>& counts) {
    py::array_t<std::int64_t> array(static_cast<py::ssize_t>(counts.size()));
    std::copy(counts.begin(), counts.end(), array.mutable_data());
    return array;
}

void RaiseTickError(const std::string& message, const py::object& developed,
                    const py::object& pictures, const py::object& finished, const py::object& tick,
                    const py::object& cell) {
    py::object error = py::reinterpret_borrow<py::object>(PyExc_FloatingPointError)(message);
    error.attr("developed") = developed;
    if (!tick.is_none()) {
        error.attr("tick") = tick;
        error.attr("cell") = cell;
    }
    if (!pictures.is_none())
        error.attr("pictures") = pictures;
    if (!finished.is_none())
        error.attr("finished") = finished;
    PyErr_SetObject(PyExc_FloatingPointError, error.ptr());
    throw py::error_already_set();
}

namespace {

// Thousands apart, so that a count of bytes reads at a glance.
std::string Grouped(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

} // namespace

namespace {

// The least of the memory, address space and data this process may still take.
std::uint64_t FreeBytes() {
    const MemoryBudget::TLimits limits = MemoryBudget::Limits();
    return std::min({limits.Memory, limits.Address, limits.Data});
}

// What step(n) adds: each tick's count in the curve it returns and in the lattice's own.
constexpr std::uint64_t CurveBytesPerTick = 2 * sizeof(std::int64_t);

[[noreturn]] void RaiseCurveMemoryError(std::int64_t n, std::uint64_t free, std::int64_t done,
                                        std::int64_t tick) {
    const auto ticks = static_cast<std::uint64_t>(n);
    const std::string need = ticks > std::numeric_limits<std::uint64_t>::max() / CurveBytesPerTick
                                 ? std::string("more bytes than 2^64")
                                 : Grouped(ticks * CurveBytesPerTick) + " bytes";
    PyErr_SetString(PyExc_MemoryError,
                    ("step(n=" + std::to_string(n) + "): the curve of its ticks needs " + need +
                     " (" + std::to_string(CurveBytesPerTick) + " a tick); " + Grouped(free) +
                     " bytes are free; out of memory after " + std::to_string(done) +
                     " ticks, the lattice is at tick " + std::to_string(tick))
                        .c_str());
    throw py::error_already_set();
}

} // namespace

void TPyLattice::CheckMemory(const TCrystalSetup& setup) {
    const std::optional<std::uint64_t> need = CrystalMemoryNeed(setup);
    const std::uint64_t free = FreeBytes();
    if (!need || *need > free)
        RaiseMemoryError(setup, need, free);
}

void TPyLattice::RaiseMemoryError(const TCrystalSetup& setup, std::optional<std::uint64_t> need,
                                  std::uint64_t free) {
    const std::string size =
        setup.Model->Sizing == TModelSizing::Lattice
            ? std::to_string(setup.Cols) + " x " + std::to_string(setup.Rows) + " cells"
            : "a disc of radius " + setup.Value("radius").Text;
    PyErr_SetString(PyExc_MemoryError,
                    ("a lattice of " + size + " in " + PrecisionName(setup.Precision) + " needs " +
                     (need ? Grouped(*need) + " bytes" : std::string("more bytes than 2^64")) +
                     "; " + Grouped(free) + " bytes are free")
                        .c_str());
    throw py::error_already_set();
}

void TPyLattice::CheckSetup(const TCrystalSetup& setup) {
    CheckValues(setup);
    CheckMemory(setup);
}

void TPyLattice::CheckSetup(TCrystalSetup& setup, const py::handle& threads) {
    CheckValues(setup);
    setup.Threads = ThreadsArgument(setup, threads);
    CheckMemory(setup);
}

void TPyLattice::CheckValues(const TCrystalSetup& setup) {
    if (setup.Threads < 1)
        throw py::value_error("threads: " + std::to_string(setup.Threads) + " is below 1");
    if (setup.Model->Sizing != TModelSizing::Lattice) {
        // The runner's check of the models' parameters, with its messages.
        try {
            CheckCrystalSetup(setup);
        } catch (const std::invalid_argument& error) {
            throw py::value_error(error.what());
        }
        return;
    }
    if (const auto fault = LatticeSizeFault(setup.Lattice, setup.Cols, setup.Rows))
        throw py::value_error(fault->Message());
}

TPyLattice::TPyLattice(const TCrystalSetup& setup)
    : parameters_(setup.Values), threads_(setup.Threads), model_(MakeCrystal(setup)),
      developed_(model_->Count()), ended_(model_->Ended()) {}

TPyLattice::TPyLattice(const TCrystalSetup& setup, const TCrystalState& state,
                       std::vector<std::int64_t> curve)
    : TPyLattice(setup) {
    model_->Load(state);
    ticks_ = static_cast<std::int64_t>(state.Tick);
    developed_ = model_->Count();
    ended_ = model_->Ended();
    curve_ = std::move(curve);
}

void TPyLattice::Counted(std::int32_t count) {
    {
        const std::lock_guard lock(curveMutex_);
        curve_.push_back(count);
    }
    developed_ = count;
    ended_ = model_->Ended();
    ++ticks_;
}

std::optional<ETickFailure> TPyLattice::Grow(const std::optional<TParameterValue>& supply,
                                             std::int64_t n,
                                             const std::function<bool(std::int64_t)>& stopRequested,
                                             std::vector<std::int64_t>& counts) {
    const std::lock_guard lock(mutex_);
    if (supply) {
        model_->SetSupply(*supply);
        // Kept as the lattice's own, for the steps that give none and for its state file.
        parameters_.at(*model_->Model()->LiveParameter()) = *supply;
    }
    for (std::int64_t i = 0; i < n && !model_->Ended(); ++i) {
        if (stopRequested(i))
            return std::nullopt;
        // Room for the tick's count in both curves before the tick: memory that runs out leaves
        // the lattice at the tick it had counted.
        const auto room = [](std::vector<std::int64_t>& curve) {
            if (curve.size() == curve.capacity())
                curve.reserve(std::max<std::size_t>(64, 2 * curve.capacity()));
        };
        room(counts);
        {
            const std::lock_guard curveLock(curveMutex_);
            room(curve_);
        }
        try {
            counts.push_back(model_->Tick());
        } catch (const ETickFailure& failure) {
            return failure;
        }
        Counted(static_cast<std::int32_t>(counts.back()));
    }
    return std::nullopt;
}

py::array_t<std::int64_t> TPyLattice::Step(const std::optional<TParameterValue>& supply,
                                           std::int64_t n, const py::object& callback,
                                           std::int64_t every) {
    if (n < 0)
        throw py::value_error("n: " + std::to_string(n) + " is negative");
    if (every < 1)
        throw py::value_error("every: " + std::to_string(every) + " is below 1");
    // Not refused up front: a long step is often meant to be interrupted, and a model may end by
    // itself long before n.
    std::vector<std::int64_t> counts;
    std::optional<ETickFailure> failure;
    TTickProgress progress(callback, n, every);
    bool outOfMemory = false;
    {
        const py::gil_scoped_release release;
        try {
            failure = Grow(
                supply, n, [&](std::int64_t done) { return progress.StopBetweenTicks(done); },
                counts);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    }
    if (outOfMemory)
        RaiseCurveMemoryError(n, FreeBytes(), static_cast<std::int64_t>(counts.size()), ticks_);
    progress.RaiseIfRaised();
    py::array_t<std::int64_t> curve = CountsArray(counts);
    if (failure) {
        // The cell as the field arrays index it: [row, column], or [layer, row, column].
        py::object cell = py::none();
        if (const std::optional<TCellPlace>& place = failure->Cell())
            cell = failure->Layered() ? py::make_tuple(place->Layer, place->Row, place->Column)
                                      : py::make_tuple(place->Row, place->Column);
        RaiseTickError(failure->what(), curve, py::none(), py::none(), py::int_(failure->Tick()),
                       cell);
    }
    progress.TellTheLast(static_cast<std::int64_t>(counts.size()));
    return curve;
}

py::array_t<std::int64_t> TPyLattice::Curve() {
    const std::lock_guard lock(curveMutex_);
    return CountsArray(curve_);
}

namespace {

py::dtype ValueType(TPrecision precision) {
    return precision == TPrecision::Double ? py::dtype::of<double>() : py::dtype::of<long double>();
}

// A read-only array over memory the lattice owns, which keeps the lattice alive.
py::array View(const TPyLattice& lattice, const py::dtype& dtype, const void* data,
               const py::handle& owner) {
    const std::vector<py::ssize_t> shape = lattice.FieldShape();
    std::vector<py::ssize_t> strides(shape.size(), dtype.itemsize());
    for (std::size_t i = shape.size() - 1; i > 0; --i)
        strides[i - 1] = strides[i] * shape[i];
    py::array view(dtype, shape, strides, data, owner);
    view.attr("setflags")("write"_a = py::bool_(false));
    return view;
}

} // namespace

py::array TPyLattice::Values(const py::handle& owner, TField field) {
    const py::dtype dtype = ValueType(Precision());
    const auto data = [this, field] {
        return field == TField::Boundary      ? model_->BoundaryData()
               : field == TField::CrystalMass ? model_->CrystalMassData()
                                              : model_->ValueData();
    };
    if (model_->ArraysStay())
        return View(*this, dtype, data(), owner);
    py::array copy(dtype, FieldShape());
    void* out = copy.mutable_data();
    const auto bytes = static_cast<std::size_t>(copy.nbytes());
    {
        const py::gil_scoped_release release;
        const std::lock_guard lock(mutex_);
        std::memcpy(out, data(), bytes);
    }
    // Written, it would still not change the lattice: read-only like the views.
    copy.attr("setflags")("write"_a = py::bool_(false));
    return copy;
}

py::array TPyLattice::CrystalCells(const py::handle& owner) {
    const py::dtype dtype("bool");
    if (model_->ArraysStay())
        return View(*this, dtype, model_->CrystalCellData(), owner);
    py::array_t<bool> cells(FieldShape());
    auto* out = reinterpret_cast<std::uint8_t*>(cells.mutable_data());
    {
        const py::gil_scoped_release release;
        const std::lock_guard lock(mutex_);
        model_->WriteCrystalCells(out);
    }
    cells.attr("setflags")("write"_a = py::bool_(false));
    return cells;
}

void TPyLattice::PaintPicture(std::uint8_t* pixels) {
    const std::lock_guard lock(mutex_);
    model_->PaintPicture(pixels, model_->PictureWidth());
}

namespace {

// A model whose picture is not its lattice's blocks draws no other size of it.
bool OwnPicture(const TModelDescription* model) {
    return model->PictureSides != nullptr;
}

} // namespace

std::pair<std::int64_t, std::int64_t> TPyLattice::CellPictureSides() const {
    if (OwnPicture(Model()))
        return {PictureWidth(), PictureHeight()};
    const TPictureGeometry geometry = CellGeometryOf(LatticeKind());
    return {geometry.Width(Cols(), Rows()), geometry.Height(Rows())};
}

void TPyLattice::PaintCells(std::uint8_t* pixels) {
    if (OwnPicture(Model())) {
        PaintPicture(pixels);
        return;
    }
    const std::lock_guard lock(mutex_);
    model_->Paint(CellGeometryOf(LatticeKind()), pixels, CellPictureSides().first);
}

std::vector<py::ssize_t> TPyLattice::FieldShape() const {
    if (model_->Layers() == 1)
        return {Rows(), Cols()};
    return {model_->Layers(), Rows(), Cols()};
}

py::object RealObject(long double value, TPrecision precision) {
    if (precision == TPrecision::Double)
        return py::module_::import("numpy").attr("float64")(static_cast<double>(value));
    py::array_t<long double> scalar(std::vector<py::ssize_t>{});
    *scalar.mutable_data() = value;
    return scalar[py::tuple()];
}

py::dict TPyLattice::State() {
    const TModelDescription* model = Model();
    const TModelDescription::TViewNames& views = model->Views;
    const bool masses = !views.Boundary.empty();
    const bool greysToo = model_->GreyData() != nullptr;
    const py::dtype dtype = ValueType(Precision());
    const std::vector<py::ssize_t> shape = FieldShape();
    // Allocated with the GIL, filled without it under the lock: all of one completed tick.
    py::array values(dtype, shape);
    py::array_t<bool> crystal(shape);
    py::array boundary(dtype, shape);
    py::array crystalMass(dtype, shape);
    py::array_t<std::int32_t> greys(shape);
    void* valuesOut = values.mutable_data();
    auto* crystalOut = reinterpret_cast<std::uint8_t*>(crystal.mutable_data());
    void* boundaryOut = boundary.mutable_data();
    void* crystalMassOut = crystalMass.mutable_data();
    std::int32_t* greysOut = greys.mutable_data();
    const auto bytes = static_cast<std::size_t>(values.nbytes());
    std::int64_t tick = 0;
    std::vector<std::int64_t> curve;
    {
        const py::gil_scoped_release release;
        const std::lock_guard lock(mutex_);
        std::memcpy(valuesOut, model_->ValueData(), bytes);
        model_->WriteCrystalCells(crystalOut);
        if (masses) {
            std::memcpy(boundaryOut, model_->BoundaryData(), bytes);
            std::memcpy(crystalMassOut, model_->CrystalMassData(), bytes);
        }
        if (greysToo)
            std::copy_n(model_->GreyData(), static_cast<std::size_t>(greys.size()), greysOut);
        tick = ticks_;
        const std::lock_guard curveLock(curveMutex_);
        curve = curve_;
    }
    py::dict state;
    state["model"] = model->Name;
    state["precision"] = PrecisionName(Precision());
    if (!model->FixedLattice())
        state["lattice"] = LatticeKindName(LatticeKind());
    state["threads"] = threads_;
    const auto& table = model->Parameters;
    for (std::size_t i = 0; i < parameters_.size(); ++i)
        if (!table[i].Live) // comes with each step, not with the lattice
            state[table[i].Name] =
                table[i].Whole ? py::object(py::int_(static_cast<long long>(parameters_[i].Value)))
                               : RealObject(parameters_[i].Value, Precision());
    state["tick"] = tick;
    state["curve"] = CountsArray(curve);
    // Each field under the model's name for it, in the order of its state.
    const std::pair<const std::string&, py::array&> named[] = {{views.Values, values},
                                                               {views.Cells, crystal},
                                                               {views.Boundary, boundary},
                                                               {views.CrystalMass, crystalMass}};
    for (const std::string& field : model->Fields)
        for (const auto& [name, array] : named)
            if (name == field)
                state[field.c_str()] = array;
    if (greysToo)
        state["greys"] = greys;
    return state;
}
