#pragma once

#include "LatticeGeometry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TCrystal;

// A crystal as a body of ice: over each cell of its lattice, the heights (in cell pitches) where
// ice is, as spans from bottom to top. A flat crystal is a plate, one span a cell, whose thickness
// follows its crystal mass (the cell's own value where the model has none); a crystal of layers
// stacks one pitch a layer.
struct TIceBody {
    struct TSpan {
        float Bottom = 0;
        float Top = 0;
    };

    TLatticeKind Lattice = TLatticeKind::Hex;
    std::int32_t Cols = 0;
    std::int32_t Rows = 0;
    // Cols x Rows lists in sweep order, each sorted and apart.
    std::vector<std::vector<TSpan>> Spans;
    // A plate: at most one span a cell, from -Top to Top; its surface runs smoothly from cell to
    // cell instead of in steps.
    bool Plate = false;

    bool Empty() const;
    const std::vector<TSpan>& At(std::int32_t x, std::int32_t y) const {
        return Spans[static_cast<std::size_t>(y) * static_cast<std::size_t>(Cols) +
                     static_cast<std::size_t>(x)];
    }

    // The plate's thickness where its mass is highest, in cell pitches.
    static constexpr float PlateThickness = 3.0F;
    static TIceBody Of(const TCrystal& crystal);
};

// A flat crystal's plate over each of its cells (cells: WriteCrystalCells's, 1 for a cell of the
// crystal): half its thickness in cell pitches, Cols() x Rows() in sweep order, 0 off the
// crystal. It follows the crystal mass (the cell's own value where the model has none), from
// 0.3 of PlateThickness at the least mass of the crystal to all of it at the most.
std::vector<float> PlateHalfThickness(const TCrystal& crystal, std::span<const std::uint8_t> cells);

// Where the camera stands, and where the light comes from.
enum class TRenderCamera { Top, Oblique, Side };
enum class TRenderLight { Backlit, Top, Oblique, Side };
std::optional<TRenderCamera> RenderCameraFromName(std::string_view name);
std::optional<TRenderLight> RenderLightFromName(std::string_view name);
// "top, oblique, side" and "backlit, top, oblique, side", for messages and help.
std::string RenderCameraNames();
std::string RenderLightNames();

// The sphere the camera holds in the picture, in the body's coordinates (cell pitches).
struct TRenderFraming {
    float X = 0;
    float Y = 0;
    float Z = 0;
    float Radius = 1;
};
// The whole lattice of a body, which its ice never leaves: the same for every tick of a crystal.
TRenderFraming LatticeFraming(const TIceBody& body, std::int32_t layers);

struct TRenderSettings {
    std::int32_t Width = 640;
    std::int32_t Height = 480;
    // Rays a pixel; each pixel draws its own from its position, so any thread count gives the
    // same bytes.
    std::int32_t Samples = 16;
    TRenderCamera Camera = TRenderCamera::Oblique;
    TRenderLight Light = TRenderLight::Backlit;
    // Radians the camera has gone round the vertical through the ice's middle, anticlockwise
    // seen from above; the light stays where it is.
    float Turn = 0;
    // What the camera holds in view; empty: the ice's own bounds (the lattice when there is no
    // ice). A growth movie keeps one framing, so that the crystal is seen to grow.
    std::optional<TRenderFraming> Framing;
    int Threads = 1;
    // Asked between bands of rows; true gives up the render.
    std::function<bool()> StopRequested;
    // Told once, early, how many seconds the whole render will take, when it is a long one
    // (LongRenderSamples); estimated from the rows done so far.
    std::function<void(double seconds)> OnEstimate;

    std::int64_t PixelSamples() const {
        return std::int64_t{Width} * std::int64_t{Height} * std::int64_t{Samples};
    }
};

// Renders with more rays than this are long enough to be worth an estimate.
inline constexpr std::int64_t LongRenderSamples = std::int64_t{64} << 20;

// A picture of the body as ice on a dark ground: refractive index 1.31, Fresnel reflection and
// refraction over a few bounces, lit softly. Red, green, blue bytes, row after row; nothing when
// the render was stopped. Throws std::runtime_error when the ray tracer cannot start.
std::optional<std::vector<std::uint8_t>> RenderIce(const TIceBody& body,
                                                   const TRenderSettings& settings);
