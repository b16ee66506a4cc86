#pragma once

#include "ColourMap.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>

class TGifMovie;
class TOutputFile;

// A GIF of the frames the studio shows from the moment it starts, each shown frame once, written
// as it comes by the runner's movie writer: frames of single steps are the runner's --gif frames,
// byte for byte. At full speed the studio drops frames it has no time to show, and so does the
// movie; never ticks.
class TMovieRecorder {
public:
    // GIF's delay between frames, in hundredths of a second: the runner's default 25 frames a
    // second.
    static constexpr int FrameDelay = 4;

    TMovieRecorder();
    ~TMovieRecorder();
    TMovieRecorder(const TMovieRecorder&) = delete;
    TMovieRecorder& operator=(const TMovieRecorder&) = delete;

    // Opens the file for frames of width x height grey pixels in the colours; the error or "".
    std::string Start(const std::string& path, int width, int height, TColourMap colours);
    bool Recording() const { return movie_ != nullptr; }
    int Frames() const { return frames_; }
    // Appends the grey picture of a step; the same step shown again unchanged adds nothing. One
    // of another size (a reset to another lattice) is refused with the reason, and the movie
    // goes on with the frames it has.
    std::string Add(const QImage& grey, std::int32_t step);
    // Writes the end and puts the file in place; the error or "". A movie without a frame is
    // not written.
    std::string Finish();

private:
    std::unique_ptr<TOutputFile> file_;
    std::unique_ptr<TGifMovie> movie_;
    int width_ = 0;
    int height_ = 0;
    int frames_ = 0;
    QImage last_;
    std::int32_t lastStep_ = -1;
};
