#pragma once

#include "MemoryBytes.h"
#include "RunnerOptions.h"

// The parts of the memory budget that count the crystal's cells and its state files.
namespace MemoryBudget {

TBytes MaxBytes(TBytes a, TBytes b);
// The crystal's cells, one byte a cell of every layer.
TBytes CellBytes(const TCrystalSetup& setup);
// The outputs that copy the crystal's cells to read them: the mesh, the render, the outline and a
// movie's views, one after another, each freeing its copy; the state, for a model that writes
// its cells only whole.
TBytes CellsCopyBytes(const TRunnerOptions& options, const TCrystalSetup& setup);

// Beside the crystal, what writing and reading a state hold: HDF5, and a write's piece where one
// row is more than it; while a --resume loads, its fields whole and its curve.
struct TStateBytes {
    TBytes Library = 0;
    TBytes Loading = 0;
    TBytes Writing = 0;
};
TStateBytes StateBytes(const TRunnerOptions& options, const TCrystalSetup& setup);

} // namespace MemoryBudget
