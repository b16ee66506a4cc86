#include "MovieRecorder.h"

#include "GifMovie.h"
#include "OutputFile.h"

#include <stdexcept>

TMovieRecorder::TMovieRecorder() = default;

TMovieRecorder::~TMovieRecorder() {
    // A movie that was never finished leaves no file.
    movie_.reset();
    if (file_)
        file_->Cancel();
}

std::string TMovieRecorder::Start(const std::string& path, int width, int height,
                                  TColourMap colours) {
    if (Recording())
        return "a movie is being recorded already";
    auto file = std::make_unique<TOutputFile>(path);
    if (!file->Open())
        return file->Error();
    TOutputFile* sink = file.get();
    try {
        movie_ = std::make_unique<TGifMovie>(
            [sink](const char* bytes, std::size_t size) { return sink->Write(bytes, size); }, width,
            height, FrameDelay, colours);
    } catch (const std::invalid_argument& error) {
        file->Cancel();
        return error.what();
    }
    file_ = std::move(file);
    width_ = width;
    height_ = height;
    frames_ = 0;
    last_ = QImage();
    lastStep_ = -1;
    return {};
}

std::string TMovieRecorder::Add(const QImage& grey, std::int32_t step) {
    if (!Recording())
        return "no movie is being recorded";
    if (frames_ > 0 && step == lastStep_ && grey == last_)
        return {};
    if (grey.width() != width_ || grey.height() != height_ ||
        grey.format() != QImage::Format_Grayscale8)
        return "the picture is no longer " + std::to_string(width_) + " x " +
               std::to_string(height_) + " pixels";
    if (!movie_->AddFrame(grey.constBits(), grey.bytesPerLine()))
        return file_->Failed() ? file_->Error() : movie_->ErrorString();
    ++frames_;
    last_ = grey;
    lastStep_ = step;
    return {};
}

std::string TMovieRecorder::Finish() {
    if (!Recording())
        return "no movie is being recorded";
    std::string error;
    if (frames_ == 0)
        error = "the movie has no frame: nothing was shown since it started";
    else if (!movie_->Finish())
        error = file_->Failed() ? file_->Error() : movie_->ErrorString();
    movie_.reset();
    if (error.empty() && !file_->Commit())
        error = file_->Error();
    if (!error.empty())
        file_->Cancel();
    file_.reset();
    return error;
}
