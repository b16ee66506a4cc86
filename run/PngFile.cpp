#include "PngFile.h"

#include "OutputFile.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace {

// libpng leaves a failed call by longjmp; its message is kept here on the way.
struct TPngReason {
    char Text[200] = {};
    // The first warning of a read: why a chunk was skipped.
    char Warning[200] = {};
};

[[noreturn]] void OnError(png_structp png, png_const_charp message) {
    auto* reason = static_cast<TPngReason*>(png_get_error_ptr(png));
    std::strncpy(reason->Text, message, sizeof reason->Text - 1);
    png_longjmp(png, 1);
}

void OnWarning(png_structp /*png*/, png_const_charp /*message*/) {}

void OnReadWarning(png_structp png, png_const_charp message) {
    auto* reason = static_cast<TPngReason*>(png_get_error_ptr(png));
    if (reason->Warning[0] == '\0')
        std::strncpy(reason->Warning, message, sizeof reason->Warning - 1);
}

void WriteBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* file = static_cast<TOutputFile*>(png_get_io_ptr(png));
    if (!file->Write(reinterpret_cast<const char*>(data), size))
        png_error(png, "the file could not be written");
}

void FlushNothing(png_structp /*png*/) {}

int ColourType(TPngPixels::TKind kind) {
    switch (kind) {
    case TPngPixels::TKind::Grey:
        return PNG_COLOR_TYPE_GRAY;
    case TPngPixels::TKind::Indexed:
        return PNG_COLOR_TYPE_PALETTE;
    case TPngPixels::TKind::Rgb:
        return PNG_COLOR_TYPE_RGB;
    case TPngPixels::TKind::Rgba:
        return PNG_COLOR_TYPE_RGB_ALPHA;
    }
    return PNG_COLOR_TYPE_GRAY;
}

// Only trivially destructible locals from setjmp on: a longjmp skips destructors.
bool Encode(TOutputFile& file, const TPngPixels& pixels, TPngReason& reason) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &reason, OnError, OnWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &file, WriteBytes, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.Width),
                 static_cast<png_uint_32>(pixels.Height), 8, ColourType(pixels.Kind),
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[PNG_MAX_PALETTE_LENGTH] = {};
    if (pixels.Kind == TPngPixels::TKind::Indexed) {
        const std::size_t count =
            std::min<std::size_t>(pixels.Palette.size(), PNG_MAX_PALETTE_LENGTH);
        for (std::size_t i = 0; i < count; ++i)
            palette[i] = {pixels.Palette[i][0], pixels.Palette[i][1], pixels.Palette[i][2]};
        png_set_PLTE(png, info, palette, static_cast<int>(count));
    }
    const auto dots = static_cast<png_uint_32>(pixels.DotsPerMeter > 0 ? pixels.DotsPerMeter
                                                                       : PictureDotsPerMeter);
    png_set_pHYs(png, info, dots, dots, PNG_RESOLUTION_METER);
    png_text description = {};
    if (!pixels.Description.empty()) {
        // Uncompressed, so that any tool that lists a PNG's texts shows it as it stands.
        description.compression = PNG_TEXT_COMPRESSION_NONE;
        description.key = const_cast<char*>(RunDescriptionKeyword);
        description.text = const_cast<char*>(pixels.Description.c_str());
        description.text_length = pixels.Description.size();
        png_set_text(png, info, &description, 1);
    }
    // The pictures are blocks of equal pixels. Told by the row above, a block's repeated rows are
    // zeros, and zlib's run-length strategy packs the rows about three times as fast as libpng's
    // choice of filters with zlib's default, in files 5 to 80 % larger: a sweep writes a picture
    // for every run, and their encoding was a sixth of a sweep's time.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    for (int y = 0; y < pixels.Height; ++y)
        png_write_row(png, pixels.Bits + static_cast<std::ptrdiff_t>(y) * pixels.Stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Whether every chunk before the pixels is at most most bytes long, by the chunks' headers
// alone; libpng takes a text chunk into memory whole, however long its header says it is.
bool ChunksWithin(std::FILE* in, std::uint32_t most, std::string& error) {
    unsigned char header[8];
    if (std::fread(header, 1, sizeof header, in) != sizeof header)
        return true; // libpng says what is wrong with a file this short
    while (std::fread(header, 1, sizeof header, in) == sizeof header) {
        const std::uint32_t length = (std::uint32_t{header[0]} << 24) |
                                     (std::uint32_t{header[1]} << 16) |
                                     (std::uint32_t{header[2]} << 8) | std::uint32_t{header[3]};
        const std::string type(reinterpret_cast<const char*>(header + 4), 4);
        if (type == "IDAT" || type == "IEND")
            break;
        if (length > most) {
            error = "its " + type + " chunk is " + std::to_string(length) +
                    " bytes, more than the " + std::to_string(most) + " that are read";
            return false;
        }
        if (std::fseek(in, static_cast<long>(length) + 4, SEEK_CUR) != 0)
            break;
    }
    return true;
}

// The uncompressed texts under keyword before the pixels: how many, the first in text. Only
// trivially destructible locals from setjmp on.
bool ReadTexts(std::FILE* in, const char* keyword, std::uint32_t most, TPngReason& reason,
               std::string& text, int& found) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &reason, OnError, OnReadWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, in);
    png_set_chunk_malloc_max(png, most);
    png_read_info(png, info);
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    found = 0;
    for (int i = 0; i < count; ++i) {
        if (texts[i].compression != PNG_TEXT_COMPRESSION_NONE ||
            std::strcmp(texts[i].key, keyword) != 0)
            continue;
        if (found++ == 0)
            text.assign(texts[i].text, texts[i].text_length);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

TPngPixels TPngPixels::Of(const TGreyPicture& picture, TColourMap colours) {
    TPngPixels pixels;
    pixels.Width = picture.Width;
    pixels.Height = picture.Height;
    pixels.Bits = picture.Pixels.data();
    pixels.Stride = picture.Stride();
    if (colours != TColourMap::Grey) {
        pixels.Kind = TKind::Indexed;
        const TPalette& palette = PaletteOf(colours);
        pixels.Palette.assign(palette.begin(), palette.end());
    }
    return pixels;
}

bool WritePng(TOutputFile& file, const TPngPixels& pixels) {
    if (file.Failed())
        return false;
    if (pixels.Width <= 0 || pixels.Height <= 0 || pixels.Width > MostPngSide ||
        pixels.Height > MostPngSide || pixels.Bits == nullptr)
        return file.Fail("the PNG encoder refused the picture (a side of " +
                         std::to_string(pixels.Width) + " x " + std::to_string(pixels.Height) +
                         " pixels)");
    TPngReason reason;
    if (Encode(file, pixels, reason))
        return true;
    // The file's own reason when its write failed.
    return file.Fail(std::string("the PNG encoder refused the picture (") + reason.Text + ")");
}

bool ReadGreyPng(const std::string& path, int width, int height, TGreyPicture& picture,
                 std::string& error) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        error = image.message;
        return false;
    }
    if (image.width != static_cast<png_uint_32>(width) ||
        image.height != static_cast<png_uint_32>(height)) {
        png_image_free(&image);
        error = "not a picture of the sweep's lattice";
        return false;
    }
    image.format = PNG_FORMAT_GRAY;
    TGreyPicture read(width, height);
    if (png_image_finish_read(&image, nullptr, read.Pixels.data(),
                              static_cast<png_int_32>(read.Stride()), nullptr) == 0) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    picture = std::move(read);
    return true;
}

bool ReadPngText(const std::string& path, const char* keyword, std::size_t most, std::string& text,
                 std::string& error) {
    text.clear();
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    // A photograph's own metadata still reads, so that it is refused for holding no description
    // rather than for its size.
    const auto mostChunk =
        static_cast<std::uint32_t>(std::max<std::size_t>(most + 1024, std::size_t{1} << 20));
    if (!ChunksWithin(in, mostChunk, error)) {
        std::fclose(in);
        return false;
    }
    std::rewind(in);
    TPngReason reason;
    int found = 0;
    std::string read;
    const bool ok = ReadTexts(in, keyword, mostChunk, reason, read, found);
    std::fclose(in);
    if (!ok) {
        error = reason.Text[0] != '\0' ? reason.Text : "not a PNG that libpng reads";
        return false;
    }
    if (found > 1) {
        error = "it holds " + std::to_string(found) + " texts named " + keyword;
        return false;
    }
    if (read.size() > most) {
        error = "its text named " + std::string(keyword) + " is " + std::to_string(read.size()) +
                " bytes, more than the " + std::to_string(most) + " it may be";
        return false;
    }
    // A chunk that libpng skipped (a bad checksum) may have been the one asked for.
    if (found == 0 && reason.Warning[0] != '\0') {
        error = std::string("a chunk of it does not read (") + reason.Warning + ")";
        return false;
    }
    text = std::move(read);
    return true;
}
