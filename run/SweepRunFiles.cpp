#include "RunFilesWork.h"

#include "GifMovie.h"
#include "GrowthRun.h"
#include "MemoryBudget.h"
#include "MorphologySheet.h"
#include "OutputFile.h"
#include "ParameterSchedule.h"
#include "PartRecord.h"
#include "PathIn.h"
#include "PngFile.h"
#include "Progress.h"
#include "Quoted.h"
#include "RunDescription.h"
#include "RunOutputs.h"
#include "Sweep.h"
#include "SweepClaim.h"
#include "SweepPlan.h"
#include "SweepResultFiles.h"
#include "UsageError.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

using SweepResultFiles::TResultNames;
using SweepResultFiles::WriteCurvesAndSheet;

namespace {

// The changes of a sweep's runs, as --then spells them.
std::string ScheduleText(const TSweepPlan& plan) {
    std::string text;
    for (const TParameterChange& change : plan.Schedule)
        text += (text.empty() ? ", then " : " ") + ParameterSchedule::Text(*plan.Model, change);
    return text;
}

// A sweep found in a directory, in a few words.
std::string Described(const TSweepPlan& plan) {
    return std::string(LatticeKindName(plan.Lattice)) + " " + std::to_string(plan.Cols) + " x " +
           std::to_string(plan.Rows) + ", " + std::to_string(plan.Steps) + " steps, " +
           std::to_string(plan.RowValues.size()) + " " + plan.RowName() + "s x " +
           std::to_string(plan.ColumnValues.size()) + " " + plan.ColumnName() + "s in " +
           std::to_string(plan.ShardCount) + " parts" +
           (plan.Model == &DefaultModel() ? "" : " of " + plan.Model->Name) + ScheduleText(plan);
}

// Parts of one sweep are merged by their names; files of another sweep would mix in. Every run
// that writes into a sweep's directory must be that sweep: the whole of it, or one of its parts.
void CheckSweepManifest(const std::string& text, const TSweepPlan& plan,
                        const std::string& outDir) {
    std::string other = "unreadable";
    try {
        TSweepPlan found = TSweepPlan::ReadManifest(text);
        other = Described(found);
        // The whole sweep may be run where its parts are; its pictures are the same.
        if (plan.ShardCount == 1)
            found.ShardCount = 1;
        if (found == plan)
            return;
    } catch (const std::runtime_error&) {
    }
    throw EUsageError("--out: " + Quoted(outDir) + " holds another sweep's parts (" +
                      TSweepPlan::ManifestName() + ": " + other +
                      "); give each sweep a directory of its own");
}

void CheckSweepDirectory(const std::string& dir, const TSweepPlan& plan,
                         const std::string& outDir) {
    std::optional<std::string> found;
    try {
        found = TSweepClaim::Read(PathIn(dir, TSweepPlan::ManifestName()));
    } catch (const std::runtime_error& error) {
        throw EUsageError("--out: " + std::string(error.what()));
    }
    if (found)
        CheckSweepManifest(*found, plan, outDir);
}

} // namespace

TFilesOutcome RunFilesWork::SweepRuns(const TRunnerOptions& options, const TRunContext& context) {
    const MemoryBudget::TLimits limits = MemoryBudget::Limits();
    const MemoryBudget::TPlan budget = MemoryBudget::Plan(options, limits);
    const TSweepPlan plan(options);
    const std::string& dir = options.OutDir;
    const bool sharded = plan.ShardCount > 1;
    CheckSweepDirectory(dir, plan, options.OutDir);
    // Found out before the runs, not after hours of them.
    std::error_code created;
    std::filesystem::create_directories(options.OutDir, created);
    if (created) {
        context.Say("cannot create the directory " + Quoted(options.OutDir) + ": " +
                    created.message());
        return TFilesOutcome::Failed;
    }
    if (access(options.OutDir.c_str(), W_OK | X_OK) != 0) {
        context.Say("cannot write into the directory " + Quoted(options.OutDir) + ": " +
                    std::strerror(errno));
        return TFilesOutcome::Failed;
    }
    // Checked again as the directory is claimed: another sweep may have come in since.
    if (sharded) {
        std::optional<std::string> found;
        try {
            found = TSweepClaim::Claim(options.OutDir, plan.Manifest());
        } catch (const std::runtime_error& error) {
            context.Say(error.what());
            return TFilesOutcome::Failed;
        }
        if (found)
            CheckSweepManifest(*found, plan, options.OutDir);
    }

    const TMorphologySheet sheet(plan);
    const bool drawSheet = !sharded && sheet.Fits();
    TSweep sweep(plan, options.ShardIndex, budget.Workers, options.Threads);
    sweep.LimitEngineThreads(budget.EngineThreads);
    TProgress progress("runs done", static_cast<std::int64_t>(sweep.Runs().size()), stderr,
                       context.ShowProgress);
    progress.Announce(MemoryBudget::BriefPlanText(options, budget, limits),
                      MemoryBudget::NeedText(options, budget));
    // Each run's movie is written while it grows, on its worker thread, into its own slot.
    struct TRunMovie {
        std::unique_ptr<TOutputFile> File;
        std::unique_ptr<TGifMovie> Movie;
        // Drops what is left, the movie before the file it writes to.
        void Drop() {
            Movie.reset();
            File.reset();
        }
    };
    std::vector<TRunMovie> movies(options.SweepMovies ? plan.RunCount() : 0);
    const auto prepare = [&](std::size_t run, TGrowthRun& growth) {
        TRunMovie& slot = movies[run];
        slot.File = std::make_unique<TOutputFile>(PathIn(dir, plan.MovieName(run)));
        slot.File->RequireRegular();
        // A movie that cannot even be opened fails as one that fails later: the run grows all
        // the same, and its file reports the failure when the run ends.
        if (!slot.File->Open())
            return;
        const TPictureSize size = MovieSize(plan.Setup(0, 1));
        slot.Movie = std::make_unique<TGifMovie>(GifSink(*slot.File), size.Width, size.Height,
                                                 options.FrameDelay);
        // A movie that cannot be written does not end its run: the run's curve and tile still
        // go into the sweep's curves and sheet. The failure is reported when the run ends.
        growth.SetFrames(options.FrameEvery, [&slot](const TGreyPicture& picture) {
            slot.Movie->AddFrame(picture.Pixels.data(), picture.Stride());
            return true;
        });
    };
    sweep.Execute(
        [&](std::size_t run, TGrowthRun& growth, TSweep::TRunResult& result) {
            TRunMovie* movie = movies.empty() ? nullptr : &movies[run];
            if (result.Outcome != TGrowthRun::TOutcome::Completed) {
                if (movie)
                    movie->Drop(); // a half-written movie is not kept
                return;
            }
            // A finished run's picture and movie are complete, so they are kept even when a stop
            // is asked for; they are put in place together.
            TOutputSet outputs;
            TOutputFile& picture = outputs.Add(PathIn(dir, plan.PictureName(run)));
            picture.RequireRegular();
            if (movie) {
                if (movie->Movie && !movie->Movie->Finish())
                    MovieError(*movie->Movie, *movie->File);
                movie->Movie.reset();
                outputs.Adopt(std::move(movie->File));
            }
            if (outputs.Open()) {
                // The same file as the lone run's --png, its description included.
                TPngPixels pixels = TPngPixels::Of(growth.Picture());
                pixels.Description = RunDescription::Text(plan.Setup(run, 1), TColourMap::Grey,
                                                          growth.Crystal().Ticks());
                WritePng(picture, pixels);
            }
            if (!outputs.Commit()) {
                result.Outcome = TGrowthRun::TOutcome::Failed;
                result.Error = outputs.Error();
            }
            // Once written, the picture itself becomes the tile where it has the tile's size.
            if (drawSheet)
                result.Tile = sheet.Tile(growth.TakePicture());
        },
        context.StopRequested,
        [&](std::size_t done) {
            progress.Update(static_cast<std::int64_t>(done));
            if (context.OnProgress)
                context.OnProgress(static_cast<std::int64_t>(done),
                                   static_cast<std::int64_t>(sweep.Runs().size()));
        },
        options.SweepMovies ? TSweep::RunPreparer(prepare) : TSweep::RunPreparer());
    progress.Finish();
    for (const std::string& note : sweep.Notes())
        context.Say(note);

    if (context.StopRequested())
        EndInterrupted(context,
                       "interrupted; the pictures of the runs that ended are complete, the "
                       "curves and the sheet are not written");

    int status = 0;
    std::string curves = plan.CurvesHeader();
    std::vector<std::int64_t> ticks(plan.RunCount(), -1);
    std::vector<TGreyPicture> tiles(drawSheet ? plan.RunCount() : 0);
    TPartRecord record;
    for (std::size_t i = 0; i < sweep.Runs().size(); ++i) {
        const std::size_t run = sweep.Runs()[i];
        TSweep::TRunResult& result = sweep.Results()[i];
        const std::string rows = plan.CurveRows(run, result.Developed);
        curves += rows;
        if (sharded)
            record.Runs.push_back({result.Outcome == TGrowthRun::TOutcome::Completed,
                                   static_cast<std::int64_t>(result.Developed.size()),
                                   TPartRecord::Sum(rows)});
        if (result.Outcome == TGrowthRun::TOutcome::Completed)
            ticks[run] = static_cast<std::int64_t>(result.Developed.size());
        if (drawSheet)
            tiles[run] = std::move(result.Tile);
        if (result.Outcome != TGrowthRun::TOutcome::Completed) {
            context.Say(plan.RunName(run) + ": " + result.Error);
            status = 1;
        }
    }
    TResultNames names;
    if (sharded) {
        names.Curves = TSweepPlan::CurvesName(options.ShardIndex, plan.ShardCount);
        names.Record = TPartRecord::Name(options.ShardIndex, plan.ShardCount);
    }
    if (!WriteCurvesAndSheet(context, dir, names, curves, plan, sharded ? nullptr : &sheet, tiles,
                             sharded ? std::string() : plan.Table(ticks),
                             sharded ? record.Text() : std::string()))
        status = 1;
    return status == 0 ? TFilesOutcome::Done : TFilesOutcome::Failed;
}
