#include "MemoryBudgetState.h"

#include "Hdf5Image.h"
#include "StateFile.h"

#include <algorithm>

TBytes MemoryBudget::MaxBytes(TBytes a, TBytes b) {
    if (!a || !b)
        return std::nullopt;
    return std::max(*a, *b);
}

TBytes MemoryBudget::CellBytes(const TCrystalSetup& setup) {
    if (setup.Model->LatticeSize == nullptr)
        return 0;
    const auto [cols, rows] = setup.Model->LatticeSize(setup);
    const std::int32_t layers = setup.Model->Layers != nullptr ? setup.Model->Layers(setup) : 1;
    return MultiplyBytes(MultiplyBytes(TBytes(static_cast<std::uint64_t>(std::max(cols, 0))),
                                       TBytes(static_cast<std::uint64_t>(std::max(rows, 0)))),
                         TBytes(static_cast<std::uint64_t>(std::max(layers, 0))));
}

TBytes MemoryBudget::CellsCopyBytes(const TRunnerOptions& options, const TCrystalSetup& setup) {
    const bool reads =
        !options.MeshPath.empty() || !options.RenderPath.empty() || !options.SvgPath.empty() ||
        (!options.MoviePath.empty() && options.MovieView != TRunnerOptions::TMovieView::Picture) ||
        (!options.StatePath.empty() && !setup.Model->CellRows);
    return reads ? CellBytes(setup) : TBytes(0);
}

namespace {

// HDF5 with the libraries it loads and its caches, once a state is written or read, with the
// piece of rows a write fills: measured at 10 to 11 MiB beyond the same run without a state, from
// the 3D model at radius 30 to a 2001 x 2001 lattice.
constexpr std::uint64_t StateLibraryBytes = std::uint64_t{12} << 20;

// What a state's file holds a cell: a real for each field, a byte for the cells, frostbloom's
// greys.
TBytes StateCellBytes(const TCrystalSetup& setup) {
    const TModelDescription& model = *setup.Model;
    const std::uint64_t real =
        setup.Precision == TPrecision::Double ? sizeof(double) : sizeof(long double);
    std::uint64_t each = 0;
    for (const std::string& name : model.Fields)
        each += name == model.Views.Cells ? 1 : real;
    if (std::ranges::find(model.OptionalFields, "greys") != model.OptionalFields.end())
        each += sizeof(std::int32_t);
    return MultiplyBytes(MemoryBudget::CellBytes(setup), TBytes(each));
}

} // namespace

MemoryBudget::TStateBytes MemoryBudget::StateBytes(const TRunnerOptions& options,
                                                   const TCrystalSetup& setup) {
    TStateBytes bytes;
    if (options.StatePath.empty() && !options.Resume)
        return bytes;
    bytes.Library = TBytes(StateLibraryBytes);
    if (options.Resume)
        bytes.Loading =
            AddBytes(StateCellBytes(setup),
                     MultiplyBytes(TBytes(options.Resume->Tick), TBytes(sizeof(std::int64_t))));
    if (!options.StatePath.empty() && setup.Model->LatticeSize != nullptr) {
        const std::uint64_t row =
            static_cast<std::uint64_t>(std::max(setup.Model->LatticeSize(setup).first, 0)) *
            sizeof(long double);
        bytes.Writing = TBytes(row > Hdf5PieceBytes ? row - Hdf5PieceBytes : 0);
    }
    return bytes;
}
