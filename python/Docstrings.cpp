#include "Docstrings.h"

#include "ModelArguments.h"
#include "ModelDescription.h"

#include <algorithm>
#include <string>

namespace {

// Words of text in lines of at most width characters, each after indent.
std::string Wrapped(const std::string& text, const std::string& indent, std::size_t width) {
    std::string out;
    std::string line;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t to = std::min(text.find(' ', from), text.size());
        const std::string word = text.substr(from, to - from);
        if (!line.empty() && indent.size() + line.size() + 1 + word.size() > width) {
            out += indent + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        from = to + 1;
    }
    if (!line.empty())
        out += indent + line + "\n";
    return out;
}

} // namespace

std::string ModelsText() {
    std::string text = "Models and their parameters (defaults as the runner's):\n";
    for (const TModelDescription* model : Models()) {
        std::string about = model->Name;
        for (const std::string& alias : model->Aliases)
            about += " (or " + alias + ")";
        about += ": " + model->HowItWorks;
        if (!model->Presets.empty())
            about += " preset names a parameter set: " + model->PresetNames() + ".";
        text += "\n" + Wrapped(about, "", 96) + ParameterLines(model, "    ");
    }
    return text;
}

const std::string& LatticeDoc() {
    static const std::string doc =
        std::string(R"(A lattice reset and seeded, growing by one model in one precision.

model is "frostbloom" (the default), "reiter", "gravner-griffeath" ("gg") or
"gravner-griffeath-3d" ("gg3d"); precision is
"extended" or "double" (None: the model's default, extended for frostbloom, double for the
others). Model parameters are keyword arguments named as in the models' tables below: str,
numpy.longdouble or float (a radius an int), taken exactly (see help(frostbloom)); one not
given is the model's default below, and one the model does not have raises ValueError naming
the model.

frostbloom takes beta here and its supply alpha with each step(). It grows on cols x rows cells
on a torus (cols=None: 101); lattice is "square" (None), each cell with eight neighbours, or
"hex", each with six: odd rows sit half a cell to the right, and rows must be even. rows=None is
101 on the square lattice and 116 on the hex one, as for frostbloom-run. vapour and frozen show
its cells.

reiter takes alpha, beta, gamma and radius here; its radius sizes its hex lattice, so cols, rows
and lattice with it raise ValueError. values and ice show its cells; ended tells whether it
has reached the rim.

gravner-griffeath takes all its parameters here, radius and seed as ints, and like reiter no
cols, rows or lattice. preset="fig2br" (or another name below) sets every parameter; those given
beside it override it. attached, boundary, crystal and vapour show its cells; ended tells
whether it has reached its end.

gravner-griffeath-3d grows in layers, in double only: all its parameters here (radius and height
as ints) or a preset, no cols, rows or lattice. attached, boundary, crystal and vapour are its
whole domain, unfolded from the wedge its kernel keeps, shaped (layers, rows, cols) with layers =
2 height - 1, z from -(height - 1) at layer 0; picture() is its top and side views.

save(path) writes the state file of frostbloom-run --state, Lattice.from_file(path) goes on from
one; mesh() and save_mesh(path) are the crystal's surface of --mesh.

threads is the number of parts each tick is split over (default: one per 2500 cells and 25 rows
of the lattice, whether cols and rows or the model's radius size it, at least one and at most
the cores, as frostbloom-run takes them), run on at most as many threads as there are cores; the
results do not depend on it. cols, rows and threads are ints (or NumPy integers), not bool.

)") + ModelsText() +
        R"(
Ticks run without the GIL, so other Python threads go on meanwhile. Steps of one lattice from
several threads take turns. tick, developed, ended and curve are read at once, also while
another thread steps; picture(), the fields and state() wait until the whole step ends. vapour and frozen
are views of the lattice's own memory: do not read them while another thread steps the same
lattice.)";
    return doc;
}

const std::string& StepDoc() {
    static const std::string doc =
        std::string(R"(Grows the crystal by up to n ticks.

Returns the crystal's count after each tick, an int64 array: developed (frozen) cells for
frostbloom, ice cells inside the disc for reiter, attached cells for gravner-griffeath. frostbloom takes its supply alpha here
(None: the supply of its last step, at first )") +
        DefaultModel().Parameters[*DefaultModel().LiveParameter()].Default +
        R"( or a state file's), a str, numpy.longdouble or float taken exactly, for these ticks and later steps that give none; a text
that does not convert raises ValueError before any tick runs. reiter's alpha is its diffusion
weight, gravner-griffeath's a threshold, both given to Lattice: alpha here raises ValueError.
reiter stops at the tick that reaches the rim, gravner-griffeath at the tick that attaches a
cell two thirds of the way out, so the array ends there, shorter than n; ended is then True and
a further step runs no tick and returns an empty array.

A tick that fails raises FloatingPointError with the engine's message after the tick and the
first cell whose arithmetic failed ("tick 4, row 3, column 3: Invalid floating point operation"),
after the ticks before it have completed; the exception's attribute developed holds their counts,
tick the failing tick's number and cell its cell as the field arrays index it, (row, column)
(None when the model cannot tell). frostbloom's lattice
is left as the failing tick leaves it: a growth step that fails changes no cell, a freezing pass
that fails has written the cells before the failing one in row order; reiter's and gravner-griffeath's
failing tick changes no cell. Ctrl-C raises KeyboardInterrupt between two ticks, the lattice whole at the
last completed tick. Whatever ends a step, the counts of its completed ticks are in curve.

callback (optional) is called as callback(done, n) after every every-th tick of this step and
after its last, on the calling thread with the GIL held (the lattice may be read in it); when it
returns False the step ends there and returns the counts so far; an exception it raises ends
the step and propagates.)";
    return doc;
}

const char* const FromStateDoc =
    R"(A lattice from a whole state: Lattice.from_state(model=..., <parameters>, tick=...,
curve=..., <fields>).

model, precision, lattice, threads, preset and the model's parameters as for Lattice
(frostbloom takes beta, its supply alpha with each step). The fields are NumPy arrays shaped
(rows, cols), of the lattice's dtype (numpy.longdouble in extended, float64 in double; bool for
flags), taken exactly and copied:
  frostbloom: vapour and frozen, whose shape sets cols and rows; greys (int32, optional) are
    the picture's, else those of the reset (tick=0) or of a tick;
  reiter: values, beta outside the disc; the shape that radius gives;
  gravner-griffeath: attached, boundary, crystal and vapour, the reservoir (0, 0, 0, rho)
    outside the disc; the shape that radius gives.
tick (default 0) is the ticks before the state (gravner-griffeath's noise is keyed by it);
curve (optional) the count after each of them, as many as tick, the last the cells of the state.
A missing field or an unknown argument raises TypeError naming it, a wrong dtype TypeError, a
wrong shape or an inconsistent value ValueError naming the argument. lat.state() gives these
arguments for a lattice; pickle, copy and deepcopy go this way.)";

const char* const RunDoc = R"(One run from the reset through at most steps ticks.

Returns the crystal's count after each tick, the same as frostbloom-run --curve for the same
arguments; with picture=True the pair (curve, picture), the picture as Lattice.picture gives it
after the last tick. model, precision, preset, the model's parameters, cols, rows, lattice and
threads as for Lattice; alpha is frostbloom's supply for every tick, or the other models' own
alpha. steps=None is the runner's default: 500 for frostbloom, 10000 for reiter and 100000 for
gravner-griffeath, whose runs end earlier at their own end (the curve is then shorter); at most
2147483647. It is the runner's run: the same ticks, the same failures. Errors as for
Lattice.step.)";

const char* const SweepDoc =
    R"(Every combination of two parameters' values, each run on its own.

frostbloom sweeps betas by alphas; reiter sweeps betas by gammas (given as gammas=), its alpha
(diffusion weight) and radius one value each for every run; alphas with reiter, or alpha or
gammas with frostbloom, raise ValueError. gravner-griffeath sweeps rhos by betas, as the
runner lays them out: sweep(rhos=[...], betas=[...], model="gg"), the result shaped
(len(rhos), len(betas), ticks) with curves[i, j] exactly run(rho=rhos[i], beta=betas[j], ...);
its other parameters (and preset) take one value each, and alphas or gammas with it raise
ValueError; so do the swept parameters given as one value (beta= instead of betas=). Values are numbers as for Lattice (str,
numpy.longdouble or float, taken exactly). The curves come as one int64 array shaped
(len(betas), len(alphas or gammas), ticks): curves[i, j] is exactly run(beta=betas[i],
alpha=alphas[j], ...) (or gamma=gammas[j]), followed by -1 for every tick the run did not
reach: a reiter or gravner-griffeath run that reaches its end before steps ticks ends there, so
its length is (curves[i, j] >= 0).sum(). ticks is the longest run's length, steps where a run
went all the way: the curves grow with the runs, so steps may be far more than they reach (a
bound for runs that end by themselves, or are stopped). steps=None is 500 for frostbloom, 10000 for reiter and
100000 for gravner-griffeath. With
picture=True the result is the pair (curves, pictures), pictures shaped (len(betas),
len(alphas or gammas), height, width), each after its run's last tick.

The runs go jobs at a time (default: as many as there are cores; at most 8192), each on
threads engine threads (default: as for one run alone, within the cores divided among the
jobs), all with the GIL released: the runner's sweep, on the runner's runs. Where the system
starts fewer threads than asked for, the runs go on those, with the same curves, and a
RuntimeWarning tells why. steps is at most 2147483647. cols, rows, lattice and precision as for
Lattice.

If any run fails, the others still finish, and FloatingPointError names the first failing run
in that order ("beta=... alpha=...: message"); its attribute developed holds all the curves,
with -1 after a failed run's last completed tick (and pictures, with picture=True, the
pictures as the runs ended). Ctrl-C raises KeyboardInterrupt once the running ticks end.)";

const char* const PictureDoc =
    R"(The lattice picture: a new uint8 array, the same pixels as frostbloom-run --png writes.

On the square lattice each cell is a 4 x 4 block, shape (4 * rows, 4 * cols); on the hex lattice
(the disc models' too) an 8 x 7 block, odd rows 4 pixels to the right, shape
(7 * rows, 8 * cols + 4).
frostbloom: a cell shows the low 8 bits of its grey: after the reset black with the white seed,
after a tick 255 - round(25 x vapour) for a frozen cell and round(125 x vapour) for another,
halves to even, not clamped. reiter: outside the disc black, vapour 32 + round(min(s, 1) x 128),
ice 200 + round(min(max(s - 1, 0), 1) x 55). gravner-griffeath: outside the disc black, attached
cells 128 + round(min(c, 2) / 2 x 127), the others 16 + round(min(d / rho, 1) x 96) (d where rho
is 0).)";
