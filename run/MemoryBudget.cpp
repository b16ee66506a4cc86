#include "MemoryBudget.h"

#include "GifMovie.h"
#include "GrowthRun.h"
#include "MemoryBudgetState.h"
#include "MemoryBytes.h"
#include "MorphologySheet.h"
#include "SheetMerge.h"
#include "Sweep.h"
#include "UsageError.h"
#include "Workers.h"

#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <pthread.h>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The program itself, before any lattice; a sweep also loads the fonts of its sheet.
constexpr std::uint64_t ProcessBytes = std::uint64_t{6} << 20;
constexpr std::uint64_t SweepProcessBytes = std::uint64_t{10} << 20;
// What is mapped only once the work begins (oneTBB's scheduler, the allocator's rounding of large
// blocks, the writers' buffers): measured at 4 to 8 MiB beyond the lattice from 1001 x 1001 to
// 2001 x 2001, whatever its size.
constexpr std::uint64_t LaterMappings = std::uint64_t{16} << 20;

std::string Lattice(std::int32_t cols, std::int32_t rows) {
    return "--cols " + std::to_string(cols) + " --rows " + std::to_string(rows);
}

// A movie keeps the frame before the one it stores; a GIF's sides are at most 65535 pixels, so
// larger lattices never get that far.
TBytes MovieBytes(const TCrystalSetup& setup) {
    const auto [width, height] = TGrowthRun::PictureSides(setup);
    if (width > TGifMovie::MaxSide || height > TGifMovie::MaxSide)
        return 0;
    return TGifMovie::MemoryNeed(static_cast<int>(width), static_cast<int>(height));
}

// What one process of a sweep (or one part of it) needs: a fixed part, with what each run keeps
// to the end, and what each run holds while it goes.
struct TSweepNeed {
    TBytes Fixed;
    TBytes PerConcurrentRun;
    std::uint64_t Runs = 0;
};

TSweepNeed SweepNeed(const TRunnerOptions& options) {
    const TSweepPlan plan(options);
    // A whole sweep whose sheet is drawn keeps each run's picture as its tile.
    std::optional<TPictureSize> tile;
    if (plan.ShardCount == 1)
        if (const TMorphologySheet sheet(plan); sheet.Fits())
            tile = sheet.TileSize();
    const TSweep::TMemoryNeed runs =
        TSweep::MemoryNeed(plan, options.ShardIndex, options.Threads, true, tile);
    TSweepNeed need;
    need.Runs = runs.Runs;
    // Besides the sweep's own, each run's lines of the curves.
    const TBytes kept = AddBytes(runs.KeptPerRun, TBytes(plan.CurveBytes()));
    need.Fixed = AddBytes(TBytes(SweepProcessBytes), MultiplyBytes(kept, TBytes(need.Runs)));
    need.PerConcurrentRun = AddBytes(
        runs.PerConcurrentRun, options.SweepMovies ? MovieBytes(plan.Setup(0, 1)) : TBytes(0));
    return need;
}

void CheckPictureSides(const std::string& what, const TCrystalSetup& setup) {
    if (const auto fault = PictureSidesFault(setup))
        throw EUsageError(what + ": " + *fault);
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

std::string MemoryBudget::ReadableBytes(std::uint64_t bytes) {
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

std::optional<std::uint64_t> MemoryBudget::RunBytes(std::int32_t cols, std::int32_t rows,
                                                    bool withPicture, TLatticeKind kind,
                                                    int threads, TPrecision precision) {
    return TGrowthRun::MemoryNeed(
        {&DefaultModel(), kind, cols, rows, precision, threads, {}, {}, false, false, {}},
        withPicture);
}

std::uint64_t MemoryBudget::AvailableBytes(
    const std::string& meminfo, const std::string& cgroup,
    const std::function<std::optional<std::string>(const std::string&)>& readCgroupFile) {
    std::uint64_t available = std::numeric_limits<std::uint64_t>::max();
    std::istringstream lines(meminfo);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("MemAvailable:", 0) == 0)
            if (const auto kib = Number(line.substr(13)))
                available = MultiplyBytes(TBytes(*kib), TBytes(1024)).value_or(available);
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
        return AddBytes(need.Fixed, MultiplyBytes(need.PerConcurrentRun,
                                                  TBytes(static_cast<std::uint64_t>(workers))));
    }
    const TCrystalSetup setup = options.Setup();
    const bool movie = !options.GifPath.empty();
    // The crystal (with its rings when they are painted) and the canvas it is drawn into.
    const TBytes run = TGrowthRun::MemoryNeed(setup, movie || !options.PngPath.empty());
    // A resumed state's fields are freed once loaded, before the outputs copy anything.
    const TStateBytes state = StateBytes(options, setup);
    const TBytes copies =
        MaxBytes(state.Loading, AddBytes(CellsCopyBytes(options, setup), state.Writing));
    return AddBytes(AddBytes(AddBytes(AddBytes(TBytes(ProcessBytes), run), state.Library), copies),
                    movie ? MovieBytes(setup) : TBytes(0));
}

void MemoryBudget::Check(const TRunnerOptions& options, std::uint64_t limitBytes) {
    const bool sweep = options.Mode == TRunnerOptions::TMode::Sweep;
    const std::string what = Lattice(options.Cols, options.Rows);
    if (sweep || !options.PngPath.empty() || !options.GifPath.empty())
        CheckPictureSides(what, options.Setup());
    const TBytes bytes = Need(options);
    if (!bytes)
        throw EUsageError(what + ": the lattice is too large to count its bytes");
    if (*bytes > limitBytes)
        throw EUsageError(what + ": " + (sweep ? "the sweep needs " : "the lattice needs ") +
                          MemoryBudget::ReadableBytes(*bytes) + ", more than the " +
                          MemoryBudget::ReadableBytes(limitBytes) + " of memory free here");
}

int MemoryBudget::Workers(const TRunnerOptions& options, std::uint64_t limitBytes) {
    const TSweepNeed need = SweepNeed(options);
    auto workers = static_cast<std::uint64_t>(
        RunsAtOnce(need.Fixed, need.PerConcurrentRun, need.Runs, options.Jobs, limitBytes));
    // Each worker has a picture open at a time, and its temporary file may need a second one.
    struct rlimit files = {};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        workers =
            std::min<std::uint64_t>(workers, files.rlim_cur > 64 ? (files.rlim_cur - 32) / 2 : 1);
    return static_cast<int>(std::max<std::uint64_t>(workers, 1));
}

int MemoryBudget::RunsAtOnce(std::optional<std::uint64_t> fixed,
                             std::optional<std::uint64_t> perRun, std::uint64_t runs, int jobs,
                             std::uint64_t limitBytes) {
    std::uint64_t most = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(jobs, 1)),
                                                 std::max<std::uint64_t>(runs, 1));
    if (fixed && perRun && *perRun > 0 && limitBytes > *fixed)
        most = std::min(most, (limitBytes - *fixed) / *perRun);
    return static_cast<int>(std::max<std::uint64_t>(most, 1));
}

void MemoryBudget::CheckMerge(const TSweepPlan& plan, std::uint64_t limitBytes) {
    const std::string what = Lattice(plan.Cols, plan.Rows);
    CheckPictureSides(what, plan.Setup(0, 1));
    const TMorphologySheet sheet(plan);
    const TBytes bytes = AddBytes(
        TBytes(SweepProcessBytes),
        TSheetMerge::MemoryNeed(plan, sheet.Fits() ? sheet.TileSize() : TPictureSize{1, 1}));
    if (!bytes)
        throw EUsageError(what + ": the sweep is too large to count its bytes");
    if (*bytes > limitBytes)
        throw EUsageError(what + ": the merge needs " + MemoryBudget::ReadableBytes(*bytes) +
                          ", more than the " + MemoryBudget::ReadableBytes(limitBytes) +
                          " of memory free here");
}

namespace {

std::uint64_t Left(std::uint64_t limit, const std::string& status, const char* key) {
    constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();
    if (limit == none)
        return none;
    std::uint64_t used = 0;
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key, 0) == 0)
            if (const auto kib = Number(line.substr(std::string(key).size())))
                used = MultiplyBytes(TBytes(*kib), TBytes(1024)).value_or(none);
    return limit > used ? limit - used : 0;
}

std::uint64_t SoftLimit(int resource) {
    struct rlimit limit = {};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

} // namespace

MemoryBudget::TLimits MemoryBudget::Limits(std::uint64_t memory, const std::string& status,
                                           std::uint64_t addressLimit, std::uint64_t dataLimit) {
    return {memory, Left(addressLimit, status, "VmSize:"), Left(dataLimit, status, "VmData:")};
}

MemoryBudget::TLimits MemoryBudget::Limits() {
    return Limits(AvailableBytes(), ReadFile("/proc/self/status").value_or(""),
                  SoftLimit(RLIMIT_AS), SoftLimit(RLIMIT_DATA));
}

MemoryBudget::TThreadBytes MemoryBudget::ThreadBytes() {
    const long page = sysconf(_SC_PAGE_SIZE);
    const std::uint64_t guard = page > 0 ? static_cast<std::uint64_t>(page) : 4096;
    // glibc's own default, taken from RLIMIT_STACK at start-up, is what std::thread gets.
    std::size_t stack = std::size_t{8} << 20;
    pthread_attr_t attributes;
    if (pthread_getattr_default_np(&attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
    }
    TThreadBytes bytes;
    bytes.Stack = stack + guard;
    bytes.EngineStack =
        tbb::global_control::active_value(tbb::global_control::thread_stack_size) + guard;
    // glibc reserves a heap of 64 MiB (twice the largest mmap threshold) for each arena it
    // gives a thread, whether the thread uses it or not.
    bytes.Arena = std::uint64_t{64} << 20;
    return bytes;
}

MemoryBudget::TPlan MemoryBudget::Plan(const TRunnerOptions& options, const TLimits& limits,
                                       const TThreadBytes& threadBytes) {
    // The tighter of the memory free and the address space left is the one a refusal names.
    Check(options, limits.Memory <= limits.Address ? limits.Memory
                                                   : std::numeric_limits<std::uint64_t>::max());
    const bool sweep = options.Mode == TRunnerOptions::TMode::Sweep;
    const int cores = TWorkers::Cores();
    const int perRun = std::max(0, std::min({options.Threads, options.Rows, cores}) - 1);
    TBytes fixed;
    TBytes perConcurrentRun = 0;
    int most = 1;
    if (sweep) {
        const TSweepNeed need = SweepNeed(options);
        fixed = need.Fixed;
        perConcurrentRun = need.PerConcurrentRun;
        most = Workers(options, limits.Memory);
    } else {
        fixed = Need(options);
    }
    const auto engineFor = [&](int workers) {
        return sweep ? std::min(cores - 1, workers * perRun) : perRun;
    };
    // The address space and the data each run at once and each engine thread take; a single
    // run goes on the calling thread.
    struct TNeed {
        TBytes Memory, Address, Data;
    };
    const auto needOf = [&](int workers, int engine) {
        const auto w = static_cast<std::uint64_t>(workers);
        const auto e = static_cast<std::uint64_t>(engine);
        const TBytes memory = AddBytes(fixed, MultiplyBytes(perConcurrentRun, TBytes(w)));
        const TBytes stacks =
            AddBytes(MultiplyBytes(TBytes(sweep ? w : 0), TBytes(threadBytes.Stack)),
                     MultiplyBytes(TBytes(e), TBytes(threadBytes.EngineStack)));
        // glibc gives at most eight arenas a core; threads beyond share them.
        const std::uint64_t arenas = std::min<std::uint64_t>(
            (sweep ? w : 0) + e, static_cast<std::uint64_t>(8) * static_cast<std::uint64_t>(cores));
        const TBytes data = AddBytes(AddBytes(memory, stacks), TBytes(LaterMappings));
        return TNeed{
            memory, AddBytes(data, MultiplyBytes(TBytes(arenas), TBytes(threadBytes.Arena))), data};
    };
    const auto fits = [&](const TNeed& need) {
        return need.Memory && need.Address && need.Data && *need.Memory <= limits.Memory &&
               *need.Address <= limits.Address && *need.Data <= limits.Data;
    };
    for (int workers = most; workers >= 1; --workers)
        if (fits(needOf(workers, engineFor(workers))))
            return {workers, engineFor(workers)};
    // One run at a time, on fewer engine threads: the results are the same on any number.
    for (int engine = engineFor(1) - 1; engine >= 0; --engine)
        if (fits(needOf(1, engine)))
            return {1, engine};
    const TNeed need = needOf(1, 0);
    const std::string what = Lattice(options.Cols, options.Rows);
    const std::string needs = sweep ? "the sweep needs " : "the lattice needs ";
    if (!need.Address || !need.Data)
        throw EUsageError(what + ": the work is too large to count its bytes");
    if (*need.Address > limits.Address)
        throw EUsageError(what + ": " + needs + MemoryBudget::ReadableBytes(*need.Address) +
                          " of address space, more than the " +
                          MemoryBudget::ReadableBytes(limits.Address) +
                          " left under this process's limit (ulimit -v)");
    throw EUsageError(what + ": " + needs + MemoryBudget::ReadableBytes(*need.Data) +
                      " of data, more than the " + MemoryBudget::ReadableBytes(limits.Data) +
                      " left under this process's limit (ulimit -d)");
}
