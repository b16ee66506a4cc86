#pragma once

#include "Crystal.h"

#include "RunnerOptions.h"
#include "SweepPlan.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

// Refuses, before anything is allocated, work that would not fit in the memory this process may
// use, rather than letting an allocation fail half-way; and tells a sweep how many runs fit at
// once.
namespace MemoryBudget {

// Bytes one run of Frostbloom's model holds at once: its lattice on that many threads in that
// precision and, when drawn, its picture. Empty when the count overflows.
std::optional<std::uint64_t> RunBytes(std::int32_t cols, std::int32_t rows, bool withPicture,
                                      TLatticeKind kind = TLatticeKind::Square, int threads = 1,
                                      TPrecision precision = TPrecision::Extended);

// The least of the memory free on the machine and what the control groups this process is in
// still allow (a container's or a cluster job's memory.max, or version 1's
// memory.limit_in_bytes).
std::uint64_t AvailableBytes();
// The same from given texts of /proc/meminfo, /proc/self/cgroup and a reader of the cgroup files
// (relative to /sys/fs/cgroup), so that it can be checked without a machine to match.
std::uint64_t
AvailableBytes(const std::string& meminfo, const std::string& cgroup,
               const std::function<std::optional<std::string>(const std::string&)>& readCgroupFile);

// What this process may still take: memory (the machine's free memory and the control groups),
// address space (RLIMIT_AS, `ulimit -v`) and data (RLIMIT_DATA, `ulimit -d`), each less what the
// process uses already. Threads count against the latter two beyond the memory they touch: each
// has a stack, and each may have an allocator arena of its own reserved in the address space.
struct TLimits {
    std::uint64_t Memory = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t Address = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t Data = std::numeric_limits<std::uint64_t>::max();
};
TLimits Limits();
// The same from the texts of /proc/self/status and the two limits' soft values.
TLimits Limits(std::uint64_t memory, const std::string& status, std::uint64_t addressLimit,
               std::uint64_t dataLimit);

// What each thread takes beside the memory it touches: its stack, in the address space and the
// data, and its allocator arena, in the address space only.
struct TThreadBytes {
    std::uint64_t Stack = 0;       // a thread of the sweep's runs
    std::uint64_t EngineStack = 0; // one of the engine's workers
    std::uint64_t Arena = 0;
};
TThreadBytes ThreadBytes();

// How the work is run within the limits: runs at once and the engine's worker threads beside the
// threads that run them.
struct TPlan {
    int Workers = 1;
    int EngineThreads = 0;
};
// The work within the limits, with as many runs at once and engine threads as fit (never more
// than asked for). Throws EUsageError, in one line naming the limit, when not one run fits.
TPlan Plan(const TRunnerOptions& options, const TLimits& limits,
           const TThreadBytes& threads = ThreadBytes());

// A count of bytes as people read it: "19.6 MiB".
std::string ReadableBytes(std::uint64_t bytes);

// The plan in one line, for the person who starts the work before it starts: the memory it needs
// (a sweep's for each run and for the whole), the runs at once and the engine's worker threads,
// against the memory free.
std::string PlanText(const TRunnerOptions& options, const TPlan& plan, const TLimits& limits);
// The memory of the plan alone, short enough to follow a progress line: "about 19.6 MiB", a
// sweep's with its runs at once.
std::string NeedText(const TRunnerOptions& options, const TPlan& plan);
// The plan's memory against the memory free, within a terminal's line: "the run needs about
// 19.6 MiB of 20.6 GiB free".
std::string BriefPlanText(const TRunnerOptions& options, const TPlan& plan, const TLimits& limits);
// The same for the work as it would run here now; throws EUsageError, in one line, for work that
// would not fit, as the work itself would.
std::string PlanText(const TRunnerOptions& options);

// The peak of the whole process for the work, with `workers` runs at a time in a sweep. Empty
// when the count overflows.
std::optional<std::uint64_t> Need(const TRunnerOptions& options, int workers = 1);

// Throws EUsageError naming --cols and --rows when not even one run of the work fits in
// limitBytes.
void Check(const TRunnerOptions& options, std::uint64_t limitBytes);
// How many runs of a sweep may go at once: no more than --jobs, the runs there are, what fits in
// limitBytes and what the descriptors allow.
int Workers(const TRunnerOptions& options, std::uint64_t limitBytes);
// How many of runs may go at once, each holding perRun bytes beside the fixed bytes of the whole:
// no more than jobs and the runs, and no more than fit in limitBytes; at least one. A count that
// overflowed (empty) limits nothing.
int RunsAtOnce(std::optional<std::uint64_t> fixed, std::optional<std::uint64_t> perRun,
               std::uint64_t runs, int jobs, std::uint64_t limitBytes);
// Throws EUsageError when merging the parts of the sweep would not fit in limitBytes.
void CheckMerge(const TSweepPlan& plan, std::uint64_t limitBytes);

} // namespace MemoryBudget
