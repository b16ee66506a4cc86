#pragma once

#include "IceRender.h"
#include "ModelDescription.h"
#include "OptionParser.h"

#include <string>
#include <vector>

// The number of cores here, as --help shows it.
std::string CoresText();
// One option per parameter name of any model's table, in the tables' order, each with its
// hand-written help where there is one, else told from its model's table.
std::vector<TOptionParser::TOption> ParameterOptionsOf();
// The help of the options whose words name the models, told from the models' descriptions.
std::string ModelHelp();
std::string PresetHelp();
std::string PrecisionHelp();
std::string StepsHelp();

// Every option of frostbloom-run.
struct TRunnerOptionSet {
    using TOption = TOptionParser::TOption;

    TOption Help{"help", 'h', "", "Show this help and exit.", ""};
    TOption Version{"version", 'v', "", "Show the version and the licence and exit.", ""};
    TOption Model{"model", 0, "NAME", ModelHelp(), DefaultModel().Name};
    TOption Preset{"preset", 0, "NAME", PresetHelp(), ""};
    TOption Precision{"precision", 0, "P", PrecisionHelp(), ""};
    // Every option that sets a parameter of some model, named as the parameter.
    std::vector<const TOption*> ParameterOptions() const {
        std::vector<const TOption*> options;
        for (const TOption& option : Parameters)
            options.push_back(&option);
        return options;
    }
    TOption Reference{"reference", 0, "",
                      "Grow with the model's plain reference step, its definition as written, "
                      "instead of its fast kernel: the same outputs byte for byte, slowly.",
                      ""};
    TOption Plan{"plan", 0, "",
                 "Print the memory the run or sweep needs (a sweep's for each run and the runs "
                 "at once), its worker threads and the memory free here on standard output, and "
                 "exit without running it; work that would not fit is refused in one line, as "
                 "the work itself would be. On a terminal the memory it needs shows on the "
                 "progress line from the start of the work.",
                 ""};
    TOption Lattice{"lattice", 0, "KIND",
                    "The lattice: square (eight neighbours) or hex (six neighbours, "
                    "odd rows half a cell to the right; an even number of rows) "
                    "(default: square).",
                    "square"};
    TOption Cols{"cols", 0, "N", "Lattice columns (default: 101).", "101"};
    TOption Rows{"rows", 0, "N", "Lattice rows (default: 101, with --lattice hex 116).", "101"};
    TOption Then{"then", 0, "STEP:NAME=VALUE",
                 "After STEP steps the parameter NAME takes VALUE for the steps that follow, as "
                 "if the run were stopped there, changed and resumed; give it as often as there "
                 "are changes (a later one of the same step wins). Sizes and the background of "
                 "the start cannot change. In a sweep every run changes alike.",
                 ""};
    TOption Steps{"steps", 0, "N", StepsHelp(), std::to_string(DefaultModel().DefaultSteps)};
    TOption Curve{"curve", 0, "FILE",
                  "Write the curve (CSV: step,developed) to FILE (default: -, "
                  "standard output). Not in a sweep.",
                  "-"};
    TOption Field{"field", 0, "FILE",
                  "Write every cell's vapour after the last step to FILE, one line "
                  "per row (default: none). Not in a sweep.",
                  ""};
    TOption Png{"png", 0, "FILE",
                "Write the lattice picture after the last step to FILE, the run that grew it "
                "in its text named frostbloom-run, which the studio opens (default: none). Not "
                "in a sweep.",
                ""};
    TOption Mesh{"mesh", 0, "FILE",
                 "Write the crystal's surface after the last step to FILE, a closed mesh of its "
                 "cells as prisms (hexagonal on a hex lattice, cubes on a square one; a flat "
                 "model's cells one layer high), in the format its extension names: .stl, .obj, "
                 ".ply or .glb (default: none). Not in a sweep.",
                 ""};
    TOption State{"state", 0, "FILE",
                  "Write the whole state after the last step to FILE, an HDF5 file (one dataset "
                  "per field, the model, its parameters, precision and tick as attributes) that "
                  "--resume goes on from (default: none). Not in a sweep.",
                  ""};
    TOption Resume{"resume", 0, "FILE",
                   "Go on from the state in FILE (written by --state) to --steps, with its "
                   "model, lattice and parameters: the same curve, field and picture as a run "
                   "that never stopped. Not in a sweep.",
                   ""};
    TOption Colours{"colours", 0, "MAP",
                    "The colours of the --png picture and the --gif movie: grey (the "
                    "grey levels), ice (the same levels through a cold palette: dark "
                    "blue vapour, pale blue to white ice), vapour (the same levels "
                    "through a ramp of hues from violet to pale yellow), rings (each "
                    "cell of the crystal by the step it joined it: the hue turns once "
                    "every 255 steps, every 16th step a darker ring) or photograph (a "
                    "relief of the crystal lit from the upper left: its crystal mass, or "
                    "the picture's levels for a model without one) (default: grey). "
                    "Not in a sweep.",
                    "grey"};
    TOption Gif{"gif", 0, "FILE",
                "Write a movie of the growth to FILE: an animated GIF of the picture "
                "after every N-th step (--every) and after the last, looping "
                "(default: none). In a sweep give --gif without FILE: one movie per "
                "run beside its picture.",
                ""};
    TOption Movie{"movie", 0, "FILE",
                  "Write a movie of the growth to FILE, as --gif takes its frames: MP4 (H.264) "
                  "when FILE ends in .mp4, WebM (VP9) when it ends in .webm (default: none). "
                  "Not in a sweep.",
                  ""};
    TOption Lossless{"lossless", 0, "",
                     "Store the --movie losslessly, in RGB: its frames decode to the very pixels "
                     "of the --gif movie. Without it the movie is 4:2:0 and its sides are even.",
                     ""};
    TOption MovieView{"movie-view", 0, "VIEW",
                      "What the --gif and --movie frames show: picture (the picture, as --png "
                      "draws it), top or oblique (the crystal ray traced as --render does, from "
                      "that camera, at each frame's step), or render (the last crystal, the "
                      "--camera going once round it in 72 frames at --fps; no --every). Renders "
                      "take --render-size, --samples and --light; a GIF holds them in grey (their "
                      "luminance), an MP4 or WebM in colour (default: picture).",
                      "picture"};
    TOption Render{"render", 0, "FILE",
                   "Write a ray-traced picture of the crystal as ice to FILE (PNG): a thin "
                   "plate as thick as its crystal mass (or its cells' values) for a flat model, "
                   "refractive index 1.31, "
                   "on a dark ground (default: none). The same bytes for any --threads. Not in "
                   "a sweep.",
                   ""};
    TOption RenderSize{"render-size", 0, "WxH",
                       "The size of --render's picture and of rendered movie frames (default: "
                       "640x480).",
                       "640x480"};
    TOption RenderSamples{"samples", 0, "N",
                          "Rays a pixel of --render and of rendered movie frames (default: 16).",
                          "16"};
    TOption Camera{"camera", 0, "VIEW",
                   "Where --render, and the camera going round the crystal of --movie-view "
                   "render, look from: " +
                       RenderCameraNames() + " (default: oblique).",
                   "oblique"};
    TOption Light{"light", 0, "LIGHT",
                  "The light of --render and of rendered movie frames: " + RenderLightNames() +
                      " (default: backlit, a soft light beyond the crystal seen only where the ice "
                      "bends it, on a dark ground).",
                  "backlit"};
    TOption Svg{"svg", 0, "FILE",
                "Write the crystal's outline to FILE (SVG): closed paths along the cells' edges, "
                "holes as paths of their own, a millimetre a cell; a crystal of layers as seen "
                "from above (default: none). Not in a sweep.",
                ""};
    TOption Every{"every", 0, "N", "A movie frame every N steps (default: 1).", "1"};
    TOption Fps{"fps", 0, "F",
                "Movie frames per second (default: 25); GIF counts the time between "
                "frames in hundredths of a second, so 100 / F is rounded.",
                "25"};
    TOption Out{"out", 0, "DIR",
                "Directory for a sweep's curves.csv, one picture per run and "
                "sheet.png; created if missing (default: none; a sweep needs it).",
                ""};
    TOption JobsOption{
        "jobs", 0, "N",
        "Runs of a sweep at the same time (default: all cores, " + CoresText() +
            " here); no more than there are runs and than memory and open files allow.",
        CoresText()};
    TOption Threads{
        "threads", 0, "N",
        "Worker threads of one run, no more at once than there are cores; the result is the "
        "same for any number (default: all "
        "cores for a single run, " +
            CoresText() +
            " here; in a sweep the cores divided among the "
            "--jobs, at least 1).",
        ""};
    TOption Shard{"shard", 0, "K/N",
                  "Run only part K of N interleaved parts of the sweep and write "
                  "its pictures and curves-K-of-N.csv (default: 1/1, the whole "
                  "sweep).",
                  "1/1"};
    TOption Sheet{"sheet", 0, "DIR",
                  "Merge the parts of a sharded sweep in DIR into curves.csv and "
                  "sheet.png, and name the runs that are missing.",
                  ""};

    // One option per parameter name of any model's table, in the tables' order, so that a
    // model's new parameter needs no change here.
    std::vector<TOption> Parameters = ParameterOptionsOf();
};

// Every option of the set, in the order --help lists them.
void AddOptions(TOptionParser& parser, const TRunnerOptionSet& set);

// What --help says before the options, and the models' table it shows after them.
extern const char* const RunnerDescription;
std::string ModelTable();
