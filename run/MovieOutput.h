#pragma once

#include "IceRender.h"
#include "RunOutputs.h"
#include "RunnerOptions.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TCrystal;

// A movie of a run, whatever it is stored as: its frames are the run's pictures, or the crystal
// ray traced at each frame's tick, or the last crystal seen from a camera going once round it.
// A rendered frame is colour; a format that holds only levels takes its luminance. A growth
// movie frames the whole lattice in every render, so that the crystal is seen to grow. The
// movies of one run that render share their renders (ShareRenders): each frame is rendered once
// and given to all of them.
class TMovieOutput : public TRunOutput {
public:
    // The frames of a movie round the last crystal.
    static constexpr int OrbitFrames = 72;

    TMovieOutput(const TRunnerOptions& options, TOutputFile& file);

    std::int32_t FrameEvery() const final;
    bool Frame(const TGreyPicture& picture, const TCrystal& crystal) final;
    void Finish(const TGrowthRun& run) final;
    std::string OwnError() final;

    // Makes these movies, all of one run's options, take each rendered frame from one render.
    static void ShareRenders(const std::vector<TMovieOutput*>& movies);

protected:
    // The frames' sides: the picture's, or the renders'.
    TPictureSize Size() const { return size_; }
    // Frames in colour (renders) rather than the picture's levels.
    bool Rendered() const { return view_ != TRunnerOptions::TMovieView::Picture; }

    virtual bool AddLevels(const std::uint8_t* pixels, std::ptrdiff_t stride) = 0;
    // By default the luminance of each pixel, as levels.
    virtual bool AddRgb(const std::uint8_t* rgb, std::ptrdiff_t stride);
    // Ends the file; false when the movie could not be written.
    virtual bool End() = 0;
    // The movie's own reason for failing; empty while it wrote all it was given.
    virtual std::string MovieError() = 0;

private:
    struct TRenders;

    // Renders the frame of the crystal at its tick, turned by turn, and gives it to every movie
    // that shares the renders; each notes whether it wrote it, and all are stopped together.
    void RenderForAll(const TCrystal& crystal, float turn);
    // The frames of the whole movie, for its estimate.
    std::int64_t FrameCount() const;

    TRunnerOptions::TMovieView view_;
    TRenderSettings render_;
    std::int32_t every_;
    std::int32_t steps_;
    TPictureSize size_;
    std::shared_ptr<TRenders> renders_;
    bool stopped_ = false;
    // False once a frame could not be made or written.
    bool written_ = true;
};
