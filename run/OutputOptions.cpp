#include "OutputOptions.h"

#include "FloatErrors.h"
#include "GifMovie.h"
#include "IceRender.h"
#include "MeshFile.h"
#include "OptionReading.h"
#include "OutputIdentity.h"
#include "PngFile.h"
#include "Quoted.h"
#include "ResolvedPath.h"
#include "VideoMovie.h"
#include "Workers.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

using namespace OptionReading;

namespace {

bool SameFile(const std::string& a, const std::string& b) {
    return ResolvedPath(a) == ResolvedPath(b);
}

// The runner's options are long, but for -h and -v.
bool IsOptionWord(const std::string& word) {
    return word.rfind("--", 0) == 0 || word == "-h" || word == "-v";
}

} // namespace

namespace OutputOptions {

// A picture larger than the PNG encoder writes is refused before the run, not after it.
void CheckPictureSize(const TRunnerOptionSet& set, const TRunnerOptions& options) {
    if (options.Mode != TRunnerOptions::TMode::Sweep && options.PngPath.empty())
        return;
    const auto [width, height] = PictureSidesOf(options.Setup());
    const struct {
        const TOption* Option;
        std::int32_t Cells;
        std::int64_t Pixels;
    } sides[] = {{&set.Cols, options.Cols, width}, {&set.Rows, options.Rows, height}};
    for (const auto& [option, cells, pixels] : sides) {
        if (pixels > MostPngSide)
            Refuse(*option, "'" + std::to_string(cells) + "' makes a picture of " +
                                std::to_string(pixels) + " pixels a side, more than the " +
                                std::to_string(MostPngSide) + " a PNG file is written with");
    }
}

// Two outputs on one file would leave only the one committed last.
void CheckSingleOutputs(const TRunnerOptionSet& set, const TRunnerOptions& options) {
    const std::pair<const TOption*, std::string> outputs[] = {
        {&set.Curve, options.CurvePath}, {&set.Field, options.FieldPath},
        {&set.Png, options.PngPath},     {&set.Mesh, options.MeshPath},
        {&set.Gif, options.GifPath},     {&set.Movie, options.MoviePath},
        {&set.State, options.StatePath}, {&set.Render, options.RenderPath},
        {&set.Svg, options.SvgPath}};
    for (std::size_t i = 0; i < std::size(outputs); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            const std::string& a = outputs[j].second;
            const std::string& b = outputs[i].second;
            if (a.empty() || b.empty())
                continue;
            const bool standardOutput = a == "-" || b == "-";
            const bool same =
                (standardOutput ? a == b : SameFile(a, b)) || OutputIdentity::Same(a, b);
            if (same)
                Refuse(*outputs[i].first, Quoted(b) + " is already the file of --" +
                                              outputs[j].first->Name +
                                              (standardOutput ? " (standard output)" : ""));
        }
}

// A sweep's "--gif" comes without a file, before another option or at the end, where the parser
// would take the next option for its value or miss one: it is spelled "--gif=" for the parser.
// Every other option but help and version takes a value, which is stepped over.
std::vector<std::string> SpellMovieOption(std::vector<std::string> arguments) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--")
            break;
        if (argument == "--gif") {
            // Only a word that is an option of the runner ends --gif without a file; any other
            // is the file, "-movie.gif" as much as "movie.gif".
            const bool alone = i + 1 == arguments.size() || IsOptionWord(arguments[i + 1]);
            if (alone)
                arguments[i] = "--gif=";
            else
                ++i;
            continue;
        }
        const bool valueless = argument == "-h" || argument == "--help" || argument == "-v" ||
                               argument == "--version" || argument == "--reference" ||
                               argument == "--lossless" || argument == "--plan";
        if (argument.rfind("--", 0) == 0 && argument.find('=') == std::string::npos && !valueless)
            ++i;
    }
    return arguments;
}

// The ray-traced picture and the outline of a single run.
void ParseRender(const TOptionParser& parser, const TRunnerOptionSet& set, TRunnerOptions& options,
                 bool sweep) {
    for (const TOption* output : {&set.Render, &set.Svg})
        if (sweep && parser.IsSet(output->Name))
            Refuse(*output, "only for a single run");
    if (parser.IsSet(set.Svg.Name))
        options.SvgPath = Path(parser, set.Svg);
    const bool renderedMovie = options.MovieView != TRunnerOptions::TMovieView::Picture;
    if (!parser.IsSet(set.Render.Name) && !renderedMovie) {
        for (const TOption* option : {&set.RenderSize, &set.RenderSamples, &set.Camera, &set.Light})
            if (parser.IsSet(option->Name))
                Refuse(*option, "is only for a render, which needs --render or a --movie-view "
                                "other than picture");
        return;
    }
    if (parser.IsSet(set.Render.Name))
        options.RenderPath = Path(parser, set.Render);
    else if (options.MovieView != TRunnerOptions::TMovieView::Orbit &&
             parser.IsSet(set.Camera.Name))
        Refuse(set.Camera, "is for --render or --movie-view render; --movie-view " +
                               parser.Value(set.MovieView.Name) + " is its own camera");
    TRenderSettings& render = options.Render;
    // A side that libpng writes and whose rows fit memory easily; the samples a sane bound.
    constexpr std::int32_t mostSide = 16384;
    const std::string size = parser.Value(set.RenderSize.Name);
    const std::size_t x = size.find('x');
    try {
        if (x == std::string::npos)
            throw EConvertError("");
        render.Width = StrToIntField(size.substr(0, x));
        render.Height = StrToIntField(size.substr(x + 1));
    } catch (const EConvertError&) {
        Refuse(set.RenderSize, Quoted(size) + " is not WIDTHxHEIGHT, such as 640x480");
    }
    if (render.Width < 1 || render.Height < 1 || render.Width > mostSide ||
        render.Height > mostSide)
        Refuse(set.RenderSize,
               Quoted(size) + " has a side outside 1 to " + std::to_string(mostSide));
    render.Samples = Integer(parser, set.RenderSamples);
    if (render.Samples < 1 || render.Samples > 65536)
        Refuse(set.RenderSamples,
               Quoted(parser.Value(set.RenderSamples.Name)) + " is outside 1 to 65536");
    const std::string camera = parser.Value(set.Camera.Name);
    const std::optional<TRenderCamera> view = RenderCameraFromName(camera);
    if (!view)
        Refuse(set.Camera, Quoted(camera) + " is none of " + RenderCameraNames());
    render.Camera = *view;
    const std::string light = parser.Value(set.Light.Name);
    const std::optional<TRenderLight> lit = RenderLightFromName(light);
    if (!lit)
        Refuse(set.Light, Quoted(light) + " is none of " + RenderLightNames());
    render.Light = *lit;
    // Pixels are many more than a tick's rows: every core unless told otherwise.
    render.Threads = parser.IsSet(set.Threads.Name) ? options.Threads : TWorkers::Cores();
}

void ParseMovie(const TOptionParser& parser, const TRunnerOptionSet& set, TRunnerOptions& options,
                bool sweep) {
    const bool gif = parser.IsSet(set.Gif.Name);
    const bool video = parser.IsSet(set.Movie.Name);
    if (parser.IsSet(set.Lossless.Name) && !video)
        Refuse(set.Lossless, "is only for an MP4 or WebM movie, which needs --movie");
    if (!gif && !video) {
        for (const TOption* option : {&set.Every, &set.Fps, &set.MovieView})
            if (parser.IsSet(option->Name))
                Refuse(*option, "is only for a movie, which needs --gif or --movie");
        return;
    }
    if (video) {
        if (sweep)
            Refuse(set.Movie, "is for a single run; a sweep writes GIF movies (--gif)");
        options.MoviePath = Path(parser, set.Movie);
        if (!TVideoMovie::FormatOf(options.MoviePath))
            Refuse(set.Movie, Quoted(options.MoviePath) +
                                  " ends in neither .mp4 nor .webm (a GIF is --gif FILE)");
        options.MovieLossless = parser.IsSet(set.Lossless.Name);
    }
    const std::string file = parser.Value(set.Gif.Name);
    if (gif && sweep) {
        if (!file.empty())
            Refuse(set.Gif, Quoted(file) + " is one file, but a sweep writes one movie per run "
                                           "into DIR (--out); give --gif without FILE");
        options.SweepMovies = true;
    } else if (gif) {
        if (file.empty())
            Refuse(set.Gif, "needs a FILE; only a sweep takes --gif without one");
        options.GifPath = file;
    }
    const std::string view = parser.Value(set.MovieView.Name);
    constexpr std::pair<const char*, TRunnerOptions::TMovieView> views[] = {
        {"picture", TRunnerOptions::TMovieView::Picture},
        {"top", TRunnerOptions::TMovieView::Top},
        {"oblique", TRunnerOptions::TMovieView::Oblique},
        {"render", TRunnerOptions::TMovieView::Orbit},
    };
    const auto named = std::find_if(std::begin(views), std::end(views),
                                    [&view](const auto& entry) { return view == entry.first; });
    if (named == std::end(views))
        Refuse(set.MovieView, Quoted(view) + " is not one of picture, top, oblique, render");
    options.MovieView = named->second;
    if (options.MovieView != TRunnerOptions::TMovieView::Picture && sweep)
        Refuse(set.MovieView, "only picture in a sweep; renders are for a single run");
    if (options.MovieView == TRunnerOptions::TMovieView::Orbit && parser.IsSet(set.Every.Name))
        Refuse(set.Every, "is for a growth movie; --movie-view render goes round the last "
                          "crystal in 72 frames");
    options.FrameEvery = Integer(parser, set.Every);
    if (options.FrameEvery < 1)
        Refuse(set.Every, Quoted(parser.Value(set.Every.Name)) + " is below 1");
    const std::string fpsText = parser.Value(set.Fps.Name);
    double fps = 0;
    try {
        fps = static_cast<double>(StrToFloatField(fpsText, "."));
    } catch (const EConvertError& error) {
        Refuse(set.Fps, error.what());
    }
    const std::optional<int> delay = TGifMovie::FrameDelay(fps);
    if (!delay)
        Refuse(set.Fps, Quoted(fpsText) + " is not between 0.0016 and 200: a GIF waits 1 to "
                                          "65535 hundredths of a second between frames");
    options.FrameDelay = *delay;

    const auto [width, height] = PictureSidesOf(options.Setup());
    if (gif && options.MovieView == TRunnerOptions::TMovieView::Picture &&
        (width > TGifMovie::MaxSide || height > TGifMovie::MaxSide))
        Refuse(set.Gif, "the picture of --cols " + std::to_string(options.Cols) + " --rows " +
                            std::to_string(options.Rows) + " is " + std::to_string(width) + " x " +
                            std::to_string(height) + " pixels, but a GIF holds at most " +
                            std::to_string(TGifMovie::MaxSide) + " a side");
}

} // namespace OutputOptions
