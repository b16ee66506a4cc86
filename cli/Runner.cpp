#include "Runner.h"

#include "CommandLine.h"
#include "MemoryBudget.h"
#include "Progress.h"
#include "Quoted.h"
#include "RunFiles.h"
#include "StopSignal.h"
#include "UsageError.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// Every message is one line, even when it quotes a value or a path with a line break in it.
void Say(const std::string& message) {
    std::string line = message;
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20)
            c = '?';
    std::fprintf(stderr, "frostbloom-run: %s\n", line.c_str());
}

// Set when the runner was started with standard output closed: a curve meant for it has
// nowhere to go.
bool StandardOutputClosed = false;

// Started with a standard descriptor closed, the first file opened would take its number, and
// messages or the curve would land in an output. /dev/null takes the place instead.
void OpenStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (opened != fd)
                std::_Exit(1);
            StandardOutputClosed = StandardOutputClosed || fd == STDOUT_FILENO;
        }
}

// Whether text is well-formed UTF-8: no stray or missing continuation bytes, no overlong forms,
// no surrogates, nothing beyond U+10FFFF.
bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t length = byte < 0x80                    ? 1
                                   : byte >= 0xC2 && byte <= 0xDF ? 2
                                   : byte >= 0xE0 && byte <= 0xEF ? 3
                                   : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                                  : 0;
        if (length == 0 || i + length > text.size())
            return false;
        std::uint32_t point = length == 1 ? byte : byte & (0x7FU >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            point = (point << 6) | (next & 0x3FU);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// The text with each byte that is not part of UTF-8 shown as U+FFFD.
std::string ShownAsUtf8(std::string_view text) {
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t length = 4;
        while (length > 0 && (i + length > text.size() || !IsUtf8(text.substr(i, length))))
            --length;
        if (length == 0) {
            shown += "\xEF\xBF\xBD";
            continue;
        }
        shown += text.substr(i, length);
        i += length - 1;
    }
    return shown;
}

// Names and values are read as UTF-8; a name with other bytes would be written under another.
// Returns the first argument that is not UTF-8, shown with its bad bytes replaced.
std::optional<std::string> NotUtf8(int argc, char** argv, std::vector<std::string>& arguments) {
    for (int i = 0; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
        if (!IsUtf8(arguments.back()))
            return ShownAsUtf8(arguments.back());
    }
    return std::nullopt;
}

// A sweep holds a file per worker at once; the soft limit on descriptors is often far below what
// the system allows.
void RaiseDescriptorLimit() {
    struct rlimit limit = {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// The exit status of the work; an interrupted one ends by its signal, as the shell expects.
int Status(TFilesOutcome outcome) {
    if (outcome == TFilesOutcome::Interrupted)
        StopSignal::ExitBySignal();
    return outcome == TFilesOutcome::Done ? 0 : 1;
}

} // namespace

int Runner::Main(int argc, char** argv) {
    OpenStandardDescriptors();
    RaiseDescriptorLimit();
    std::vector<std::string> arguments;
    if (const std::optional<std::string> bad = NotUtf8(argc, argv, arguments)) {
        Say(Quoted(*bad) + " is not UTF-8 text; the runner reads every name and value as UTF-8");
        return 2;
    }

    TRunnerOptions options;
    try {
        options = CommandLine::Parse(arguments);
    } catch (const EUsageError& error) {
        Say(error.what());
        return 2;
    }

    StopSignal::Install();
    TRunContext context;
    context.Say = Say;
    context.StopRequested = StopSignal::Requested;
    context.ShowProgress = TProgress::StandardErrorIsTerminal();
    context.StandardOutputClosed = StandardOutputClosed;

    try {
        switch (options.Mode) {
        case TRunnerOptions::TMode::Help:
            std::fputs(CommandLine::HelpText().c_str(), stdout);
            return 0;
        case TRunnerOptions::TMode::Version:
            std::fputs(CommandLine::VersionText().c_str(), stdout);
            return 0;
        case TRunnerOptions::TMode::Single:
        case TRunnerOptions::TMode::Sweep:
            if (options.PlanOnly) {
                const std::string plan = MemoryBudget::PlanText(options) + "\n";
                if (std::fputs(plan.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
                    Say("cannot write the plan to standard output");
                    return 1;
                }
                return 0;
            }
            return Status(options.Mode == TRunnerOptions::TMode::Single
                              ? RunFiles::Single(options, context)
                              : RunFiles::Sweep(options, context));
        case TRunnerOptions::TMode::Sheet:
            return Status(RunFiles::Merge(options, context));
        }
    } catch (const EUsageError& error) {
        Say(error.what());
        return 2;
    } catch (const std::bad_alloc&) {
        Say("Out of memory");
        return 1;
    }
    return 1;
}
