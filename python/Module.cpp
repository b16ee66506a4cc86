#include "LatticeBinding.h"
#include "ModelsBinding.h"
#include "RunFilesBinding.h"
#include "RunsBinding.h"

#include "ModelDescription.h"

#include <pybind11/pybind11.h>

#include <string>

namespace py = pybind11;

namespace {

// The models as the registry lists them, the default first; the rest is the same for all.
std::string ModuleDoc() {
    return R"(Snow-crystal growth on a lattice of vapour cells, exact and fast.

The same engine as the frostbloom desktop program and the frostbloom-run runner, with each of
its models, which frostbloom.models() describes:

    )" + ModelNamesText("", true) +
           R"(

A tick is exactly the runner's, on the engine's own threads, in 80-bit extended
(numpy.longdouble) or binary64 (float64) arithmetic.

    lat = frostbloom.Lattice(cols=101, rows=101, beta="0.3")
    curve = lat.step(alpha="0.002", steps=500)   # developed cells after each tick
    lat.vapour, lat.frozen, lat.picture()

    fern = frostbloom.Lattice(model="reiter", beta="0.4", gamma="0.001", radius=100)
    curve = fern.step(steps=10000)           # ice cells after each tick, up to the rim
    fern.ended, fern.values, fern.ice, fern.picture()

    frostbloom.run(beta="0.35", alpha="0.003", steps=800)
    frostbloom.sweep(["0.3", "0.35"], ["0.001", "0.002"], steps=500)
    frostbloom.sweep(["0.35", "0.4"], gammas=["0.001", "0.01"], model="reiter", radius=60)

    plate = frostbloom.Lattice(model="gg", preset="fig2br", radius=100)
    curve = plate.step(steps=100000)         # attached cells after each tick, to the end
    plate.attached, plate.boundary, plate.crystal, plate.vapour, plate.picture()
    frostbloom.sweep(rhos=["0.6", "0.64"], betas=["1.6", "2"], model="gg", preset="fig2br")

precision is "extended" (the default for frostbloom) or "double" (the default for the others):
every operation of the model in its order, rounded to that format.

Numbers are taken exactly: a str is read as the runner reads its options (optional blanks and
sign, digits with "." as decimal separator, optional exponent), straight to the precision of
the run; an int or a NumPy integer as its decimal text; a float as exactly the double it is
(0.3 as a float is not the value of "0.3"); a numpy.longdouble bit for bit in extended, and
rounded to the nearest double (ties to even) in double. A text that does not convert raises
ValueError with the runner's message, as does a number beyond the precision's range.

A tick that overflows raises FloatingPointError ("Floating point overflow" or "Invalid floating
point operation", after the tick and the first failing cell: "tick 1, row 49, column 49: ...");
its attribute developed holds the counts of the ticks completed before it.
Ctrl-C stops a long step between two ticks with KeyboardInterrupt.)";
}

} // namespace

PYBIND11_MODULE(_frostbloom, m) {
    // The package frostbloom over this module gives each callable its signature.
    py::options options;
    options.disable_function_signatures();
    m.doc() = ModuleDoc();
    m.attr("__version__") = FROSTBLOOM_VERSION;
    BindLattice(m);
    BindRuns(m);
    BindRunFiles(m);
    BindModels(m);
}
