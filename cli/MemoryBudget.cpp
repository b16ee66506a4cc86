#include "MemoryBudget.h"

#include "GifMovie.h"
#include "GrowthModel.h"
#include "UsageError.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <unistd.h>

namespace {

// Per cell: the cell itself, four extended-real lattices (free, next free, bound, delta) and some
// bookkeeping of the growth step.
constexpr std::uint64_t CellBytes = sizeof(TCell) + 4 * sizeof(long double) + 16;
// One 4 x 4 block of 8-bit grey.
constexpr std::uint64_t PictureBytesPerCell = static_cast<std::uint64_t>(CellPitch) * CellPitch;

std::optional<std::uint64_t> Multiply(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product))
        return std::nullopt;
    return product;
}

std::optional<std::uint64_t> Add(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b) {
    std::uint64_t sum = 0;
    if (!a || !b || __builtin_add_overflow(*a, *b, &sum))
        return std::nullopt;
    return sum;
}

std::string Readable(std::uint64_t bytes) {
    const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    auto value = static_cast<double>(bytes);
    int unit = 0;
    while (value >= 1024 && unit < 6) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, units[unit]);
    return text;
}

} // namespace

std::optional<std::uint64_t> TMemoryBudget::RunBytes(std::int32_t cols, std::int32_t rows,
                                                     bool withPicture) {
    const auto cells = Multiply(static_cast<std::uint64_t>(cols), static_cast<std::uint64_t>(rows));
    if (!cells)
        return std::nullopt;
    const std::uint64_t perCell = CellBytes + (withPicture ? PictureBytesPerCell : 0);
    return Multiply(*cells, perCell);
}

std::uint64_t TMemoryBudget::PhysicalBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::numeric_limits<std::uint64_t>::max();
    return Multiply(static_cast<std::uint64_t>(pages), static_cast<std::uint64_t>(pageSize))
        .value_or(std::numeric_limits<std::uint64_t>::max());
}

void TMemoryBudget::Check(const TRunnerOptions& options, std::uint64_t physicalBytes) {
    const bool sweep = options.Mode == TRunnerOptions::TMode::Sweep;
    const bool movies = options.SweepMovies || !options.GifPath.isEmpty();
    const bool withPicture = sweep || !options.PngPath.isEmpty() || movies;
    const std::string what =
        "--cols " + std::to_string(options.Cols) + " --rows " + std::to_string(options.Rows);
    // The picture's sides are pixel counts in a signed 32-bit int.
    constexpr std::int64_t maxSide = std::numeric_limits<std::int32_t>::max() / CellPitch;
    if (withPicture && (options.Cols > maxSide || options.Rows > maxSide))
        throw EUsageError(what + ": the picture would be wider than " +
                          std::to_string(maxSide * CellPitch) + " pixels");

    std::optional<std::uint64_t> bytes =
        TMemoryBudget::RunBytes(options.Cols, options.Rows, withPicture);
    // A movie keeps the frame before the one it stores; its sides are at most 65535 pixels.
    if (movies && options.Cols <= maxSide && options.Rows <= maxSide)
        bytes =
            Add(bytes, TGifMovie::MemoryNeed(options.Cols * CellPitch, options.Rows * CellPitch));
    if (sweep) {
        // Runs at the same time each hold a lattice; every run keeps its curve, and in a whole
        // sweep its tile of the sheet, no larger than its picture.
        const std::uint64_t total = options.Betas.size() * options.Alphas.size();
        const auto shard = static_cast<std::uint64_t>(options.ShardIndex);
        const auto shards = static_cast<std::uint64_t>(options.ShardCount);
        const std::uint64_t runs = shard > total ? 0 : (total - shard) / shards + 1;
        const std::uint64_t concurrent = std::min<std::uint64_t>(runs, options.Jobs);
        const auto tileBytes = shards == 1 ? Multiply(static_cast<std::uint64_t>(options.Cols) *
                                                          static_cast<std::uint64_t>(options.Rows),
                                                      PictureBytesPerCell)
                                           : std::optional<std::uint64_t>(0);
        const auto perRunKept = Add(
            Multiply(static_cast<std::uint64_t>(options.Steps), sizeof(std::int32_t)), tileBytes);
        bytes = Add(bytes ? Multiply(*bytes, concurrent) : std::nullopt,
                    perRunKept ? Multiply(*perRunKept, runs) : std::nullopt);
    }
    if (!bytes)
        throw EUsageError(what + ": the lattice is too large to count its bytes");
    if (*bytes > physicalBytes)
        throw EUsageError(what + ": " + (sweep ? "the sweep needs " : "the lattice needs ") +
                          Readable(*bytes) + ", more than the " + Readable(physicalBytes) +
                          " of memory here");
}
