#pragma once

#include "ColourMap.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct GifFileType;

// An animated GIF of 8-bit grey pictures, handed out in pieces as its frames come. The global
// palette holds the 256 greys with grey g at index g, or the ice palette's colour of g there, so
// every picture is stored exactly as the picture file shows it. The movie
// loops for ever; each frame after the first stores only the rectangle that differs from the frame
// before and leaves the rest in place.
class TGifMovie {
public:
    // GIF stores each side in 16 bits.
    static constexpr int MaxSide = 65535;
    static constexpr double DefaultFramesPerSecond = 25;

    // The delay between frames, in hundredths of a second (GIF's unit), nearest to 1 / fps;
    // empty when that is below 1 or beyond GIF's 16 bits.
    static std::optional<int> FrameDelay(double framesPerSecond);

    // Bytes a movie holds while it is written, besides the pictures handed to it: the previous
    // frame, one row and the encoder's own tables.
    static std::uint64_t MemoryNeed(int width, int height);

    // Takes the next bytes of the file; false when they could not be written.
    using ByteSink = std::function<bool(const char* bytes, std::size_t size)>;

    // Writes the header and the loop. Throws std::invalid_argument for a side outside 1 to MaxSide
    // or a delay outside 1 to 65535. Check Ok() before adding frames.
    TGifMovie(ByteSink sink, int width, int height, int delayCentiseconds,
              TColourMap colours = TColourMap::Grey);
    ~TGifMovie();
    TGifMovie(const TGifMovie&) = delete;
    TGifMovie& operator=(const TGifMovie&) = delete;

    // Appends a picture of width x height grey bytes, rows stride bytes apart. False with
    // ErrorString set once anything failed (the sink, or giflib with its reason); nothing is
    // written after a failure.
    bool AddFrame(const std::uint8_t* pixels, std::ptrdiff_t stride);
    // Writes the trailer. The movie needs at least one frame. False with ErrorString set.
    bool Finish();

    bool Ok() const { return error_.empty(); }
    const std::string& ErrorString() const { return error_; }
    int Frames() const { return frames_; }

private:
    static int Write(GifFileType* gif, const unsigned char* bytes, int length);
    bool Fail(int gifError);

    ByteSink sink_;
    int width_;
    int height_;
    int delay_;
    GifFileType* gif_ = nullptr;
    std::vector<std::uint8_t> previous_;
    std::vector<std::uint8_t> row_;
    int frames_ = 0;
    std::string error_;
};
