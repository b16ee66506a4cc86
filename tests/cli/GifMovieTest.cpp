#include "GifMovie.h"
#include "GifReading.h"

#include <QBuffer>
#include <QImageReader>

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

namespace {

QImage Picture(int width, int height, const std::vector<int>& greys) {
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.scanLine(y)[x] =
                static_cast<uchar>(greys[static_cast<std::size_t>(y * width + x) % greys.size()]);
    return image;
}

QImage WithPixels(QImage image, const std::vector<QPoint>& points, int grey) {
    for (const QPoint& point : points)
        image.scanLine(point.y())[point.x()] = static_cast<uchar>(grey);
    return image;
}

TGifMovie::ByteSink Into(QByteArray& bytes) {
    return [&bytes](const char* data, std::size_t size) {
        bytes.append(data, static_cast<qsizetype>(size));
        return true;
    };
}

QByteArray Movie(const std::vector<QImage>& frames, int delay) {
    QByteArray bytes;
    TGifMovie movie(Into(bytes), frames.front().width(), frames.front().height(), delay);
    for (const QImage& frame : frames)
        EXPECT_TRUE(movie.AddFrame(frame.constBits(), frame.bytesPerLine())) << movie.ErrorString();
    EXPECT_TRUE(movie.Finish()) << movie.ErrorString();
    EXPECT_EQ(movie.Frames(), static_cast<int>(frames.size()));
    return bytes;
}

std::vector<int> AllGreys() {
    std::vector<int> greys(256);
    for (int g = 0; g < 256; ++g)
        greys[static_cast<std::size_t>(g)] = g;
    return greys;
}

std::vector<int> Shifted(std::vector<int> greys) {
    for (int& grey : greys)
        grey = (grey + 1) % 256;
    return greys;
}

struct TSequence {
    const char* Name;
    std::vector<QImage> Frames;
};

TEST(GifMovie, EveryFrameReadsBackExactly) {
    // Widths that are not a multiple of 4 give QImage rows with padding at their ends.
    const QImage greys = Picture(16, 16, AllGreys());
    const QImage odd = Picture(5, 3, {38, 230, 0, 255, 125, 7});
    const TSequence sequences[] = {
        {"one pixel", {Picture(1, 1, {200})}},
        {"one pixel changing", {Picture(1, 1, {0}), Picture(1, 1, {255}), Picture(1, 1, {255})}},
        {"every grey", {greys, Picture(16, 16, {0}), greys}},
        // Every pixel changes and every grey is taken: none is left to mean "unchanged".
        {"every grey changing", {Picture(16, 16, Shifted(AllGreys())), greys}},
        {"odd width",
         {odd, WithPixels(odd, {{4, 2}}, 1), WithPixels(odd, {{0, 0}, {4, 2}}, 9), odd,
          Picture(5, 3, {3})}},
        {"wide",
         {Picture(300, 2, {0, 1, 2}), WithPixels(Picture(300, 2, {0, 1, 2}), {{299, 0}}, 9)}},
    };
    for (const TSequence& sequence : sequences) {
        SCOPED_TRACE(sequence.Name);
        const TDecodedGif decoded = DecodeGif(Movie(sequence.Frames, 4));
        ASSERT_EQ(decoded.Error, "");
        EXPECT_EQ(decoded.Width, sequence.Frames.front().width());
        EXPECT_EQ(decoded.Height, sequence.Frames.front().height());
        EXPECT_EQ(decoded.Loops, 0);
        EXPECT_TRUE(decoded.Grey);
        ASSERT_EQ(decoded.Frames.size(), sequence.Frames.size());
        for (std::size_t i = 0; i < sequence.Frames.size(); ++i) {
            EXPECT_EQ(decoded.Frames[i], sequence.Frames[i]) << "frame " << i;
            EXPECT_EQ(decoded.Delays[i], 4);
            EXPECT_EQ(decoded.Disposals[i], DISPOSE_DO_NOT);
        }
    }
}

TEST(GifMovie, StoresOnlyTheRectangleThatChanged) {
    const QImage base = Picture(7, 5, {10, 20, 30, 40});
    struct TCase {
        const char* Name;
        std::vector<QPoint> Changed;
        int Grey; // of the changed pixels
        QRect Stored;
        int Transparent; // the first grey no changed pixel takes
    };
    const TCase cases[] = {
        {"nothing", {}, 99, QRect(0, 0, 1, 1), 0},
        {"one pixel", {{3, 2}}, 99, QRect(3, 2, 1, 1), 0},
        {"one pixel to black", {{3, 2}}, 0, QRect(3, 2, 1, 1), 1},
        {"the corners", {{0, 0}, {6, 4}}, 0, QRect(0, 0, 7, 5), 1},
        {"a diagonal pair", {{5, 1}, {2, 3}}, 99, QRect(2, 1, 4, 3), 0},
        {"the last column", {{6, 0}, {6, 3}}, 99, QRect(6, 0, 1, 4), 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TDecodedGif decoded =
            DecodeGif(Movie({base, WithPixels(base, c.Changed, c.Grey)}, 4));
        ASSERT_EQ(decoded.Error, "");
        ASSERT_EQ(decoded.Stored.size(), 2u);
        EXPECT_EQ(decoded.Stored[0], QRect(0, 0, 7, 5));
        EXPECT_EQ(decoded.Stored[1], c.Stored);
        EXPECT_EQ(decoded.Transparent[0], -1);
        EXPECT_EQ(decoded.Transparent[1], c.Transparent);
    }
}

TEST(GifMovie, QtsReaderSeesTheSameFrames) {
    const QImage first = Picture(9, 6, AllGreys());
    const std::vector<QImage> frames{first, WithPixels(first, {{8, 5}, {2, 2}}, 77),
                                     WithPixels(first, {{1, 1}}, 0)};
    QByteArray bytes = Movie(frames, 10);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "gif");
    ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
    EXPECT_EQ(reader.loopCount(), -1); // Qt's word for "for ever"
    for (const QImage& expected : frames) {
        const QImage frame = reader.read();
        ASSERT_FALSE(frame.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(frame.convertToFormat(QImage::Format_Grayscale8), expected);
        EXPECT_EQ(reader.nextImageDelay(), 100);
    }
    EXPECT_TRUE(reader.read().isNull());
}

TEST(GifMovie, FrameDelayFromFramesPerSecond) {
    const struct {
        double Fps;
        std::optional<int> Delay;
    } cases[] = {
        {25, 4},
        {50, 2},
        {100, 1},
        {200, 1},
        {30, 3},
        {0.5, 200},
        {100.0 / 65535, 65535},
        {201, std::nullopt},
        {0.0015, std::nullopt},
        {0, std::nullopt},
        {-25, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TGifMovie::FrameDelay(c.Fps), c.Delay) << c.Fps;
}

TEST(GifMovie, RefusesWhatGifCannotHold) {
    QByteArray bytes;
    const struct {
        int Width, Height, Delay;
    } refused[] = {{0, 5, 4}, {5, 0, 4}, {65536, 1, 4}, {1, 65536, 4}, {5, 5, 0}, {5, 5, 65536}};
    for (const auto& c : refused)
        EXPECT_THROW(TGifMovie(Into(bytes), c.Width, c.Height, c.Delay), std::invalid_argument)
            << c.Width << " x " << c.Height << ", delay " << c.Delay;
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_NO_THROW(TGifMovie(Into(bytes), 65535, 1, 65535));
}

TEST(GifMovie, AFailedWriteIsReportedAndEndsTheMovie) {
    const QImage frame = Picture(40, 30, AllGreys());
    const QByteArray whole = Movie({frame, Picture(40, 30, {1})}, 4);
    // Room for: nothing, part of the header, part of the first frame, all but the trailer.
    for (const qint64 room : {qint64{0}, qint64{10}, qint64{900}, whole.size() - 1}) {
        SCOPED_TRACE(room);
        // A sink that takes so many bytes and then fails, as a full disk does.
        qint64 left = room;
        TGifMovie movie(
            [&left](const char*, std::size_t size) {
                left -= static_cast<qint64>(size);
                return left >= 0;
            },
            40, 30, 4);
        const bool added = movie.AddFrame(frame.constBits(), frame.bytesPerLine()) &&
                           movie.AddFrame(Picture(40, 30, {1}).constBits(), 40);
        EXPECT_FALSE(added && movie.Finish());
        EXPECT_FALSE(movie.Ok());
        EXPECT_EQ(movie.ErrorString(), "the file could not be written");
        EXPECT_FALSE(movie.AddFrame(frame.constBits(), frame.bytesPerLine()));
    }
}

TEST(GifMovie, AMovieWithoutFramesIsNotFinished) {
    QByteArray bytes;
    TGifMovie movie(Into(bytes), 3, 3, 4);
    EXPECT_FALSE(movie.Finish());
    EXPECT_FALSE(movie.ErrorString().empty());
}

} // namespace
