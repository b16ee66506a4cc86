#include "GifMovie.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

constexpr int MaxDelay = 65535;

// The encoder's hash table and buffers, rounded up.
constexpr std::uint64_t EncoderBytes = std::uint64_t{64} * 1024;

struct TRectangle {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

// The smallest rectangle holding every pixel that differs; one pixel at the origin when none
// does, since a frame cannot be empty.
TRectangle ChangedRectangle(const std::uint8_t* pixels, std::ptrdiff_t stride,
                            const std::vector<std::uint8_t>& previous, int width, int height) {
    const auto w = static_cast<std::size_t>(width);
    int top = -1;
    int bottom = -1;
    int left = width;
    int right = -1;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* now = pixels + y * stride;
        const std::uint8_t* before = previous.data() + static_cast<std::size_t>(y) * w;
        if (std::memcmp(now, before, w) == 0)
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        int first = 0;
        while (now[first] == before[first])
            ++first;
        int last = width - 1;
        while (now[last] == before[last])
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top < 0)
        return {0, 0, 1, 1};
    return {left, top, right - left + 1, bottom - top + 1};
}

// A grey that no changed pixel of the rectangle takes, to stand for "as before" in the pixels
// that did not change: long runs of one index pack well. Empty when every grey is taken.
std::optional<int> UnusedGrey(const std::uint8_t* pixels, std::ptrdiff_t stride,
                              const std::vector<std::uint8_t>& previous, int width,
                              const TRectangle& rectangle) {
    std::array<bool, 256> used{};
    for (int y = rectangle.Top; y < rectangle.Top + rectangle.Height; ++y) {
        const std::uint8_t* now = pixels + y * stride;
        const std::uint8_t* before =
            previous.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = rectangle.Left; x < rectangle.Left + rectangle.Width; ++x)
            if (now[x] != before[x])
                used[now[x]] = true;
    }
    for (std::size_t g = 0; g < used.size(); ++g)
        if (!used[g])
            return static_cast<int>(g);
    return std::nullopt;
}

} // namespace

std::optional<int> TGifMovie::FrameDelay(double framesPerSecond) {
    if (!(framesPerSecond > 0) || !std::isfinite(framesPerSecond))
        return std::nullopt;
    const double centiseconds = std::round(100 / framesPerSecond);
    if (!(centiseconds >= 1 && centiseconds <= MaxDelay))
        return std::nullopt;
    return static_cast<int>(centiseconds);
}

std::uint64_t TGifMovie::MemoryNeed(int width, int height) {
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) +
           static_cast<std::uint64_t>(width) + EncoderBytes;
}

TGifMovie::TGifMovie(ByteSink sink, int width, int height, int delayCentiseconds, TColourMap map)
    : sink_(std::move(sink)), width_(width), height_(height), delay_(delayCentiseconds) {
    if (width < 1 || height < 1 || width > MaxSide || height > MaxSide)
        throw std::invalid_argument("a GIF's sides are 1 to 65535 pixels");
    if (delayCentiseconds < 1 || delayCentiseconds > MaxDelay)
        throw std::invalid_argument("a GIF's frame delay is 1 to 65535 hundredths of a second");
    previous_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    row_.resize(static_cast<std::size_t>(width));

    int error = 0;
    gif_ = EGifOpen(this, &TGifMovie::Write, &error);
    if (gif_ == nullptr) {
        Fail(error);
        return;
    }
    // Delays and the loop are GIF89a's.
    EGifSetGifVersion(gif_, true);
    std::array<GifColorType, 256> colours{};
    for (std::size_t g = 0; g < colours.size(); ++g) {
        const auto grey = static_cast<GifByteType>(g);
        const auto& [red, green, blue] = PaletteOf(map)[g];
        colours[g] = map == TColourMap::Grey ? GifColorType{grey, grey, grey}
                                             : GifColorType{red, green, blue};
    }
    ColorMapObject* palette = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    if (palette == nullptr) {
        Fail(E_GIF_ERR_NOT_ENOUGH_MEM);
        return;
    }
    const int screen = EGifPutScreenDesc(gif_, width, height, 8, 0, palette);
    GifFreeMapObject(palette);
    if (screen == GIF_ERROR) {
        Fail(gif_->Error);
        return;
    }
    // The loop: the application extension "NETSCAPE2.0", sub-block 1, loop count 0 (for ever).
    static const char application[] = "NETSCAPE2.0";
    static const unsigned char loop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 11, application) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, sizeof loop, loop) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif_) == GIF_ERROR)
        Fail(gif_->Error);
}

TGifMovie::~TGifMovie() {
    if (gif_ != nullptr) {
        // An unfinished movie writes nothing more: its file may already be gone.
        if (error_.empty())
            error_ = std::string("the movie was not finished");
        int error = 0;
        EGifCloseFile(gif_, &error);
    }
}

int TGifMovie::Write(GifFileType* gif, const unsigned char* bytes, int length) {
    auto* movie = static_cast<TGifMovie*>(gif->UserData);
    if (!movie->error_.empty())
        return 0;
    if (length < 0 ||
        !movie->sink_(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length))) {
        movie->error_ = std::string("the file could not be written");
        return 0;
    }
    return length;
}

bool TGifMovie::Fail(int gifError) {
    // A failed write has already said so here; giflib would only repeat it less clearly.
    if (error_.empty()) {
        const char* reason = GifErrorString(gifError);
        error_ = reason != nullptr ? reason : "giflib error " + std::to_string(gifError);
    }
    return false;
}

bool TGifMovie::AddFrame(const std::uint8_t* pixels, std::ptrdiff_t stride) {
    if (!Ok())
        return false;
    const TRectangle rectangle = frames_ == 0
                                     ? TRectangle{0, 0, width_, height_}
                                     : ChangedRectangle(pixels, stride, previous_, width_, height_);

    const std::optional<int> unchanged =
        frames_ == 0 ? std::nullopt : UnusedGrey(pixels, stride, previous_, width_, rectangle);

    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay_;
    control.TransparentColor = unchanged.value_or(NO_TRANSPARENT_COLOR);
    GifByteType extension[4];
    const auto length = static_cast<int>(EGifGCBToExtension(&control, extension));
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, length, extension) == GIF_ERROR ||
        EGifPutImageDesc(gif_, rectangle.Left, rectangle.Top, rectangle.Width, rectangle.Height,
                         false, nullptr) == GIF_ERROR)
        return Fail(gif_->Error);
    for (int y = rectangle.Top; y < rectangle.Top + rectangle.Height; ++y) {
        // giflib takes a mutable line.
        const std::uint8_t* now = pixels + y * stride + rectangle.Left;
        std::memcpy(row_.data(), now, static_cast<std::size_t>(rectangle.Width));
        if (unchanged) {
            const std::uint8_t* before =
                previous_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                rectangle.Left;
            for (int x = 0; x < rectangle.Width; ++x)
                if (now[x] == before[x])
                    row_[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(*unchanged);
        }
        if (EGifPutLine(gif_, row_.data(), rectangle.Width) == GIF_ERROR)
            return Fail(gif_->Error);
    }
    const auto w = static_cast<std::size_t>(width_);
    for (int y = 0; y < height_; ++y)
        std::memcpy(previous_.data() + static_cast<std::size_t>(y) * w, pixels + y * stride, w);
    ++frames_;
    return true;
}

bool TGifMovie::Finish() {
    if (!Ok())
        return false;
    if (frames_ == 0) {
        error_ = std::string("a movie needs at least one frame");
        return false;
    }
    int error = 0;
    GifFileType* gif = gif_;
    gif_ = nullptr;
    if (EGifCloseFile(gif, &error) == GIF_ERROR)
        return Fail(error);
    // giflib does not report a failed write of the trailer itself.
    return Ok();
}
