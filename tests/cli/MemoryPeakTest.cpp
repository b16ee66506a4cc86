#include "CommandLine.h"
#include "Gravner3dModel.h"
#include "MemoryBudget.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The most memory the runner held at once (its maximum resident set), in bytes.
std::uint64_t PeakBytes(const QStringList& arguments, const QString& dir) {
    std::vector<std::string> texts{FROSTBLOOM_RUN};
    texts.reserve(static_cast<std::size_t>(arguments.size()) + 1);
    for (const QString& argument : arguments)
        texts.push_back(argument.toStdString());
    std::vector<char*> argv;
    argv.reserve(texts.size() + 1);
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, QFile::encodeName(dir).constData());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    if (spawned != 0)
        return 0;
    int status = 0;
    struct rusage usage = {};
    EXPECT_EQ(wait4(child, &status, 0, &usage), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << arguments.join(' ').toStdString();
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

// The estimate that the runner checks against free memory holds the peak it then reaches, and
// lies no more than mostAbove above it, beside the unmade bytes it counts that the run never
// allocates.
void CheckPeak(const QStringList& arguments, double mostAbove, const QString& dirPath,
               std::uint64_t unmade = 0) {
    const std::string line = arguments.join(' ').toStdString();
    std::vector<std::string> words{"frostbloom-run"};
    for (const QString& argument : arguments)
        words.push_back(argument.toStdString());
    const TRunnerOptions options = CommandLine::Parse(words);
    const int workers = options.Mode == TRunnerOptions::TMode::Sweep
                            ? MemoryBudget::Workers(options, MemoryBudget::AvailableBytes())
                            : 1;
    const auto estimate = static_cast<double>(*MemoryBudget::Need(options, workers));
    const auto peak = static_cast<double>(PeakBytes(arguments, dirPath));
    std::printf("%s: estimate %.1f MiB, peak %.1f MiB\n", line.c_str(), estimate / (1 << 20),
                peak / (1 << 20));
    EXPECT_GE(estimate, 0.90 * peak) << line << ": estimate " << estimate / (1 << 20)
                                     << " MiB, peak " << peak / (1 << 20) << " MiB";
    EXPECT_LE(estimate, (1 + mostAbove) * peak + static_cast<double>(unmade))
        << line << ": estimate " << estimate / (1 << 20) << " MiB, peak " << peak / (1 << 20)
        << " MiB";
}

// The estimate that the runner checks against free memory, beside the peak it then reaches.
TEST(MemoryPeak, TheEstimateHoldsTheMeasuredPeak) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory is no part of the estimate";
#endif
    // Two runs at once reach their peaks at moments that vary from one run to the next, so for
    // them the estimate is an upper bound that the measured peak may stay well below: each run's
    // peak is the short shrinking of its picture to a tile, and the two seldom meet, so the
    // measured peak lies between one run's peak with the other's lattice and the estimate. The
    // same sweep one run at a time holds the estimate of one run's peak to the tight bound.
    const std::uint64_t flags = *TGravner3dModel::UpdatedFlagsBytes(200, 120);
    const struct {
        QStringList Arguments;
        double MostAbove;
        std::uint64_t Unmade = 0;
    } cases[] = {
        {{"--cols", "1000", "--rows", "1000", "--steps", "2", "--curve", "/dev/null"}, 0.10},
        {{"--cols", "1000", "--rows", "1000", "--steps", "2", "--curve", "/dev/null", "--png",
          "p.png"},
         0.10},
        // A tile of the picture's own size, then two runs at once whose tiles are shrunk.
        {{"--cols", "2000", "--rows", "2000", "--steps", "2", "--out", "one"}, 0.10},
        {{"--cols", "1200", "--rows", "1200", "--steps", "2", "--beta", "0.3,0.4", "--jobs", "1",
          "--out", "one-at-a-time"},
         0.10},
        {{"--cols", "1200", "--rows", "1200", "--steps", "2", "--beta", "0.3,0.4", "--jobs", "2",
          "--out", "two"},
         0.60},
        // The 3D model holds a wedge, but a mesh reads the whole domain's flags: the model's
        // copy, kept up to date from tick to tick, and the mesh's own, each a byte a cell.
        {{"--model", "gg3d", "--radius", "200", "--height", "120", "--steps", "3", "--threads", "1",
          "--curve", "/dev/null", "--mesh", "m.stl"},
         0.10},
        // Without an output that reads them the flags are never made, but the estimate, which
        // cannot tell, counts the model's copy; the rest is held to the tight bound.
        {{"--model", "gg3d", "--radius", "200", "--height", "120", "--steps", "3", "--threads", "1",
          "--curve", "/dev/null"},
         0.10,
         flags},
    };
    for (const auto& [arguments, mostAbove, unmade] : cases) {
        const QTemporaryDir dir;
        CheckPeak(arguments, mostAbove, dir.path(), unmade);
    }
}

// A state is written a few rows at a time from the crystal, and read straight into the arrays the
// crystal loads: a 3D state's whole-domain fields are many times the wedge the model holds, so a
// copy of them, let alone several, would leave the estimate far behind.
TEST(MemoryPeak, StatesFitTheEstimate) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory is no part of the estimate";
#endif
    QTemporaryDir dir;
    const QString state = dir.filePath("s.h5");
    const QStringList grow{"--model",   "gg3d",     "--preset", "plate",    "--radius",
                           "120",       "--height", "60",       "--steps",  "3",
                           "--threads", "1",        "--curve",  "/dev/null"};
    // The flags the estimate counts for the model are never made for a state alone.
    CheckPeak(grow + QStringList{"--state", state}, 0.70, dir.path());
    // Loading holds the fields whole once, and frees them before the ticks.
    CheckPeak({"--resume", state, "--steps", "4", "--threads", "1", "--curve", "/dev/null",
               "--state", dir.filePath("t.h5")},
              0.10, dir.path());
    // A flat model whose cells are copied whole for the state.
    CheckPeak({"--model", "gravner-griffeath", "--radius", "600", "--steps", "2", "--threads", "1",
               "--curve", "/dev/null", "--state", state},
              0.30, dir.path());
}

// A container's or a cluster job's limit counts as much as the machine's free memory.
TEST(MemoryBudget, TheSmallestLimitOfMachineAndControlGroupsCounts) {
    const std::string meminfo = "MemTotal: 24000000 kB\nMemAvailable: 20000000 kB\n";
    const struct {
        const char* Cgroup;
        std::vector<std::pair<std::string, std::string>> Files;
        std::uint64_t Expected;
    } cases[] = {
        {"", {}, 20000000ULL * 1024},
        {"0::/job\n", {{"/job/memory.max", "max\n"}}, 20000000ULL * 1024},
        {"0::/job\n",
         {{"/job/memory.max", "1073741824\n"}, {"/job/memory.current", "73741824\n"}},
         1000000000ULL},
        // A parent's limit binds its children too.
        {"0::/slurm/job_7/step_0\n",
         {{"/slurm/job_7/step_0/memory.max", "max\n"},
          {"/slurm/job_7/memory.max", "4294967296\n"},
          {"/slurm/job_7/memory.current", "294967296\n"}},
         4000000000ULL},
        // Version 1, where the memory controller has a hierarchy of its own.
        {"4:memory:/docker/abc\n3:cpu,cpuacct:/docker/abc\n0::/\n",
         {{"/memory/docker/abc/memory.limit_in_bytes", "2147483648\n"},
          {"/memory/docker/abc/memory.usage_in_bytes", "147483648\n"},
          {"/memory/memory.limit_in_bytes", "9223372036854771712\n"}},
         2000000000ULL},
        {"4:memory:/\n", {{"/memory/memory.limit_in_bytes", "1000000000\n"}}, 1000000000ULL},
    };
    for (const auto& c : cases) {
        const auto read = [&](const std::string& path) -> std::optional<std::string> {
            for (const auto& [name, text] : c.Files)
                if (name == path)
                    return text;
            return std::nullopt;
        };
        EXPECT_EQ(MemoryBudget::AvailableBytes(meminfo, c.Cgroup, read), c.Expected) << c.Cgroup;
    }
}

} // namespace
