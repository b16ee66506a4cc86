#pragma once

#include "RunnerOptions.h"

#include <cstdint>
#include <functional>
#include <string>

// What the work tells the front end that started it, and asks of it.
struct TRunContext {
    // Takes one message; the text is one line but may hold control characters from a path.
    std::function<void(const std::string& message)> Say;
    // Asked between ticks and between runs; true ends the work as interrupted.
    std::function<bool()> StopRequested;
    // A progress line on standard error.
    bool ShowProgress = false;
    // Told, on the calling thread, how far the work has come: ticks of a single run, runs of a
    // sweep; empty for none.
    std::function<void(std::int64_t done, std::int64_t total)> OnProgress;
    // Standard output was closed when the program started: a curve meant for it cannot go there.
    bool StandardOutputClosed = false;
};

enum class TFilesOutcome { Done, Failed, Interrupted };

// The runs of a run description and the files they write, the same for every front end. Every
// output goes through one checked writer and is put in place only whole. Failed: a run failed or
// an output could not be written (said through Say); Interrupted: a stop was asked for, and what
// was kept was said. Throws EUsageError, before anything is written, for work that does not fit in
// the memory free here and for a directory that holds another sweep.
namespace RunFiles {

// One run: its curve, field, picture and movie.
TFilesOutcome Single(const TRunnerOptions& options, const TRunContext& context);
// A sweep, or one part of it, into its directory.
TFilesOutcome Sweep(const TRunnerOptions& options, const TRunContext& context);
// The parts of a sharded sweep merged into its curves and sheet.
TFilesOutcome Merge(const TRunnerOptions& options, const TRunContext& context);

} // namespace RunFiles
