#include "MemoryBudget.h"

#include "GifMovie.h"
#include "GrowthModel.h"
#include "GrowthRun.h"
#include "MorphologySheet.h"
#include "Sweep.h"
#include "UsageError.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using TBytes = std::optional<std::uint64_t>;

// The program itself, before any lattice; a sweep also loads the fonts of its sheet.
constexpr std::uint64_t ProcessBytes = std::uint64_t{6} << 20;
constexpr std::uint64_t SweepProcessBytes = std::uint64_t{10} << 20;
// A run of a sweep kept to the end: its place in the lists and its result.
constexpr std::uint64_t SweepRunBytes = 2 * sizeof(std::size_t) + sizeof(TSweep::TRunResult);
// A line of curves.csv: two values of at most 100 characters, a step and a count; the text can
// be copied once while it grows.
constexpr std::uint64_t CurveLineBytes(std::size_t valueTexts) {
    return 2 * (valueTexts + 1 + 1 + 10 + 1 + 10 + 1);
}
// No machine has more processors than Linux supports.
constexpr int MostJobs = 8192;

TBytes Multiply(TBytes a, TBytes b) {
    std::uint64_t product = 0;
    if (!a || !b || __builtin_mul_overflow(*a, *b, &product))
        return std::nullopt;
    return product;
}

TBytes Add(TBytes a, TBytes b) {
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

std::string Lattice(std::int32_t cols, std::int32_t rows) {
    return "--cols " + std::to_string(cols) + " --rows " + std::to_string(rows);
}

// The picture in 8-bit grey, its size set by the lattice's kind.
TBytes PictureBytes(TLatticeKind kind, std::int32_t cols, std::int32_t rows) {
    const TPictureGeometry geometry = PictureGeometryOf(kind);
    return Multiply(TBytes(static_cast<std::uint64_t>(geometry.Width(cols, rows))),
                    TBytes(static_cast<std::uint64_t>(geometry.Height(rows))));
}

// A movie keeps the frame before the one it stores; a GIF's sides are at most 65535 pixels, so
// larger lattices never get that far.
TBytes MovieBytes(const TRunnerOptions& options) {
    const bool movies = options.SweepMovies || !options.GifPath.empty();
    const TPictureGeometry geometry = PictureGeometryOf(options.Lattice);
    const std::int64_t width = geometry.Width(options.Cols, options.Rows);
    const std::int64_t height = geometry.Height(options.Rows);
    if (!movies || width > TGifMovie::MaxSide || height > TGifMovie::MaxSide)
        return 0;
    return TGifMovie::MemoryNeed(static_cast<int>(width), static_cast<int>(height));
}

// What one process of a sweep (or one part of it) needs: a fixed part, what each run keeps to the
// end, and what each run holds while it goes.
struct TSweepNeed {
    TBytes Fixed;
    TBytes PerConcurrentRun;
    std::uint64_t Runs = 0;
};

TSweepNeed SweepNeed(const TRunnerOptions& options) {
    const std::uint64_t total = options.RowValues().size() * options.ColumnValues().size();
    const auto shard = static_cast<std::uint64_t>(options.ShardIndex);
    const auto shards = static_cast<std::uint64_t>(options.ShardCount);
    TSweepNeed need;
    need.Runs = shard > total ? 0 : (total - shard) / shards + 1;
    const TBytes picture = PictureBytes(options.Lattice, options.Cols, options.Rows);
    const TBytes lattice = MemoryBudget::RunBytes(
        options.Cols, options.Rows, false, options.Lattice, options.Threads, options.Precision);
    // A run draws its picture into its canvas, then, in a whole sweep whose sheet is drawn,
    // shrinks it to its tile; a tile of the picture's own size is the canvas itself, kept beyond
    // the run and counted there.
    TBytes drawing = picture;
    TBytes tile = 0;
    if (shards == 1) {
        const TSweepPlan plan(options);
        const TMorphologySheet sheet(plan);
        if (sheet.Fits()) {
            tile = picture;
            drawing = 0;
            const TPictureSize size = sheet.TileSize();
            const TPictureGeometry geometry = PictureGeometryOf(options.Lattice);
            if (size != TPictureSize{static_cast<int>(geometry.Width(options.Cols, options.Rows)),
                                     static_cast<int>(geometry.Height(options.Rows))}) {
                tile = static_cast<std::uint64_t>(size.Width) *
                       static_cast<std::uint64_t>(size.Height);
                // The picture, while it is shrunk into its tile (and a row of sums).
                drawing = picture;
            }
        }
    }
    // Kept per run: its bookkeeping, its developed counts and its curve's text, and its tile.
    const TBytes steps = static_cast<std::uint64_t>(options.Steps);
    std::size_t longest = 0;
    for (const auto* values : {&options.RowValues(), &options.ColumnValues()}) {
        std::size_t text = 0;
        for (const TSweepValue& value : *values)
            text = std::max(text, value.Text.size());
        longest += text;
    }
    const TBytes line = sizeof(std::int32_t) + CurveLineBytes(longest);
    const TBytes kept = Add(Add(TBytes(SweepRunBytes), Multiply(steps, line)), tile);
    need.Fixed = Add(TBytes(SweepProcessBytes), Multiply(kept, TBytes(need.Runs)));
    need.PerConcurrentRun = Add(Add(lattice, drawing), MovieBytes(options));
    return need;
}

void CheckPictureSides(const std::string& what, TLatticeKind kind, std::int32_t cols,
                       std::int32_t rows) {
    if (!PictureGeometryOf(kind).SidesFitAnInt(cols, rows))
        throw EUsageError(what + ": the picture would be wider than " +
                          std::to_string(std::numeric_limits<std::int32_t>::max()) + " pixels");
}

std::optional<std::uint64_t> Number(const std::string& text) {
    std::uint64_t value = 0;
    std::istringstream in(text);
    if (!(in >> value))
        return std::nullopt;
    return value;
}

std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

std::optional<std::uint64_t> MemoryBudget::RunBytes(std::int32_t cols, std::int32_t rows,
                                                    bool withPicture, TLatticeKind kind,
                                                    int threads, TPrecision precision) {
    const TBytes lattice = CrystalMemoryNeed(
        {TModelKind::Frostbloom, kind, cols, rows, precision, threads, {}, {}, false});
    // The picture is the canvas the run draws into, not a copy of it.
    return withPicture ? Add(lattice, PictureBytes(kind, cols, rows)) : lattice;
}

std::uint64_t MemoryBudget::AvailableBytes(
    const std::string& meminfo, const std::string& cgroup,
    const std::function<std::optional<std::string>(const std::string&)>& readCgroupFile) {
    std::uint64_t available = std::numeric_limits<std::uint64_t>::max();
    std::istringstream lines(meminfo);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("MemAvailable:", 0) == 0)
            if (const auto kib = Number(line.substr(13)))
                available = Multiply(TBytes(*kib), TBytes(1024)).value_or(available);
    // Every group up to the root may set a limit, less what the group uses already.
    const auto walk = [&](std::string path, const std::string& mount, const char* limitName,
                          const char* usageName) {
        for (;;) {
            const std::string dir = mount + (path == "/" ? "" : path) + "/";
            const auto limit = readCgroupFile(dir + limitName);
            const auto used = readCgroupFile(dir + usageName);
            if (limit && limit->rfind("max", 0) != 0)
                if (const auto max = Number(*limit)) {
                    const std::uint64_t current = used ? Number(*used).value_or(0) : 0;
                    available = std::min(available, *max > current ? *max - current : 0);
                }
            if (path.empty() || path == "/")
                break;
            const std::size_t slash = path.rfind('/');
            path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
        }
    };
    std::istringstream groups(cgroup);
    for (std::string line; std::getline(groups, line);) {
        // Version 2: "0::/path". Version 1: "N:memory:/path", among other controllers' lines.
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
        const std::string path = line.substr(second + 1);
        if (line.rfind("0::", 0) == 0)
            walk(path, "", "memory.max", "memory.current");
        else if (controllers.find(",memory,") != std::string::npos)
            walk(path, "/memory", "memory.limit_in_bytes", "memory.usage_in_bytes");
    }
    return available;
}

std::uint64_t MemoryBudget::AvailableBytes() {
    const auto meminfo = ReadFile("/proc/meminfo");
    const auto cgroup = ReadFile("/proc/self/cgroup");
    std::uint64_t available =
        AvailableBytes(meminfo.value_or(""), cgroup.value_or(""), [](const std::string& path) {
            return ReadFile("/sys/fs/cgroup" + (path.rfind('/', 0) == 0 ? path : "/" + path));
        });
    if (!meminfo) {
        const long pages = sysconf(_SC_AVPHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGE_SIZE);
        if (pages > 0 && pageSize > 0)
            available = std::min(available, static_cast<std::uint64_t>(pages) *
                                                static_cast<std::uint64_t>(pageSize));
    }
    return available;
}

std::optional<std::uint64_t> MemoryBudget::Need(const TRunnerOptions& options, int workers) {
    if (options.Mode == TRunnerOptions::TMode::Sweep) {
        const TSweepNeed need = SweepNeed(options);
        return Add(need.Fixed,
                   Multiply(need.PerConcurrentRun, TBytes(static_cast<std::uint64_t>(workers))));
    }
    const bool withPicture = !options.PngPath.empty() || !options.GifPath.empty();
    // The crystal (with its rings when they are painted) and the canvas it is drawn into.
    const TBytes run =
        Add(CrystalMemoryNeed(options.Setup()),
            withPicture ? PictureBytes(options.Lattice, options.Cols, options.Rows) : 0);
    return Add(Add(TBytes(ProcessBytes), run), MovieBytes(options));
}

void MemoryBudget::Check(const TRunnerOptions& options, std::uint64_t limitBytes) {
    const bool sweep = options.Mode == TRunnerOptions::TMode::Sweep;
    const std::string what = Lattice(options.Cols, options.Rows);
    if (sweep || !options.PngPath.empty() || !options.GifPath.empty())
        CheckPictureSides(what, options.Lattice, options.Cols, options.Rows);
    if (sweep && options.Jobs > MostJobs)
        throw EUsageError("--jobs: '" + std::to_string(options.Jobs) + "' is more than the " +
                          std::to_string(MostJobs) + " processors any machine has");

    const TBytes bytes = Need(options);
    if (!bytes)
        throw EUsageError(what + ": the lattice is too large to count its bytes");
    if (*bytes > limitBytes)
        throw EUsageError(what + ": " + (sweep ? "the sweep needs " : "the lattice needs ") +
                          Readable(*bytes) + ", more than the " + Readable(limitBytes) +
                          " of memory free here");
}

int MemoryBudget::Workers(const TRunnerOptions& options, std::uint64_t limitBytes) {
    const TSweepNeed need = SweepNeed(options);
    std::uint64_t workers = std::min<std::uint64_t>(static_cast<std::uint64_t>(options.Jobs),
                                                    std::max<std::uint64_t>(need.Runs, 1));
    if (need.Fixed && need.PerConcurrentRun && *need.PerConcurrentRun > 0 &&
        limitBytes > *need.Fixed)
        workers = std::min(workers, (limitBytes - *need.Fixed) / *need.PerConcurrentRun);
    // Each worker has a picture open at a time, and its temporary file may need a second one.
    struct rlimit files = {};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        workers =
            std::min<std::uint64_t>(workers, files.rlim_cur > 64 ? (files.rlim_cur - 32) / 2 : 1);
    return static_cast<int>(std::max<std::uint64_t>(workers, 1));
}

void MemoryBudget::CheckMerge(const TSweepPlan& plan, std::uint64_t limitBytes) {
    const std::string what = Lattice(plan.Cols, plan.Rows);
    CheckPictureSides(what, plan.Lattice, plan.Cols, plan.Rows);
    const TBytes runs = plan.RunCount();
    const TBytes steps = static_cast<std::uint64_t>(plan.Steps);
    // Per run: its developed counts, its curve's text, its tile and a missing run's name; one
    // picture at a time is read and shrunk.
    const TBytes perRun =
        Add(Add(Multiply(steps, TBytes(sizeof(std::int32_t) + CurveLineBytes(200))),
                PictureBytes(plan.Lattice, plan.Cols, plan.Rows)),
            TBytes(SweepRunBytes + 2 * sizeof(std::string) + 220));
    const TBytes bytes = Add(Add(TBytes(SweepProcessBytes), Multiply(runs, perRun)),
                             PictureBytes(plan.Lattice, plan.Cols, plan.Rows));
    if (!bytes)
        throw EUsageError(what + ": the sweep is too large to count its bytes");
    if (*bytes > limitBytes)
        throw EUsageError(what + ": the merge needs " + Readable(*bytes) + ", more than the " +
                          Readable(limitBytes) + " of memory free here");
}
