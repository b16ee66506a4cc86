#include "Runs.h"

#include "EngineThreads.h"

#include "MemoryBudget.h"
#include "MemoryBytes.h"
#include "PyLattice.h"
#include "Sweep.h"
#include "TickProgress.h"
#include "Workers.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>
#include <span>

namespace py = pybind11;

void CheckPictureSides(TLatticeKind kind, std::int32_t cols, std::int32_t rows) {
    if (const auto fault = PictureSidesFault(kind, cols, rows))
        throw py::value_error("picture: " + *fault);
}

py::object PictureArray(TPyLattice& lattice) {
    CheckPictureSides(lattice.LatticeKind(), lattice.Cols(), lattice.Rows());
    py::array_t<std::uint8_t> pixels({lattice.PictureHeight(), lattice.PictureWidth()});
    std::uint8_t* out = pixels.mutable_data();
    {
        const py::gil_scoped_release release;
        lattice.PaintPicture(out);
    }
    return pixels;
}

namespace {

// A run counts its ticks in an int32, as the runner's --steps does.
void CheckSteps(std::int64_t steps) {
    if (steps < 0)
        throw py::value_error("steps: " + std::to_string(steps) + " is negative");
    if (steps > std::numeric_limits<std::int32_t>::max())
        throw py::value_error("steps: " + std::to_string(steps) + " is more than the " +
                              std::to_string(std::numeric_limits<std::int32_t>::max()) +
                              " ticks a run counts");
}

// The lattice a setup grows on: a disc model's radius sizes a hex lattice around its disc.
TLatticeKind KindOf(const TCrystalSetup& setup) {
    return setup.Model->FixedLattice().value_or(setup.Lattice);
}

std::pair<std::int32_t, std::int32_t> SizeOf(const TCrystalSetup& setup) {
    return setup.Model->LatticeSize(setup);
}

} // namespace

py::object RunOnce(const TCrystalSetup& setup, std::int64_t steps, bool picture,
                   const py::object& callback, std::int64_t every) {
    CheckSteps(steps);
    if (every < 1)
        throw py::value_error("every: " + std::to_string(every) + " is below 1");
    if (picture) {
        const auto [cols, rows] = SizeOf(setup);
        CheckPictureSides(KindOf(setup), cols, rows);
    }
    TPyLattice::CheckMemory(setup);
    // The runner's run, told of each tick.
    TGrowthRun growth(setup, static_cast<std::int32_t>(steps));
    std::vector<std::int64_t> counts;
    TTickProgress progress(callback, steps, every);
    TGrowthRun::TOutcome outcome = TGrowthRun::TOutcome::Completed;
    {
        const py::gil_scoped_release release;
        outcome = growth.Run(
            [&] { return progress.StopBetweenTicks(static_cast<std::int64_t>(counts.size())); },
            [&](std::int32_t, std::int32_t developed) { counts.push_back(developed); }, false);
    }
    progress.RaiseIfRaised();
    py::array_t<std::int64_t> curve = CountsArray(counts);
    if (outcome == TGrowthRun::TOutcome::Failed) {
        if (growth.Error() == TGrowthRun::OutOfMemory)
            throw std::bad_alloc();
        RaiseTickError(growth.Error(), curve);
    }
    progress.TellTheLast(static_cast<std::int64_t>(counts.size()));
    if (!picture)
        return curve;
    const TCrystal& crystal = growth.Crystal();
    py::array_t<std::uint8_t> pixels({crystal.PictureHeight(), crystal.PictureWidth()});
    std::uint8_t* out = pixels.mutable_data();
    {
        const py::gil_scoped_release release;
        crystal.PaintPicture(out, crystal.PictureWidth());
    }
    return py::make_tuple(curve, pixels);
}

py::tuple RunSweep(const TCrystalSetup& setup, const TSweepAxis& rows, const TSweepAxis& columns,
                   std::int64_t steps, std::optional<int> jobs, std::optional<int> threads,
                   bool picture, const py::object& callback, std::int64_t every) {
    CheckSteps(steps);
    if (jobs && *jobs < 1)
        throw py::value_error("jobs: " + std::to_string(*jobs) + " is below 1");
    // As the runner refuses it: threads beyond any machine's would only run out its processes.
    if (jobs && *jobs > TSweep::MostJobs)
        throw py::value_error("jobs: " + std::to_string(*jobs) + " is more than the " +
                              std::to_string(TSweep::MostJobs) + " processors any machine has");
    if (every < 1)
        throw py::value_error("every: " + std::to_string(every) + " is below 1");
    const std::size_t rowCount = rows.Values.size();
    const std::size_t columnCount = columns.Values.size();
    const std::size_t runCount = rowCount * columnCount;
    // The cores are shared out between the runs and each run's engine threads, none left idle
    // and none given twice unless asked for; and as in the runner no run gets more threads than
    // its work is worth (the setup's own default), which on a small lattice only slow it down.
    const int cores = TWorkers::Cores();
    const int jobCount = static_cast<int>(
        std::max<std::size_t>(1, std::min<std::size_t>(runCount, jobs.value_or(cores))));
    TCrystalSetup base = setup;
    base.Threads = threads.value_or(1);
    // Checked once, before any thread starts: each value with the others at the setup's.
    TPyLattice::CheckValues(base);
    for (const TSweepAxis* axis : {&rows, &columns})
        for (const TParameterValue& value : axis->Values) {
            TCrystalSetup one = base;
            one.Values.at(axis->Parameter) = value;
            TPyLattice::CheckValues(one);
        }
    // What one run alone would take on its lattice (one thread for a small one), once the values
    // that may size it are known good.
    if (!threads)
        base.Threads =
            EngineThreads::PerRunOfSweep(EngineThreads::ForSetup(base, cores), jobCount, cores);
    const TLatticeKind kind = KindOf(base);
    const auto [cols, latticeRows] = SizeOf(base);
    if (picture)
        CheckPictureSides(kind, cols, latticeRows);
    TPyLattice::CheckMemory(base); // one run's; the sweep's axes do not change its size
    py::array_t<std::uint8_t> pictures;
    std::uint8_t* pictureData = nullptr;
    const TPictureGeometry geometry = PictureGeometryOf(kind);
    const auto pictureWidth = static_cast<py::ssize_t>(geometry.Width(cols, latticeRows));
    const auto pictureHeight = static_cast<py::ssize_t>(geometry.Height(latticeRows));
    const std::size_t pictureBytes =
        static_cast<std::size_t>(pictureWidth) * static_cast<std::size_t>(pictureHeight);
    if (picture) {
        pictures = py::array_t<std::uint8_t>({static_cast<py::ssize_t>(rowCount),
                                              static_cast<py::ssize_t>(columnCount), pictureHeight,
                                              pictureWidth});
        pictureData = pictures.mutable_data();
    }

    // The runner's sweep, over the module's values.
    TSweepPlan plan;
    plan.Model = base.Model;
    plan.Lattice = kind;
    plan.Precision = base.Precision;
    plan.Cols = cols;
    plan.Rows = latticeRows;
    plan.Steps = static_cast<std::int32_t>(steps);
    plan.RowValues = rows.Values;
    plan.ColumnValues = columns.Values;
    plan.Values = base.Values;
    // As the runner does, no more runs at once than the memory free here holds beside what the
    // sweep keeps: the pictures and each run's counts. The curves' array is made at the end, as
    // long as the longest run, so that steps far beyond what runs reach costs nothing.
    const TSweep::TMemoryNeed need = TSweep::MemoryNeed(plan, 1, base.Threads, false, std::nullopt);
    const TBytes kept = AddBytes(MultiplyBytes(need.KeptPerRun, need.Runs),
                                 picture ? static_cast<std::uint64_t>(pictures.nbytes()) : 0);
    const int runsAtOnce = MemoryBudget::RunsAtOnce(kept, need.PerConcurrentRun, need.Runs,
                                                    jobCount, MemoryBudget::AvailableBytes());
    TSweep sweep(plan, 1, runsAtOnce, base.Threads, false);

    std::atomic<bool> stop{false};
    std::size_t told = 0;                        // the ended runs the callback was last told of
    std::optional<py::error_already_set> raised; // by the callback
    bool interrupted = false;
    {
        const py::gil_scoped_release release;
        sweep.Execute(
            // A run's picture is of the lattice as the run left it, stopped or failed too.
            [&](std::size_t run, TGrowthRun& growth, TSweep::TRunResult&) {
                if (pictureData != nullptr && growth.Started())
                    growth.Crystal().PaintPicture(pictureData + run * pictureBytes, pictureWidth);
            },
            [&stop] { return stop.load(std::memory_order_relaxed); },
            [&](std::size_t done) {
                if (interrupted || stop)
                    return;
                // Ctrl-C reaches Python only on this thread, and only with the GIL.
                const py::gil_scoped_acquire acquire;
                if (PyErr_CheckSignals() != 0) {
                    interrupted = true;
                    stop = true;
                } else if (!callback.is_none() && done > told &&
                           (done / static_cast<std::size_t>(every) >
                                told / static_cast<std::size_t>(every) ||
                            done == runCount)) {
                    told = done;
                    try {
                        stop = callback(done, runCount).is(py::bool_(false));
                    } catch (py::error_already_set& error) {
                        raised = std::move(error);
                        stop = true;
                    }
                }
            });
    }
    // What ended the sweep early takes its finished runs along.
    std::optional<py::error_already_set> ending;
    if (interrupted)
        ending.emplace(); // the exception the signal handler raised
    else if (raised)
        ending = std::move(raised);

    const std::span<const TModelParameter> parameters = base.Model->Parameters;
    std::size_t longest = 0;
    for (const TSweep::TRunResult& result : sweep.Results())
        longest = std::max(longest, result.Developed.size());
    py::array_t<std::int64_t> curves({static_cast<py::ssize_t>(rowCount),
                                      static_cast<py::ssize_t>(columnCount),
                                      static_cast<py::ssize_t>(longest)});
    std::int64_t* out = curves.mutable_data();
    const auto width = static_cast<std::ptrdiff_t>(longest);
    std::optional<std::string> firstFailure;
    bool outOfMemory = false;
    py::array_t<bool> finishedRuns(
        {static_cast<py::ssize_t>(rowCount), static_cast<py::ssize_t>(columnCount)});
    for (std::size_t run = 0; run < runCount; ++run) {
        const TSweep::TRunResult& result = sweep.Results()[run];
        // A run that failed or reached its model's end stops at its last completed tick; -1
        // marks the ticks it never ran.
        std::fill(std::copy(result.Developed.begin(), result.Developed.end(), out), out + width,
                  -1);
        out += width;
        finishedRuns.mutable_data()[run] =
            result.Ran && result.Outcome != TGrowthRun::TOutcome::Interrupted;
        if (result.Outcome != TGrowthRun::TOutcome::Failed)
            continue;
        outOfMemory = outOfMemory || result.Error == TGrowthRun::OutOfMemory;
        if (!firstFailure)
            firstFailure = std::string(parameters[rows.Parameter].Name) + "=" +
                           rows.Names[run / columnCount] + " " +
                           parameters[columns.Parameter].Name + "=" +
                           columns.Names[run % columnCount] + ": " + result.Error;
    }
    if (ending) {
        const py::handle error = ending->value();
        error.attr("developed") = curves;
        error.attr("finished") = finishedRuns;
        if (picture)
            error.attr("pictures") = pictures;
        throw std::move(*ending);
    }
    // What the system refused while the sweep started, which only made it slower.
    for (const std::string& note : sweep.Notes())
        if (PyErr_WarnEx(PyExc_RuntimeWarning, ("sweep: " + note).c_str(), 1) != 0)
            throw py::error_already_set();
    if (outOfMemory)
        throw std::bad_alloc();
    if (firstFailure)
        RaiseTickError(*firstFailure, curves, picture ? py::object(pictures) : py::none(),
                       finishedRuns);
    return py::make_tuple(curves, picture ? py::object(pictures) : py::none(), finishedRuns);
}
