#include "IceRender.h"

#include "Crystal.h"
#include "IceTracer.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace {

std::uint8_t ToByte(float linear) {
    // A shoulder, as film has: dark tones as they are, highlights rolled off instead of clipped.
    const float exposed = 1 - std::exp(-std::max(linear, 0.0F));
    const float shown = std::pow(exposed, 1 / 2.2F);
    return static_cast<std::uint8_t>(std::lround(shown * 255));
}

// A pixel's colour: the mean of its rays, the first through its middle, the others anywhere in it,
// each drawn from the pixel's place alone.
void PixelOf(const TTracer& tracer, const TRenderCameraView& camera, std::int32_t x, std::int32_t y,
             int samples, std::uint8_t* out) {
    std::uint64_t rng =
        (static_cast<std::uint64_t>(y) << 32) ^ static_cast<std::uint64_t>(x) ^ 0x5DEECE66DULL;
    TVec sum{};
    for (int s = 0; s < samples; ++s) {
        const float jx = s == 0 ? 0.5F : Uniform(rng);
        const float jy = s == 0 ? 0.5F : Uniform(rng);
        const TVec d = camera.Through(static_cast<float>(x) + jx, static_cast<float>(y) + jy);
        TTracer::TSample sample{d, rng};
        sum = sum + tracer.Trace(camera.Eye, d, false, 0, sample);
    }
    const TVec mean = sum * (1.0F / static_cast<float>(samples));
    out[0] = ToByte(mean.X);
    out[1] = ToByte(mean.Y);
    out[2] = ToByte(mean.Z);
}

} // namespace

bool TIceBody::Empty() const {
    return std::all_of(Spans.begin(), Spans.end(),
                       [](const std::vector<TSpan>& spans) { return spans.empty(); });
}

TIceBody TIceBody::Of(const TCrystal& crystal) {
    TIceBody body;
    body.Lattice = crystal.Lattice();
    body.Cols = crystal.Cols();
    body.Rows = crystal.Rows();
    const std::size_t plane = static_cast<std::size_t>(body.Cols) * body.Rows;
    const auto layers = static_cast<std::size_t>(crystal.Layers());
    std::vector<std::uint8_t> cells(plane * layers);
    crystal.WriteCrystalCells(cells.data());
    body.Spans.resize(plane);
    body.Plate = layers == 1;
    if (layers > 1) {
        // A pitch a layer, the middle layer around z = 0; runs of layers make one span.
        const float middle = static_cast<float>(layers - 1) / 2;
        for (std::size_t i = 0; i < plane; ++i)
            for (std::size_t layer = 0; layer < layers; ++layer) {
                if (cells[layer * plane + i] == 0)
                    continue;
                const float bottom = static_cast<float>(layer) - middle - 0.5F;
                std::vector<TSpan>& spans = body.Spans[i];
                if (!spans.empty() && spans.back().Top == bottom)
                    spans.back().Top = bottom + 1;
                else
                    spans.push_back({bottom, bottom + 1});
            }
        return body;
    }
    const std::vector<float> half = PlateHalfThickness(crystal, cells);
    for (std::size_t i = 0; i < plane; ++i)
        if (cells[i] != 0)
            body.Spans[i].push_back({-half[i], half[i]});
    return body;
}

std::vector<float> PlateHalfThickness(const TCrystal& crystal,
                                      std::span<const std::uint8_t> cells) {
    const std::size_t plane = static_cast<std::size_t>(crystal.Cols()) * crystal.Rows();
    // The crystal mass where the model has one; else the cell's own value (the vapour a frozen
    // cell went on taking, Reiter's ice level), which grows with the cell's age as well.
    std::vector<double> mass;
    if (const void* data = crystal.CrystalMassData() != nullptr ? crystal.CrystalMassData()
                                                                : crystal.ValueData()) {
        mass.resize(plane);
        for (std::size_t i = 0; i < plane; ++i)
            mass[i] = crystal.Precision() == TPrecision::Double
                          ? static_cast<const double*>(data)[i]
                          : static_cast<double>(static_cast<const long double*>(data)[i]);
    }
    double low = std::numeric_limits<double>::max();
    double high = -low;
    for (std::size_t i = 0; i < plane && !mass.empty(); ++i)
        if (cells[i] != 0) {
            low = std::min(low, mass[i]);
            high = std::max(high, mass[i]);
        }
    std::vector<float> half(plane, 0);
    for (std::size_t i = 0; i < plane; ++i) {
        if (cells[i] == 0)
            continue;
        // Thinnest at the least mass, so that ribs and ridges stand out of the plate.
        double share = 1;
        if (!mass.empty() && high > low)
            share = 0.3 + 0.7 * (mass[i] - low) / (high - low);
        half[i] = static_cast<float>(share * TIceBody::PlateThickness / 2);
    }
    return half;
}

TRenderFraming LatticeFraming(const TIceBody& body, std::int32_t layers) {
    // The far corner of the lattice; the layers lie around z = 0.
    const TVec far =
        CornerPoint(body.Lattice, CellCorners::Centre(body.Lattice, body.Cols, body.Rows), 0);
    const TVec half = far * 0.5F;
    const float height = static_cast<float>(std::max(layers, 1)) / 2;
    const float reach =
        layers > 1 ? std::sqrt(Dot(half, half) + height * height) : std::sqrt(Dot(half, half));
    return {half.X, half.Y, 0, std::max(1.0F, reach)};
}

std::optional<std::vector<std::uint8_t>> RenderIce(const TIceBody& body,
                                                   const TRenderSettings& settings) {
    const TMesh mesh = MeshOf(body);
    const TScene scene(mesh);

    // The camera looks at the middle of the ice (of the lattice, when there is none).
    TVec centre{};
    float radius = 0;
    if (!settings.Framing && !mesh.Indices.empty()) {
        centre = (mesh.Low + mesh.High) * 0.5F;
        const TVec half = (mesh.High - mesh.Low) * 0.5F;
        radius = std::sqrt(Dot(half, half));
    } else {
        const TRenderFraming framing = settings.Framing.value_or(LatticeFraming(body, 1));
        centre = {framing.X, framing.Y, framing.Z};
        radius = framing.Radius;
    }
    const TRenderCameraView camera(settings.Camera, centre, radius, settings.Width, settings.Height,
                                   settings.Turn);
    const TEnvironment environment(settings.Light);
    const TTracer tracer(scene, mesh, environment);
    const int samples = std::max(1, settings.Samples);

    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(settings.Width) *
                                  static_cast<std::size_t>(settings.Height) * 3);
    tbb::task_arena arena(std::max(1, settings.Threads));
    const auto started = std::chrono::steady_clock::now();
    bool estimated = settings.PixelSamples() <= LongRenderSamples || !settings.OnEstimate;
    // Bands of rows, between which a stop is heard.
    const std::int32_t band = std::max(16, 4 * settings.Threads);
    for (std::int32_t first = 0; first < settings.Height; first += band) {
        if (settings.StopRequested && settings.StopRequested())
            return std::nullopt;
        const std::int32_t last = std::min(settings.Height, first + band);
        arena.execute([&] {
            tbb::parallel_for(
                tbb::blocked_range<std::int32_t>(first, last, 1),
                [&](const tbb::blocked_range<std::int32_t>& rows) {
                    for (std::int32_t y = rows.begin(); y < rows.end(); ++y)
                        for (std::int32_t x = 0; x < settings.Width; ++x)
                            PixelOf(tracer, camera, x, y, samples,
                                    &rgb[(static_cast<std::size_t>(y) * settings.Width + x) * 3]);
                });
        });
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (!estimated && (seconds >= 1 || last == settings.Height)) {
            estimated = true;
            settings.OnEstimate(seconds * settings.Height / last);
        }
    }
    return rgb;
}
