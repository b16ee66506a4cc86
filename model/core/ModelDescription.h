#pragma once

#include "LatticeGeometry.h"
#include "Precision.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TCrystal;
struct TCrystalSetup;

// One parameter of a model, with the name its literature uses.
struct TModelParameter {
    const char* Name;
    const char* Meaning;
    const char* Default;
    bool Whole = false; // a whole number (a count of cells, a seed), not a real
    // May change between the ticks of a run (frostbloom's supply); every other parameter takes
    // effect when the crystal is made.
    bool Live = false;
    // The range where the model's interesting crystals lie, for sliders and sweeps; what the
    // model accepts is its Check's to say.
    double UsefulLow = 0;
    double UsefulHigh = 1;
    // Kept for the whole run (a size, the start's background): a schedule cannot change it.
    bool Fixed = false;
    // The least and most a whole number may be, where it sizes the lattice (a radius): a front
    // end refuses one outside before it sizes anything from it. The model's Check says the same.
    std::int32_t Least = std::numeric_limits<std::int32_t>::min();
    std::int32_t Most = std::numeric_limits<std::int32_t>::max();
};

// A named parameter set: the parameters it names take its values, the others their defaults.
struct TModelPreset {
    std::string Name;     // as --preset takes it
    std::string Title;    // a human name: "Sectored plate"
    std::string Sentence; // what grows
    std::string Source;   // where the values come from
    std::vector<std::pair<std::string, std::string>> Values;
};

// The two parameters that a sweep of the model lays out as the rows and the columns of its sheet
// (indices into the parameters).
struct TSweepAxes {
    std::size_t Row = 0;
    std::size_t Column = 1;
};

// How a model's lattice is sized: by the columns, rows and lattice a run chooses, or by a radius
// parameter, a disc on the six-neighbour lattice with its reservoir around it.
enum class TModelSizing { Lattice, Radius };

// Everything a front end knows of a model: the runner's options and --help, sweeps and their
// files, the studio's rows and presets, the module's keywords and docstrings all come from here.
struct TModelDescription {
    std::string Name;
    std::vector<std::string> Aliases;
    std::string Title;      // for people: "Gravner-Griffeath"
    std::string Summary;    // one sentence
    std::string HowItWorks; // a paragraph on the rule
    std::vector<TModelParameter> Parameters;
    std::vector<TModelPreset> Presets;
    TSweepAxes SweepAxes;
    TModelSizing Sizing = TModelSizing::Lattice;
    TPrecision DefaultPrecision = TPrecision::Double;
    // The runner's ticks when none are asked for.
    std::int64_t DefaultSteps = 500;
    // A run may end before its steps by the model's own rule (ice near the rim).
    bool EndsByItself = false;
    // Why such a run ended, as a clause: "the ice reached the rim of its disc".
    std::string EndReason;
    // What the levels of its picture stand for, each band of levels with its meaning and units,
    // for a colour map's legend: {32, 160, "vapour s from 0 to 1: 32 + 128 s"}.
    struct TPictureBand {
        int Low = 0;
        int High = 255;
        std::string Meaning;
    };
    std::vector<TPictureBand> PictureBands;
    // A small run that shows a preset at a glance (a gallery's thumbnail): its side in cells (the
    // radius for Radius sizing, columns and rows for Lattice) and its ticks at most.
    struct TThumbnail {
        std::int32_t Side = 61;
        std::int32_t Steps = 500;
    } Thumbnail;
    // A sweep writes table.csv, each run's parameters and the ticks it took (Reiter's tables).
    bool StepTable = false;
    // What a curve counts after each tick: its column's name.
    std::string CountName = "developed";
    // 2 for a lattice of cells, 3 for layers of them (the plane Cols x Rows, times Layers).
    int Dimensions = 2;
    // Its pictures can show growth rings.
    bool Rings = true;
    // Its crystals write their cells a few rows at a time (TCrystal::WriteCellRows), so that a
    // state needs no copy of them all.
    bool CellRows = false;
    // The fields of its state, in the order they are checked, and those a state may leave out
    // (frostbloom's greys, which follow from the others).
    std::vector<std::string> Fields;
    std::vector<std::string> OptionalFields;
    // What the model calls its views of a crystal: each cell's value, its cells in the crystal,
    // and the boundary and crystal masses (empty where it has none).
    struct TViewNames {
        std::string Values;
        std::string Cells;
        std::string Boundary;
        std::string CrystalMass;
    } Views;

    // The crystal of a setup of this model, reset: its fast kernel, or the plain reference step
    // (slow, the model's definition), which gives the same bytes.
    std::unique_ptr<TCrystal> (*Make)(const TCrystalSetup& setup) = nullptr;
    std::unique_ptr<TCrystal> (*MakeReference)(const TCrystalSetup& setup) = nullptr;
    // Throws std::invalid_argument naming a parameter and its value that the model refuses.
    void (*Check)(const TCrystalSetup& setup) = nullptr;
    // Every byte the crystal holds once built, or nothing when the count does not fit.
    std::optional<std::uint64_t> (*MemoryNeed)(const TCrystalSetup& setup) = nullptr;
    // Columns and rows of the lattice the setup grows on (the setup's own for Lattice sizing).
    std::pair<std::int32_t, std::int32_t> (*LatticeSize)(const TCrystalSetup& setup) = nullptr;
    // Layers of cells of a model of more than 2 dimensions (nullptr: 1).
    std::int32_t (*Layers)(const TCrystalSetup& setup) = nullptr;
    // The sides of its picture, where they are not its lattice's blocks (PictureSidesOf).
    std::pair<std::int64_t, std::int64_t> (*PictureSides)(const TCrystalSetup& setup) = nullptr;

    bool Named(std::string_view name) const;
    std::optional<std::size_t> ParameterIndex(std::string_view name) const;
    // The parameter that may change between ticks, or nothing.
    std::optional<std::size_t> LiveParameter() const;
    const TModelPreset* Preset(std::string_view name) const;
    // One text per parameter in the table's order: the preset's values, the defaults for the
    // rest; nothing for a name the model has no preset of.
    std::optional<std::vector<std::string>> PresetValues(std::string_view name) const;
    // The presets' names, comma-separated (empty for a model without any).
    std::string PresetNames() const;
    // The lattice the model grows on, whatever the setup asks (Radius sizing), or nothing when
    // the setup chooses.
    std::optional<TLatticeKind> FixedLattice() const {
        return Sizing == TModelSizing::Radius ? std::optional(TLatticeKind::Hex) : std::nullopt;
    }
};

// Every model, in the order --help and the README list them; the first is the default.
std::span<const TModelDescription* const> Models();
const TModelDescription& DefaultModel();
// The model of that name or alias, or nullptr.
const TModelDescription* FindModel(std::string_view name);
// The models' names for messages, "a, b and c", each in quote, with its aliases in brackets.
std::string ModelNamesText(std::string_view quote = "", bool aliases = false,
                           std::string_view conjunction = "and");

// Each parameter name of any model once, in the order of the models' tables, with the first model
// whose table has it: what a front end that takes every model's parameters offers.
struct TModelParameterOf {
    const TModelDescription* Model;
    const TModelParameter* Parameter;
};
std::vector<TModelParameterOf> EveryParameterName();
