#include "MovieOutput.h"

#include "EngineThreads.h"
#include "GrowthRun.h"
#include "RenderOutput.h"
#include "RunFiles.h"

#include <algorithm>
#include <chrono>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

TRenderCamera CameraOf(const TRunnerOptions& options) {
    switch (options.MovieView) {
    case TRunnerOptions::TMovieView::Top:
        return TRenderCamera::Top;
    case TRunnerOptions::TMovieView::Oblique:
        return TRenderCamera::Oblique;
    default:
        return options.Render.Camera;
    }
}

} // namespace

// What the movies that share their renders hold together: each render is made once, for the
// tick (or turn) of the last one.
struct TMovieOutput::TRenders {
    std::vector<TMovieOutput*> Movies;
    std::int64_t FrameTick = -1;
    bool OrbitDone = false;
    bool ThreadsSet = false;
    // Said, or not worth saying: the movie's renders are quick.
    bool Estimated = false;
};

TMovieOutput::TMovieOutput(const TRunnerOptions& options, TOutputFile& file)
    : TRunOutput(file), view_(options.MovieView), render_(options.Render),
      every_(options.FrameEvery), steps_(options.Steps), size_(MovieSize(options.Setup())),
      renders_(std::make_shared<TRenders>()) {
    render_.Camera = CameraOf(options);
    if (Rendered())
        size_ = {render_.Width, render_.Height};
    renders_->Movies.push_back(this);
}

void TMovieOutput::ShareRenders(const std::vector<TMovieOutput*>& movies) {
    if (movies.empty())
        return;
    const auto shared = std::make_shared<TRenders>();
    shared->Movies = movies;
    for (TMovieOutput* movie : movies)
        movie->renders_ = shared;
}

std::int32_t TMovieOutput::FrameEvery() const {
    return view_ == TRunnerOptions::TMovieView::Orbit ? 0 : every_;
}

bool TMovieOutput::Frame(const TGreyPicture& picture, const TCrystal& crystal) {
    if (!Rendered())
        return AddLevels(picture.Pixels.data(), picture.Stride());
    // The first movie told of this tick renders it for all.
    if (renders_->FrameTick != crystal.Ticks()) {
        renders_->FrameTick = crystal.Ticks();
        RenderForAll(crystal, 0);
    }
    return written_;
}

void TMovieOutput::Finish(const TGrowthRun& run) {
    if (view_ == TRunnerOptions::TMovieView::Orbit && !renders_->OrbitDone) {
        renders_->OrbitDone = true;
        for (int i = 0; i < OrbitFrames && !stopped_; ++i) {
            RenderForAll(run.Crystal(),
                         2 * std::numbers::pi_v<float> * static_cast<float>(i) / OrbitFrames);
            if (std::ranges::none_of(renders_->Movies,
                                     [](const TMovieOutput* movie) { return movie->written_; }))
                break;
        }
    }
    // Stopped: the run's files are dropped together.
    if (!stopped_ && written_ && !End())
        OwnError();
}

std::string TMovieOutput::OwnError() {
    if (File().Failed())
        return File().Error();
    const std::string error = MovieError();
    if (error.empty())
        return {};
    File().Fail(error);
    return File().Error();
}

bool TMovieOutput::AddRgb(const std::uint8_t* rgb, std::ptrdiff_t stride) {
    std::vector<std::uint8_t> levels(static_cast<std::size_t>(size_.Width) *
                                     static_cast<std::size_t>(size_.Height));
    for (int y = 0; y < size_.Height; ++y)
        for (int x = 0; x < size_.Width; ++x) {
            const std::uint8_t* pixel = rgb + y * stride + std::ptrdiff_t{3} * x;
            // Rec. 601 luma, in 8-bit fixed point.
            levels[static_cast<std::size_t>(y) * size_.Width + x] = static_cast<std::uint8_t>(
                (77 * pixel[0] + 150 * pixel[1] + 29 * pixel[2] + 128) >> 8);
        }
    return AddLevels(levels.data(), size_.Width);
}

std::int64_t TMovieOutput::FrameCount() const {
    return view_ == TRunnerOptions::TMovieView::Orbit
               ? OrbitFrames
               : steps_ / every_ + (steps_ % every_ != 0 ? 1 : 0);
}

void TMovieOutput::RenderForAll(const TCrystal& crystal, float turn) {
    TRenders& renders = *renders_;
    if (!renders.ThreadsSet) {
        // As many of the render's threads as start; the pixels are the same on any number.
        EngineThreads::Limit(render_.Threads - 1);
        render_.Threads = std::clamp(EngineThreads::Allowed(), 1, render_.Threads);
        if (const TRunContext* context = Context())
            render_.StopRequested = context->StopRequested;
        renders.ThreadsSet = true;
    }
    const auto fail = [&](const std::string& error) {
        for (TMovieOutput* movie : renders.Movies)
            if (movie->written_) {
                movie->File().Fail(error);
                movie->written_ = false;
            }
    };
    TRenderSettings settings = render_;
    settings.Turn = turn;
    const TIceBody body = TIceBody::Of(crystal);
    if (view_ != TRunnerOptions::TMovieView::Orbit)
        settings.Framing = LatticeFraming(body, crystal.Layers());
    // The whole movie's estimate: from the first frame's, early in it when that one is long.
    const std::int64_t frames = FrameCount();
    const TRunContext* context = Context();
    const auto estimate = [&](double seconds) {
        renders.Estimated = true;
        context->Say("the movie's " + std::to_string(frames) + " renders of " +
                     std::to_string(settings.Width) + "x" + std::to_string(settings.Height) +
                     " pixels at " + std::to_string(settings.Samples) + " rays each take about " +
                     RenderDurationText(seconds * static_cast<double>(frames)) + " on " +
                     std::to_string(settings.Threads) +
                     " threads; Ctrl-C stops it and writes nothing");
    };
    const bool first =
        !renders.Estimated && context && settings.PixelSamples() * frames > LongRenderSamples;
    if (first)
        settings.OnEstimate = estimate;
    const auto started = std::chrono::steady_clock::now();
    std::optional<std::vector<std::uint8_t>> rgb;
    try {
        rgb = RenderIce(body, settings);
    } catch (const std::bad_alloc&) {
        fail("Out of memory");
        return;
    } catch (const std::runtime_error& error) {
        fail(error.what());
        return;
    }
    if (!rgb) {
        for (TMovieOutput* movie : renders.Movies)
            movie->stopped_ = true;
        return;
    }
    if (first && !renders.Estimated)
        estimate(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    renders.Estimated = true;
    for (TMovieOutput* movie : renders.Movies)
        if (movie->written_)
            movie->written_ = movie->AddRgb(rgb->data(), std::ptrdiff_t{settings.Width} * 3);
}
