#include "RunFilesWork.h"

#include "EngineThreads.h"
#include "GrowthRun.h"
#include "MemoryBudget.h"
#include "OutputFile.h"
#include "Progress.h"
#include "RunOutputs.h"
#include "StateFile.h"
#include "Workers.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The engine's threads that the system refuses, or that do not fit in the process's limits, are
// done without: the run's results are the same on any number of them.
void LimitEngineThreads(const TRunContext& context, int threads, std::int32_t rows, int planned) {
    const int asked = std::min({threads, rows, TWorkers::Cores()}) - 1;
    const int wanted = std::min(asked, planned);
    if (wanted < asked)
        context.Say("the process's limits hold " + std::to_string(wanted) + " of " +
                    std::to_string(asked) +
                    " worker threads for the ticks; the run goes on with those, with the same "
                    "results");
    else if (wanted < 1)
        return;
    const std::string reason = EngineThreads::Limit(wanted);
    if (!reason.empty())
        context.Say("cannot start " + std::to_string(wanted) + " worker threads for the ticks (" +
                    reason + "); the run goes on with fewer, with the same results");
}

} // namespace

TFilesOutcome RunFilesWork::SingleRun(const TRunnerOptions& options, const TRunContext& context) {
    const MemoryBudget::TLimits limits = MemoryBudget::Limits();
    const MemoryBudget::TPlan budget = MemoryBudget::Plan(options, limits);
    // The state's fields only now that the plan counted them.
    if (options.Resume)
        try {
            options.Resume->ReadCells();
        } catch (const std::runtime_error& error) {
            context.Say(std::string("--resume: ") + error.what());
            return TFilesOutcome::Failed;
        }
    TOutputSet files;
    const std::vector<std::unique_ptr<TRunOutput>> outputs = MakeRunOutputs(options, files);
    for (const std::unique_ptr<TRunOutput>& output : outputs)
        output->SetContext(&context);
    for (const std::unique_ptr<TRunOutput>& output : outputs)
        if (context.StandardOutputClosed && output->File().Path() == "-")
            output->File().Fail("standard output is closed");
    if (!files.Open()) {
        // A pipe with no reader holds the opening until a signal ends the wait.
        if (context.StopRequested())
            EndInterrupted(context, "interrupted");
        context.Say(files.Error());
        return TFilesOutcome::Failed;
    }

    LimitEngineThreads(context, options.Threads, options.Rows, budget.EngineThreads);
    TProgress progress("steps", options.Steps, stderr, context.ShowProgress);
    progress.Announce(MemoryBudget::BriefPlanText(options, budget, limits),
                      MemoryBudget::NeedText(options, budget));
    TCrystalSetup setup = options.Setup();
    // The same results on fewer threads, without oneTBB's warning about those it was refused.
    setup.Threads = std::min(setup.Threads, EngineThreads::Allowed());
    TGrowthRun run(setup, options.Steps);
    const TCrystalState resumed = options.Resume ? options.Resume->Cells() : TCrystalState{};
    if (options.Resume)
        run.StartFrom(&resumed, &options.Resume->Curve,
                      [&options] { options.Resume->DropCells(); });
    run.PaintPhotographs(options.Colours == TColourMap::Photograph);
    bool picture = false;
    // Every movie of a run takes the same frames (one --every).
    std::vector<TRunOutput*> movies;
    for (const std::unique_ptr<TRunOutput>& output : outputs) {
        output->Start();
        picture = picture || output->WantsPicture() || output->FrameEvery() > 0;
        if (output->FrameEvery() > 0)
            movies.push_back(output.get());
    }
    if (!movies.empty())
        run.SetFrames(movies.front()->FrameEvery(), [&movies, &run](const TGreyPicture& shown) {
            bool written = true;
            for (TRunOutput* movie : movies)
                written = movie->Frame(shown, run.Crystal()) && written;
            return written;
        });
    const TGrowthRun::TOutcome outcome = run.Run(
        context.StopRequested,
        [&](std::int32_t tick, std::int32_t developed) {
            for (const std::unique_ptr<TRunOutput>& output : outputs)
                output->Tick(tick, developed);
            progress.Update(tick);
            if (context.OnProgress)
                context.OnProgress(tick, options.Steps);
        },
        picture);
    progress.Finish();

    if (outcome == TGrowthRun::TOutcome::Interrupted) {
        files.Cancel();
        EndInterrupted(context, "interrupted");
    }
    if (outcome == TGrowthRun::TOutcome::Failed) {
        // An output that cannot be written: like any other, it leaves every file as it was.
        for (const std::unique_ptr<TRunOutput>& output : outputs)
            if (const std::string error = output->OwnError(); !error.empty()) {
                files.Cancel();
                context.Say(error);
                return TFilesOutcome::Failed;
            }
        // What describes the completed ticks is kept; the rest would describe no tick.
        for (const std::unique_ptr<TRunOutput>& output : outputs)
            if (!output->KeptWhenFailed())
                output->File().Cancel();
            else if (!output->File().Commit())
                context.Say(output->File().Error());
        context.Say(run.Error());
        return TFilesOutcome::Failed;
    }

    for (const std::unique_ptr<TRunOutput>& output : outputs)
        output->Finish(run);
    if (context.StopRequested()) {
        files.Cancel();
        EndInterrupted(context, "interrupted");
    }
    if (!files.Commit()) {
        context.Say(files.Error());
        return TFilesOutcome::Failed;
    }
    return TFilesOutcome::Done;
}
