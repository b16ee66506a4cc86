#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The width and height of a picture in pixels.
struct TPictureSize {
    int Width = 0;
    int Height = 0;
    bool operator==(const TPictureSize& other) const = default;
};

// A picture of 8-bit grey levels, rows Width bytes apart, as runs draw their lattices and sheets.
// Width and height 0 is no picture.
struct TGreyPicture {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Pixels;

    TGreyPicture() = default;
    // Every pixel starts as fill. Throws std::bad_alloc when the memory is not there.
    TGreyPicture(int width, int height, std::uint8_t fill = 0)
        : Width(width), Height(height),
          Pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill) {}

    bool Null() const { return Width <= 0 || Height <= 0; }
    TPictureSize Size() const { return {Width, Height}; }
    std::ptrdiff_t Stride() const { return Width; }
    std::uint8_t* Row(int y) { return Pixels.data() + static_cast<std::ptrdiff_t>(y) * Width; }
    const std::uint8_t* Row(int y) const {
        return Pixels.data() + static_cast<std::ptrdiff_t>(y) * Width;
    }

    bool operator==(const TGreyPicture& other) const = default;
};
