#pragma once

#include "ColourMap.h"
#include "Crystal.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The run that a picture shows, as one line of JSON in the picture's file: the keys of the
// studio's settings file (model, precision, parameters with their exact texts, and for a model
// sized by its lattice the lattice, cols and rows), with the picture's colours, the tick it
// shows, the preset whose values the run has, the changes of --then, the tick of the state file
// it went on from, and the version of the program that grew it. Nothing in it depends on the
// number of threads, so a picture's bytes do not either.
namespace RunDescription {

// The most bytes a description is read from: a whole one is a few hundred.
inline constexpr std::size_t MostBytes = 16 * 1024;

// What a description says.
struct TPicturedRun {
    TCrystalSetup Setup;
    TColourMap Colours = TColourMap::Grey;
    std::int32_t Tick = 0;
    // The tick of the state file the run went on from (--resume), where it did.
    std::optional<std::int64_t> ResumedAt;
    std::string Preset;
    std::string Version;
};

// The settings file's keys for the setup, as one JSON object.
std::string SetupText(const TCrystalSetup& setup);

// The description of the picture of the setup's run at tick, in those colours.
std::string Text(const TCrystalSetup& setup, TColourMap colours, std::int64_t tick,
                 std::optional<std::int64_t> resumedAt = std::nullopt);

// The name of the model's first preset whose values are the setup's texts, or "".
std::string PresetOf(const TCrystalSetup& setup);

// Reads a description as outside input: at most MostBytes, only the keys Text writes, every
// value checked as the runner checks its options (the model's own check of its parameters and
// of the schedule's changes included). Throws std::runtime_error with one clause saying what is
// wrong ("its \"cols\" is not a whole number of at least 1").
TPicturedRun Read(std::string_view text);

} // namespace RunDescription
