#include "LatticeFiles.h"

#include "CrystalMesh.h"
#include "LatticeSelf.h"
#include "LatticeState.h"
#include "MeshFile.h"
#include "ModelArguments.h"
#include "NumberArgument.h"
#include "OutputFile.h"
#include "StateFile.h"

#include <pybind11/numpy.h>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

// The file at path written whole through the checked writer, or OSError with its reason; a file
// that was there stays as it was when anything fails.
void WriteWhole(const std::string& path, const std::function<bool(TOutputFile&)>& write,
                TOutputFile::TTemporary temporary = TOutputFile::TTemporary::UnnamedIfPossible) {
    TOutputFile file(path, temporary);
    bool written = false;
    {
        const py::gil_scoped_release release;
        written = file.Open() && write(file) && file.Commit();
    }
    if (!written) {
        PyErr_SetString(PyExc_OSError, file.Error().c_str());
        throw py::error_already_set();
    }
}

std::unique_ptr<TPyLattice> LatticeFromFile(const std::string& path, const py::object& threads) {
    StateFile::TState state;
    try {
        const py::gil_scoped_release release;
        state = StateFile::Read(path);
    } catch (const std::runtime_error& error) {
        throw py::value_error(error.what());
    }
    TCrystalSetup& setup = state.Setup;
    const TModelDescription* model = setup.Model;
    // The threads as a lattice of the same size would take them.
    setup.Threads = ThreadsArgument(setup, threads);
    // The values as a lattice holds them: each text read straight to the precision.
    for (std::size_t i = 0; i < setup.Values.size(); ++i)
        if (!model->Parameters[i].Whole)
            setup.Values[i].Value =
                ValueInPrecision(setup.Values[i], setup.Precision, model->Parameters[i].Name);
    TPyLattice::CheckSetup(setup);
    std::unique_ptr<TPyLattice> lattice;
    std::string refused;
    {
        const py::gil_scoped_release release;
        try {
            lattice = std::make_unique<TPyLattice>(setup, state.Cells(), std::move(state.Curve));
        } catch (const std::invalid_argument& error) {
            refused = error.what();
        }
    }
    if (!refused.empty())
        throw py::value_error("'" + path + "' holds a state its model refuses: " + refused);
    CheckCurveEnd(*lattice);
    return lattice;
}

// A parameter's text as a state file keeps it: the text it was given as, or for a number given
// as such digits enough to read back to the same value in the precision.
std::string ExactText(const TParameterValue& value, TPrecision precision) {
    if (!value.Text.empty())
        return value.Text;
    std::array<char, 64> text{};
    if (precision == TPrecision::Double)
        std::snprintf(text.data(), text.size(), "%.17g", static_cast<double>(value.Value));
    else
        std::snprintf(text.data(), text.size(), "%.21Lg", value.Value);
    return text.data();
}

// The state file of the lattice's last completed tick into file, as the runner's --state writes
// it.
bool WriteState(TPyLattice& lattice, TOutputFile& file) {
    return lattice.Locked([&file](const TCrystal& crystal,
                                  const std::vector<TParameterValue>& values,
                                  const std::vector<std::int64_t>& curve) {
        TCrystalSetup setup;
        setup.Model = crystal.Model();
        setup.Lattice = crystal.Lattice();
        setup.Cols = crystal.Cols();
        setup.Rows = crystal.Rows();
        setup.Precision = crystal.Precision();
        for (const TParameterValue& value : values)
            setup.Values.push_back({ExactText(value, crystal.Precision()), value.Value});
        return StateFile::Write(crystal, setup, curve, file);
    });
}

// The crystal's surface after the last completed tick, as the runner's --mesh makes it.
TCrystalMesh Mesh(TPyLattice& lattice) {
    return lattice.Locked([](const TCrystal& crystal, const auto& /*values*/,
                             const auto& /*curve*/) { return CrystalMesh(crystal); });
}

py::tuple MeshArrays(const TCrystalMesh& mesh) {
    py::array_t<double> vertices({static_cast<py::ssize_t>(mesh.Vertices.size()), py::ssize_t{3}});
    py::array_t<std::uint32_t> faces(
        {static_cast<py::ssize_t>(mesh.Triangles.size()), py::ssize_t{3}});
    std::copy(mesh.Vertices.begin(), mesh.Vertices.end(),
              reinterpret_cast<std::array<double, 3>*>(vertices.mutable_data()));
    std::copy(mesh.Triangles.begin(), mesh.Triangles.end(),
              reinterpret_cast<std::array<std::uint32_t, 3>*>(faces.mutable_data()));
    return py::make_tuple(vertices, faces);
}

} // namespace

void BindLatticeFiles(py::class_<TPyLattice>& lattice) {
    lattice
        .def(
            "save",
            [](const TLatticeSelf& self, const std::string& path) {
                // HDF5 writes the file by its name.
                WriteWhole(
                    path, [&self](TOutputFile& file) { return WriteState(*self, file); },
                    TOutputFile::TTemporary::Named);
            },
            "path"_a,
            R"(Writes the lattice's whole state after its last completed tick to path, an HDF5 file
exactly as frostbloom-run --state writes it (h5py reads it): a dataset per field with its shape,
the curve so far, and the model, precision, lattice, tick and each parameter's text as
attributes (frostbloom's alpha: the supply of its last step). The file is put in place only once
every byte is written; a failure raises OSError naming the path and the reason, and leaves a
file that was there as it was.)")
        // Lattice(_state_file=path): the package's Lattice.from_file, which makes its own class.
        // First in the chain, so that the other constructor, which takes any keyword, sees only
        // the calls without it.
        .def(py::init([](const std::string& path, const py::object& threads) {
                 return LatticeFromFile(path, threads);
             }),
             py::kw_only(), "_state_file"_a, "threads"_a = py::none(), py::prepend())
        .def(
            "mesh",
            [](const TLatticeSelf& self) {
                TCrystalMesh mesh;
                {
                    const py::gil_scoped_release release;
                    mesh = Mesh(*self);
                }
                return MeshArrays(mesh);
            },
            R"(The crystal's surface after the last completed tick, as frostbloom-run --mesh makes it:
(vertices, faces), vertices float64 shaped (n, 3) and faces uint32 shaped (m, 3), three indices
into vertices per triangle, wound counter-clockwise seen from outside. A cell is a hexagonal
prism (a cube on the square lattice), a flat model's cells one layer high; faces between two
cells of the crystal are left out. Neighbours' centres lie 1 apart, layers 1 apart; x along a
row, y up the picture, z along the layers, centred on the crystal's bounds.)")
        .def(
            "save_mesh",
            [](const TLatticeSelf& self, const std::string& path) {
                const std::optional<TMeshFormat> format = MeshFormatOf(path);
                if (!format)
                    throw py::value_error("path: '" + path + "' ends in none of " +
                                          MeshExtensions());
                TCrystalMesh mesh;
                {
                    const py::gil_scoped_release release;
                    mesh = Mesh(*self);
                }
                WriteWhole(path, [&mesh, &format](TOutputFile& file) {
                    return WriteMesh(file, mesh, *format);
                });
            },
            "path"_a,
            R"(Writes mesh() to path, in the format of its extension (.stl, .obj, .ply or .glb, as
frostbloom-run --mesh), the same bytes as the runner's for the same crystal. A failure raises
OSError naming the path and the reason, and leaves a file that was there as it was.)");
}
