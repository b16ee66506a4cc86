#include "RunOutputs.h"

#include "CurveCsv.h"
#include "FieldText.h"
#include "GifMovie.h"
#include "GrowthRun.h"
#include "MeshOutput.h"
#include "MovieOutput.h"
#include "PngFile.h"
#include "RenderOutput.h"
#include "RunDescription.h"
#include "RunnerOptions.h"
#include "StateFile.h"
#include "VideoMovieOutput.h"

#include <array>

namespace {

// The count after every tick, as CSV; what a failed run keeps.
class TCurveOutput final : public TRunOutput {
public:
    TCurveOutput(const TRunnerOptions& options, TOutputFile& file)
        : TRunOutput(file), header_("step," + options.Model->CountName + "\n") {}
    void Start() override { File().Write(header_); }
    void Tick(std::int32_t tick, std::int32_t count) override {
        File().Write(csv_.Line(tick, count));
    }
    bool KeptWhenFailed() const override { return true; }

private:
    std::string header_;
    TCurveCsv csv_;
};

// Every cell's value after the last tick.
class TFieldOutput final : public TRunOutput {
public:
    using TRunOutput::TRunOutput;
    void Finish(const TGrowthRun& run) override { FieldText::Write(run.Crystal(), File()); }
};

// The picture after the last tick, in the options' colours, with the run that grew it.
class TPngOutput final : public TRunOutput {
public:
    TPngOutput(const TRunnerOptions& options, TOutputFile& file)
        : TRunOutput(file), setup_(options.Setup()), colours_(options.Colours) {
        if (options.Resume)
            resumedAt_ = static_cast<std::int64_t>(options.Resume->Tick);
    }
    bool WantsPicture() const override { return true; }
    void Finish(const TGrowthRun& run) override {
        TPngPixels pixels = TPngPixels::Of(run.Picture(), colours_);
        pixels.Description = RunDescription::Text(
            setup_, colours_, static_cast<std::int64_t>(run.Crystal().Ticks()), resumedAt_);
        WritePng(File(), pixels);
    }

private:
    TCrystalSetup setup_;
    TColourMap colours_;
    std::optional<std::int64_t> resumedAt_;
};

// A movie as an animated GIF; rendered frames in grey.
class TGifOutput final : public TMovieOutput {
public:
    TGifOutput(const TRunnerOptions& options, TOutputFile& file)
        : TMovieOutput(options, file), delay_(options.FrameDelay),
          colours_(Rendered() ? TColourMap::Grey : options.Colours) {}
    // The movie's header goes out as it is made, so not before its file is open.
    void Start() override {
        movie_ = std::make_unique<TGifMovie>(GifSink(File()), Size().Width, Size().Height, delay_,
                                             colours_);
    }

private:
    bool AddLevels(const std::uint8_t* pixels, std::ptrdiff_t stride) override {
        return movie_->AddFrame(pixels, stride);
    }
    bool End() override { return movie_->Finish(); }
    std::string MovieError() override {
        return !movie_ || movie_->Ok() ? std::string() : movie_->ErrorString();
    }

    int delay_;
    TColourMap colours_;
    std::unique_ptr<TGifMovie> movie_;
};

// The whole state after the last tick, and the curve that led to it.
class TStateOutput final : public TRunOutput {
public:
    TStateOutput(const TRunnerOptions& options, TOutputFile& file)
        : TRunOutput(file), setup_(options.Setup()) {
        // HDF5 writes the file by its name.
        file.NameTemporary();
    }
    void Tick(std::int32_t /*tick*/, std::int32_t count) override { curve_.push_back(count); }
    void Finish(const TGrowthRun& run) override {
        // The parameters in effect from the next tick on, the schedule's changes so far in them.
        StateFile::Write(run.Crystal(),
                         SetupAfter(setup_, static_cast<std::int32_t>(run.Crystal().Ticks())),
                         curve_, File());
    }

private:
    TCrystalSetup setup_;
    std::vector<std::int64_t> curve_;
};

template <class Output>
std::unique_ptr<TRunOutput> Make(const TRunnerOptions& /*options*/, TOutputFile& file) {
    return std::make_unique<Output>(file);
}

template <class Output>
std::unique_ptr<TRunOutput> MakeWithOptions(const TRunnerOptions& options, TOutputFile& file) {
    return std::make_unique<Output>(options, file);
}

constexpr std::array Kinds{
    TRunOutputKind{"curve", &TRunnerOptions::CurvePath, MakeWithOptions<TCurveOutput>},
    TRunOutputKind{"field", &TRunnerOptions::FieldPath, Make<TFieldOutput>},
    TRunOutputKind{"png", &TRunnerOptions::PngPath, MakeWithOptions<TPngOutput>},
    TRunOutputKind{"gif", &TRunnerOptions::GifPath, MakeWithOptions<TGifOutput>},
    TRunOutputKind{"state", &TRunnerOptions::StatePath, MakeWithOptions<TStateOutput>},
    TRunOutputKind{"mesh", &TRunnerOptions::MeshPath, MakeMeshOutput},
    TRunOutputKind{"movie", &TRunnerOptions::MoviePath, MakeVideoMovieOutput},
    TRunOutputKind{"render", &TRunnerOptions::RenderPath, MakeRenderOutput},
    TRunOutputKind{"svg", &TRunnerOptions::SvgPath, MakeSvgOutput},
};

} // namespace

TPictureSize MovieSize(const TCrystalSetup& setup) {
    const auto [width, height] = PictureSidesOf(setup);
    return {static_cast<int>(width), static_cast<int>(height)};
}

TGifMovie::ByteSink GifSink(TOutputFile& file) {
    return [&file](const char* bytes, std::size_t size) { return file.Write(bytes, size); };
}

std::string MovieError(const TGifMovie& movie, TOutputFile& file) {
    if (!file.Failed())
        file.Fail(movie.ErrorString());
    return file.Error();
}

std::span<const TRunOutputKind> RunOutputKinds() {
    return Kinds;
}

std::vector<std::unique_ptr<TRunOutput>> MakeRunOutputs(const TRunnerOptions& options,
                                                        TOutputSet& outputs) {
    std::vector<std::unique_ptr<TRunOutput>> made;
    std::vector<TMovieOutput*> movies;
    for (const TRunOutputKind& kind : RunOutputKinds())
        if (!(options.*kind.Path).empty()) {
            made.push_back(kind.Make(options, outputs.Add(options.*kind.Path)));
            if (auto* movie = dynamic_cast<TMovieOutput*>(made.back().get()))
                movies.push_back(movie);
        }
    // A GIF and a video of the same run take the same frames.
    TMovieOutput::ShareRenders(movies);
    return made;
}
