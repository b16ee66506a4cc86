#pragma once

#include "Crystal.h"
#include "OutputFile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A crystal's whole state as an HDF5 file: one dataset per field of its model (rows x cols, the
// reals of the run's precision, the crystal's cells as bytes), its picture's greys where the model
// has them, the curve of every tick so far, and as attributes the format and its version, the
// model, the lattice, the precision, the tick and every parameter's exact text. h5py reads it.
namespace StateFile {

// The version this program writes; a file of a later one is refused.
inline constexpr int Version = 1;

// Writes the state into file, which is opened if it is not (best with its temporary file named,
// TOutputFile::NameTemporary, so that HDF5 writes it in place), as its whole content. The fields go
// out a few rows at a time, straight from the crystal, so that the write holds no copy of them
// beside the crystal's own (StateFile's buffer in MemoryBudget counts what it does hold). An
// output that cannot seek (standard output, a pipe) takes the file from a temporary one.
// False when anything fails, the reason kept in file.
bool Write(const TCrystal& crystal, const TCrystalSetup& setup,
           const std::vector<std::int64_t>& curve, TOutputFile& file);

// A state read back: the setup it grows on (threads 1), the cells to load and the curve so far.
struct TState {
    TCrystalSetup Setup;
    std::uint64_t Tick = 0;
    std::vector<std::int64_t> Curve;
    std::vector<std::uint8_t> Values;      // reals of the precision, as bytes
    std::vector<std::uint8_t> Crystal;     // 0 or 1
    std::vector<std::uint8_t> Boundary;    // reals
    std::vector<std::uint8_t> CrystalMass; // reals
    std::vector<std::int32_t> Greys;

    // What TCrystal::Load takes; valid while this state lives and keeps its cells.
    TCrystalState Cells() const;
    // Frees the cells once loaded, keeping the setup, the tick and the curve.
    void DropCells();
    // Reads the cells of a state read by ReadSetup (once; nothing for one read whole); throws
    // std::runtime_error with one line naming the file when they cannot be read.
    void ReadCells();

private:
    friend TState ReadSetup(const std::string& path);
    std::function<void(TState&)> readCells_;
};

// Reads the state at path, each field straight into its array here; throws std::runtime_error with
// one line naming what is wrong (not a state file, a later version, a model or field that does not
// fit).
TState Read(const std::string& path);
// The same without the cells, which ReadCells reads from the file kept open: everything is checked
// first, so that a run can plan its memory with the state's setup before it holds its fields.
TState ReadSetup(const std::string& path);

} // namespace StateFile
