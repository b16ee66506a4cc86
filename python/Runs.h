#pragma once

#include "Crystal.h"

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Refuses (ValueError) a lattice whose picture has a side of more pixels than an int holds, the
// model's type for the sides; called before anything of the picture is allocated.
void CheckPictureSides(TLatticeKind kind, std::int32_t cols, std::int32_t rows);

// The picture of a lattice as a new array of PictureHeight x PictureWidth grey bytes.
class TPyLattice;
pybind11::object PictureArray(TPyLattice& lattice);

// One run of a checked setup (TPyLattice::CheckValues) from the reset through at most steps
// ticks, the runner's run (TGrowthRun): the count after each tick, and with picture the picture
// after the last tick, as (curve, picture). callback and every as for TPyLattice::Step; steps at
// most what an int32 holds, as the runner's --steps.
pybind11::object RunOnce(const TCrystalSetup& setup, std::int64_t steps, bool picture,
                         const pybind11::object& callback = pybind11::none(),
                         std::int64_t every = 1);

// One axis of a sweep: the parameter it sets, by its index in the model's table, and its values
// (already in the setup's precision) with the names they were given as.
struct TSweepAxis {
    std::size_t Parameter = 0;
    std::vector<TParameterValue> Values;
    std::vector<std::string> Names;
};

// Every combination of the rows' values and the columns', each run on its own as RunOnce would
// run the setup with them: the runner's sweep (TSweep), jobs runs at a time with threads engine
// threads each, with the GIL released. Returns (curves, pictures or None, finished): the curves
// as one array shaped (rows, columns, steps), -1 after the last tick of a run that ended early;
// with picture, the pictures shaped (rows, columns, height, width); finished (rows, columns)
// tells which runs ran to their end. callback (None: none) is called as callback(ended runs, all
// runs) on this thread with the GIL each time every more runs have ended, and once all have;
// returning False stops the runs still going and returns what there is. An exception raised by
// the callback, or by Ctrl-C, propagates with developed, finished (and pictures) as its
// attributes; a failing run raises FloatingPointError after all have ended, with the same
// attributes. Threads the system would not start are a RuntimeWarning each, the runs going on
// those it did.
pybind11::tuple RunSweep(const TCrystalSetup& setup, const TSweepAxis& rows,
                         const TSweepAxis& columns, std::int64_t steps, std::optional<int> jobs,
                         std::optional<int> threads, bool picture, const pybind11::object& callback,
                         std::int64_t every);
