#pragma once

#include "ColourMap.h"
#include "GreyPicture.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TOutputFile;

// 96 dots per inch, the screen the pictures are made for; every PNG the program writes says so,
// so that the bytes do not depend on the screen that made them.
inline constexpr int PictureDotsPerMeter = 3780;

// The pixels of a picture as the PNG encoder takes them, borrowed from their owner: one byte a
// pixel (grey, or an index into Palette), three (red, green, blue) or four (with alpha).
struct TPngPixels {
    enum class TKind { Grey, Indexed, Rgb, Rgba };

    int Width = 0;
    int Height = 0;
    TKind Kind = TKind::Grey;
    const std::uint8_t* Bits = nullptr;
    std::ptrdiff_t Stride = 0;
    std::vector<std::array<std::uint8_t, 3>> Palette; // for Indexed
    // The resolution the file states, in dots per metre.
    int DotsPerMeter = PictureDotsPerMeter;
    // The run the picture shows (RunDescription.h), in a tEXt chunk under RunDescriptionKeyword
    // before the pixels; empty: no chunk.
    std::string Description;

    // A grey picture in a colour map: grey stays grey; ice is the same bytes as palette indices.
    static TPngPixels Of(const TGreyPicture& picture, TColourMap colours = TColourMap::Grey);
};

// The one PNG encoder of the program (libpng). Writes the picture into the file; false, with
// the file failed and the encoder's reason, when the encoder refuses it. A side of 0 or above
// MostPngSide is refused.
bool WritePng(TOutputFile& file, const TPngPixels& pixels);

// The keyword of the tEXt chunk that holds a picture's run description.
inline constexpr const char* RunDescriptionKeyword = "frostbloom-run";

// libpng's own limit on a side.
inline constexpr std::int64_t MostPngSide = 1000000;

// Reads a PNG file into 8-bit grey, as the program's own grey pictures are written; a picture in
// colour comes out as its luminance. Fails, with the decoder's or the system's reason in error,
// when the file is not a PNG of width x height pixels: its sides are checked before any pixel is
// read, so a file of any other size costs no memory.
bool ReadGreyPng(const std::string& path, int width, int height, TGreyPicture& picture,
                 std::string& error);

// The text of the tEXt chunk under keyword that the PNG at path holds before its pixels: true
// with text set, or with text empty when there is none. False, with the reason in error, when the
// file is not a readable PNG, holds two such chunks, or holds one of more than most bytes (or
// one that libpng skipped, a bad checksum or an allocation refused). No pixel is decoded.
bool ReadPngText(const std::string& path, const char* keyword, std::size_t most, std::string& text,
                 std::string& error);
