#pragma once

#include "ColourMap.h"
#include "Crystal.h"
#include "IceRender.h"
#include "StateFile.h"
#include "SweepValue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What one call of the runner asks for, checked and converted.
struct TRunnerOptions {
    enum class TMode { Help, Version, Single, Sweep, Sheet };

    TMode Mode = TMode::Single;
    // Only the plan of a single run or a sweep is printed (--plan); nothing runs.
    bool PlanOnly = false;

    const TModelDescription* Model = &DefaultModel();
    TPrecision Precision = TPrecision::Extended;
    // The model's reference step instead of its fast kernel.
    bool Reference = false;
    // For the models in a disc, the hex lattice that their radius sizes.
    TLatticeKind Lattice = TLatticeKind::Square;
    std::int32_t Cols = 101;
    std::int32_t Rows = 101;
    // One list of values per parameter of the model, in its table's order: a single run takes
    // the first of each; a sweep lays out the two of the model's SweepAxes along the rows
    // and the columns of its sheet, and every other list holds one value.
    std::vector<std::vector<TSweepValue>> Values{{{"0.3", 0.3L}}, {{"0.002", 0.002L}}};
    std::int32_t Steps = 500;
    // Changes of parameters at ticks (--then), every run's the same.
    std::vector<TParameterChange> Schedule;
    // Worker threads of one run.
    int Threads = 1;

    // A single run; "-" is standard output, an empty path no output.
    std::string CurvePath = "-";
    std::string FieldPath;
    std::string PngPath;
    std::string MeshPath;
    // The colours of that picture: the grey levels, or read through the cold ice palette.
    TColourMap Colours = TColourMap::Grey;

    // Growth movies: a single run's GIF (empty: none), or in a sweep one beside each picture.
    std::string GifPath;
    // The state after the last tick, an HDF5 file.
    std::string StatePath;
    // The state a run goes on from (--resume), read with the command line; its cells are freed
    // once the run has loaded them.
    std::shared_ptr<StateFile::TState> Resume;
    bool SweepMovies = false;
    // A single run's MP4 or WebM movie (empty: none), by its ending, with the GIF's frames.
    std::string MoviePath;
    bool MovieLossless = false;
    // What the movies' frames show: the picture, the crystal ray traced (--render's settings)
    // from above or obliquely at each frame's tick, or the last crystal with the camera going
    // once round it.
    enum class TMovieView { Picture, Top, Oblique, Orbit };
    TMovieView MovieView = TMovieView::Picture;

    // A single run's crystal ray traced as ice, and outlined as vector paths (empty: none).
    std::string RenderPath;
    TRenderSettings Render;
    std::string SvgPath;
    std::int32_t FrameEvery = 1;
    int FrameDelay = 4; // hundredths of a second between frames

    // A sweep; ShardCount 1 is the whole sweep.
    std::string OutDir;
    int Jobs = 1;
    std::int32_t ShardIndex = 1;
    std::int32_t ShardCount = 1;

    // Merging the parts of a sharded sweep.
    std::string SheetDir;

    const std::vector<TSweepValue>& RowValues() const { return Values[Model->SweepAxes.Row]; }
    const std::vector<TSweepValue>& ColumnValues() const { return Values[Model->SweepAxes.Column]; }

    // What a single run of these options grows: the first value of each parameter.
    TCrystalSetup Setup() const {
        TCrystalSetup setup{Model, Lattice, Cols,  Rows,  Precision, Threads,
                            {},    {},      false, false, {}};
        for (const std::vector<TSweepValue>& values : Values)
            setup.Values.push_back(values.front());
        setup.Rings = Colours == TColourMap::Rings;
        setup.Reference = Reference;
        setup.Schedule = Schedule;
        return setup;
    }
};
