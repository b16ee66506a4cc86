// Movies whose frames are renders of the crystal, read back by giflib and by FFmpeg's own tools.

#include "CommandLine.h"
#include "GifReading.h"
#include "RunFiles.h"
#include "RunnerOptions.h"
#include "RunnerProcess.h"
#include "VideoReading.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

const QStringList Tiny{"--render-size", "64x64", "--samples", "2", "--curve", "/dev/null"};

// A 3D crystal and a flat one.
const QStringList GrowingCrystals[] = {
    {"--model", "gg3d", "--preset", "plate", "--radius", "8", "--height", "4", "--steps", "40",
     "--every", "15"},
    {"--lattice", "hex", "--cols", "16", "--rows", "16", "--steps", "10", "--every", "4"},
};

TFinished RunIn(const QTemporaryDir& dir, const QStringList& arguments) {
    TFinished finished = RunRunnerToEnd(arguments, dir.path());
    EXPECT_EQ(finished.ExitCode, 0) << finished.Err.toStdString();
    EXPECT_EQ(finished.Err, "");
    return finished;
}

} // namespace

TEST(RenderMovie, RunnerRefusesBadMovieViews) {
    const struct {
        QStringList Arguments;
        const char* Message;
    } cases[] = {
        {{"--gif", "m.gif", "--movie-view", "x"},
         "--movie-view: 'x' is not one of picture, top, oblique, render"},
        {{"--movie-view", "top"},
         "--movie-view: is only for a movie, which needs --gif or --movie"},
        {{"--gif", "m.gif", "--movie-view", "render", "--every", "2"},
         "--every: is for a growth movie"},
        {{"--beta", "0.3,0.4", "--out", "d", "--gif", "--movie-view", "top"},
         "--movie-view: only picture in a sweep"},
        {{"--gif", "m.gif", "--samples", "4"}, "--samples: is only for a render"},
        {{"--movie", "m.mp4", "--movie-view", "oblique", "--render-size", "9"},
         "--render-size: '9' is not WIDTHxHEIGHT"},
        {{"--gif", "m.gif", "--movie-view", "top", "--camera", "side"},
         "--camera: is for --render or --movie-view render; --movie-view top is its own camera"},
    };
    for (const auto& c : cases)
        ExpectRefused(c.Arguments, c.Message);
}

// The side of the square around the ice in a render: the pixels that stand out of the ground,
// whose level the corner holds.
int IceExtent(const QImage& picture) {
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const int ground = grey.constScanLine(0)[0];
    int low = grey.width();
    int high = -1;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            if (std::abs(grey.constScanLine(y)[x] - ground) > 12) {
                low = std::min({low, x, y});
                high = std::max({high, x, y});
            }
    return high < low ? 0 : high - low + 1;
}

QImage ImageOf(const QByteArray& rgb, int width, int height) {
    return QImage(reinterpret_cast<const uchar*>(rgb.constData()), width, height,
                  qsizetype{3} * width, QImage::Format_RGB888)
        .copy();
}

// A growth movie seen from above frames the whole lattice in every frame, so the ice is seen to
// grow; --render keeps framing the ice itself. The GIF holds the luminance of the MP4's colour.
TEST(RenderMovie, TopFramesShowTheIceGrowing) {
    for (const QStringList& model : GrowingCrystals) {
        const QStringList arguments =
            model + Tiny + QStringList{"--movie-view", "top",      "--movie", "m.mp4",
                                       "--lossless",   "--gif",    "m.gif",   "--render",
                                       "r.png",        "--camera", "top"};
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QTemporaryDir dir;
        RunIn(dir, arguments);
        const QImage render(dir.filePath("r.png"));
        ASSERT_EQ(render.size(), QSize(64, 64));
        const TDecodedVideo video = DecodeVideo(dir.filePath("m.mp4"));
        ASSERT_EQ(video.Frames.size(), 3U);
        std::vector<int> extents;
        for (const QByteArray& frame : video.Frames)
            extents.push_back(IceExtent(ImageOf(frame, 64, 64)));
        // Both crystals have more ice at the second frame than at the first, and never less.
        EXPECT_LT(extents[0], extents[1]);
        EXPECT_LE(extents[1], extents[2]);
        // The render of the last tick is framed on its ice, which fills more of the picture.
        EXPECT_GT(IceExtent(render), extents[2] + 4);

        const TDecodedGif gif = DecodeGif(Read(dir.filePath("m.gif")));
        ASSERT_EQ(gif.Error, "");
        EXPECT_TRUE(gif.Grey);
        ASSERT_EQ(gif.Frames.size(), 3U);
        const QImage last = ImageOf(video.Frames.back(), 64, 64);
        int worst = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const uchar* p = last.constScanLine(y) + std::ptrdiff_t{3} * x;
                const double luma = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
                worst = std::max(
                    worst, static_cast<int>(std::abs(qRed(gif.Frames.back().pixel(x, y)) - luma)));
            }
        EXPECT_LE(worst, 1);
    }
}

// A GIF and a video of one run render each frame once: the stops asked between the bands of a
// render's rows are as many as for the GIF alone.
TEST(RenderMovie, TwoMoviesOfARunShareEachRender) {
    for (const char* view : {"top", "render"}) {
        SCOPED_TRACE(view);
        QTemporaryDir dir;
        const auto stopsAsked = [&](const QStringList& movies) {
            std::vector<std::string> words{"frostbloom-run"};
            for (const QString& word :
                 GrowingCrystals[1] + Tiny + movies + QStringList{"--movie-view", view})
                words.push_back(word.toStdString());
            if (std::string(view) == "render") // an orbit of the last crystal: no --every
                words.erase(std::find(words.begin(), words.end(), "--every"),
                            std::find(words.begin(), words.end(), "--every") + 2);
            const TRunnerOptions options = CommandLine::Parse(words);
            int asked = 0;
            std::vector<std::string> said;
            TRunContext context;
            context.Say = [&](const std::string& line) { said.push_back(line); };
            context.StopRequested = [&] {
                ++asked;
                return false;
            };
            EXPECT_EQ(RunFiles::Single(options, context), TFilesOutcome::Done);
            EXPECT_TRUE(said.empty()) << said.front();
            return asked;
        };
        const int gifAlone = stopsAsked({"--gif", dir.filePath("a.gif")});
        const int renderedAlone = stopsAsked({"--movie", dir.filePath("a.mp4")});
        EXPECT_EQ(renderedAlone, gifAlone);
        const int both =
            stopsAsked({"--gif", dir.filePath("b.gif"), "--movie", dir.filePath("b.mp4")});
        EXPECT_EQ(both, gifAlone);
        // The two files hold the same frames, the GIF's being their luminance.
        const TDecodedGif gif = DecodeGif(Read(dir.filePath("b.gif")));
        const TDecodedVideo video = DecodeVideo(dir.filePath("b.mp4"));
        ASSERT_EQ(gif.Error, "");
        ASSERT_EQ(gif.Frames.size(), video.Frames.size());
        ASSERT_GT(gif.Frames.size(), 2U);
        EXPECT_TRUE(Read(dir.filePath("a.gif")) == Read(dir.filePath("b.gif")));
    }
}

TEST(RenderMovie, AnyThreadCountWritesTheSameBytes) {
    for (const QStringList& model : GrowingCrystals) {
        SCOPED_TRACE(model.join(' ').toStdString());
        QTemporaryDir dir;
        for (const char* threads : {"1", "4"})
            RunIn(dir, model + Tiny +
                           QStringList{"--movie-view", "oblique", "--threads", threads, "--movie",
                                       QString("m%1.webm").arg(threads), "--gif",
                                       QString("m%1.gif").arg(threads)});
        for (const char* file : {"m%1.webm", "m%1.gif"}) {
            const QByteArray one = Read(dir.filePath(QString(file).arg(1)));
            EXPECT_FALSE(one.isEmpty());
            EXPECT_TRUE(one == Read(dir.filePath(QString(file).arg(4)))) << file;
        }
    }
}

// The camera goes once round the last crystal: every frame shows it from a new side.
TEST(RenderMovie, OrbitFramesTurnRoundTheCrystal) {
    QStringList model = GrowingCrystals[0];
    model.removeLast();
    model.removeLast(); // no --every
    QTemporaryDir dir;
    RunIn(dir, model + Tiny + QStringList{"--movie-view", "render", "--gif", "o.gif"});
    const TDecodedGif gif = DecodeGif(Read(dir.filePath("o.gif")));
    ASSERT_EQ(gif.Error, "");
    ASSERT_EQ(gif.Frames.size(), 72U);
    for (std::size_t i = 0; i < gif.Frames.size(); ++i)
        EXPECT_NE(gif.Frames[i], gif.Frames[(i + 1) % gif.Frames.size()]) << "frame " << i;
}

// A long movie of renders says early how long it will take; Ctrl-C then ends the runner by that
// signal and leaves no file.
TEST(RenderMovie, LongMovieEstimatesAndCtrlCWritesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray err =
        InterruptWhenSaid({"--model", "gg3d", "--radius", "8", "--height", "4", "--steps", "20",
                           "--curve", "/dev/null", "--gif", "m.gif", "--movie-view", "render",
                           "--render-size", "2000x2000", "--samples", "32"},
                          dir.path(), "take about");
    EXPECT_TRUE(err.contains("frostbloom-run: the movie's 72 renders of 2000x2000 pixels at 32 "
                             "rays each take about "))
        << err.toStdString();
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}
