#include "Runner.h"

#include "CommandLine.h"
#include "FieldText.h"
#include "GifMovie.h"
#include "GrowthRun.h"
#include "MemoryBudget.h"
#include "MorphologySheet.h"
#include "OutputFile.h"
#include "PictureFile.h"
#include "Progress.h"
#include "SheetMerge.h"
#include "StopSignal.h"
#include "Sweep.h"
#include "SweepPlan.h"
#include "UsageError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QGuiApplication>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Every message is one line, even when it quotes a value or a path with a line break in it.
void Say(std::string line) {
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20)
            c = '?';
    std::fprintf(stderr, "frostbloom-run: %s\n", line.c_str());
}

std::string Quoted(const QString& path) {
    return "'" + path.toStdString() + "'";
}

// Qt's platform start-up notes a missing XDG_RUNTIME_DIR, which batch jobs commonly lack; the
// runner opens no window, so that note is only noise. Every other message passes on.
QtMessageHandler PreviousHandler = nullptr;

void QuietStartUp(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg &&
        message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")))
        return;
    PreviousHandler(type, context, message);
}

// Sweeps caption their sheet, and text needs Qt Gui's fonts. The runner has no window, so it
// always asks for the offscreen platform itself, whatever the environment names.
std::unique_ptr<QCoreApplication> MakeApplication(TRunnerOptions::TMode mode, char* program) {
    static int argc = 1;
    static char platformOption[] = "-platform";
    static char platformName[] = "offscreen";
    static char* argv[] = {program, platformOption, platformName, nullptr};
    if (mode != TRunnerOptions::TMode::Sweep && mode != TRunnerOptions::TMode::Sheet)
        return std::make_unique<QCoreApplication>(argc, argv);
    argc = 3;
    PreviousHandler = qInstallMessageHandler(QuietStartUp);
    auto application = std::make_unique<QGuiApplication>(argc, argv);
    qInstallMessageHandler(PreviousHandler);
    return application;
}

bool WritePicture(const QImage& picture, TOutputFile& file) {
    return WritePicturePng(picture, file.Device());
}

TGifMovie::ByteSink GifSink(TOutputFile& file) {
    return [&file](const char* bytes, std::size_t size) {
        return file.Device().write(bytes, static_cast<qint64>(size)) == static_cast<qint64>(size);
    };
}

// The file's own reason when writing it failed, otherwise the encoder's.
std::string MovieError(const TGifMovie& movie, TOutputFile& file) {
    const auto* device = qobject_cast<const QFileDevice*>(&file.Device());
    if (device != nullptr && device->error() != QFileDevice::NoError)
        return device->errorString().toStdString();
    return movie.ErrorString().toStdString();
}

} // namespace

int TRunner::Main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    TRunnerOptions options;
    try {
        options = TCommandLine::Parse(arguments);
    } catch (const EUsageError& error) {
        Say(error.what());
        return 2;
    }

    QCoreApplication::setApplicationName(QStringLiteral("frostbloom-run"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FROSTBLOOM_VERSION));
    const auto application = MakeApplication(options.Mode, argc > 0 ? argv[0] : nullptr);
    TStopSignal::Install();

    try {
        switch (options.Mode) {
        case TRunnerOptions::TMode::Help:
            std::fputs(TCommandLine::HelpText().toLocal8Bit().constData(), stdout);
            return 0;
        case TRunnerOptions::TMode::Version:
            std::fputs(TCommandLine::VersionText().toLocal8Bit().constData(), stdout);
            return 0;
        case TRunnerOptions::TMode::Single:
            return RunSingle(options);
        case TRunnerOptions::TMode::Sweep:
            return RunSweep(options);
        case TRunnerOptions::TMode::Sheet:
            return RunSheet(options);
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

int TRunner::RunSingle(const TRunnerOptions& options) {
    TOutputFile curve(options.CurvePath);
    std::unique_ptr<TOutputFile> field;
    std::unique_ptr<TOutputFile> png;
    std::unique_ptr<TOutputFile> gif;
    if (!options.FieldPath.isEmpty())
        field = std::make_unique<TOutputFile>(options.FieldPath);
    if (!options.PngPath.isEmpty())
        png = std::make_unique<TOutputFile>(options.PngPath);
    if (!options.GifPath.isEmpty())
        gif = std::make_unique<TOutputFile>(options.GifPath);
    std::vector<TOutputFile*> outputs{&curve};
    for (TOutputFile* output : {field.get(), png.get(), gif.get()})
        if (output)
            outputs.push_back(output);
    for (TOutputFile* output : outputs)
        if (!output->Open()) {
            Say("cannot write " + Quoted(output->Path()) + ": " +
                output->ErrorString().toStdString());
            return 1;
        }

    curve.Device().write("step,developed\n");
    TProgress progress("steps", options.Steps, stderr, TProgress::StandardErrorIsTerminal());
    TGrowthRun run(options.Cols, options.Rows, options.Betas.front().Value,
                   options.Alphas.front().Value, options.Steps);
    std::unique_ptr<TGifMovie> movie;
    if (gif) {
        movie = std::make_unique<TGifMovie>(GifSink(*gif), options.Cols * CellPitch,
                                            options.Rows * CellPitch, options.FrameDelay);
        run.SetFrames(options.FrameEvery, [&movie](const QImage& picture) {
            return movie->AddFrame(picture.constBits(), picture.bytesPerLine());
        });
    }
    char line[32];
    const TGrowthRun::TOutcome outcome = run.Run(
        TStopSignal::Requested,
        [&](std::int32_t tick, std::int32_t developed) {
            const int length = std::snprintf(line, sizeof line, "%d,%d\n", tick, developed);
            curve.Device().write(line, length);
            progress.Update(tick);
        },
        png != nullptr);
    progress.Finish();

    if (outcome == TGrowthRun::TOutcome::Interrupted) {
        for (TOutputFile* output : outputs)
            output->Cancel();
        Say("interrupted");
        TStopSignal::ExitBySignal();
    }
    if (outcome == TGrowthRun::TOutcome::Failed) {
        // The curve up to the last completed tick is kept; the rest would describe no tick.
        for (TOutputFile* output : outputs)
            if (output != &curve)
                output->Cancel();
        if (!curve.Commit())
            Say("cannot write " + Quoted(curve.Path()) + ": " + curve.ErrorString().toStdString());
        if (movie && !movie->Ok())
            Say("cannot write " + Quoted(gif->Path()) + ": " + MovieError(*movie, *gif));
        else
            Say(run.Error());
        return 1;
    }

    bool written = true;
    if (field)
        written = TFieldText::Write(run.Model(), field->Device()) && written;
    if (png)
        written = WritePicture(run.Picture(), *png) && written;
    if (movie && !movie->Finish()) {
        Say("cannot write " + Quoted(gif->Path()) + ": " + MovieError(*movie, *gif));
        written = false;
    }
    if (TStopSignal::Requested()) {
        for (TOutputFile* output : outputs)
            output->Cancel();
        Say("interrupted");
        TStopSignal::ExitBySignal();
    }
    int status = 0;
    for (TOutputFile* output : outputs)
        if (!output->Commit()) {
            Say("cannot write " + Quoted(output->Path()) + ": " +
                output->ErrorString().toStdString());
            status = 1;
        }
    if (!written && status == 0) {
        Say("cannot write the outputs");
        status = 1;
    }
    return status;
}

int TRunner::RunSweep(const TRunnerOptions& options) {
    const TSweepPlan plan(options);
    const QDir dir(options.OutDir);
    const bool sharded = plan.ShardCount > 1;
    if (sharded) {
        // The parts of one sweep are merged by their names; parts of another would mix in.
        QFile manifest(dir.filePath(TSweepPlan::ManifestName()));
        if (manifest.open(QIODevice::ReadOnly)) {
            bool same = false;
            try {
                same = TSweepPlan::ReadManifest(manifest.readAll()) == plan;
            } catch (const std::runtime_error&) {
            }
            if (!same)
                throw EUsageError("--out: " + Quoted(options.OutDir) +
                                  " holds another sweep's parts (" +
                                  TSweepPlan::ManifestName().toStdString() +
                                  "); give each sweep a directory of its own");
        }
    }
    if (!dir.mkpath(QStringLiteral("."))) {
        Say("cannot create the directory " + Quoted(options.OutDir));
        return 1;
    }
    if (sharded) {
        TOutputFile manifest(dir.filePath(TSweepPlan::ManifestName()));
        if (!manifest.Open() || manifest.Device().write(plan.Manifest()) < 0 ||
            !manifest.Commit()) {
            Say("cannot write " + Quoted(manifest.Path()) + ": " +
                manifest.ErrorString().toStdString());
            return 1;
        }
    }

    const TMorphologySheet sheet(plan);
    const bool drawSheet = !sharded && sheet.Fits();
    TSweep sweep(plan, options.ShardIndex, options.Jobs);
    TProgress progress("runs done", static_cast<std::int64_t>(sweep.Runs().size()), stderr,
                       TProgress::StandardErrorIsTerminal());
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
        slot.File = std::make_unique<TOutputFile>(dir.filePath(plan.MovieName(run)));
        if (!slot.File->Open())
            throw std::runtime_error("cannot write " + Quoted(slot.File->Path()) + ": " +
                                     slot.File->ErrorString().toStdString());
        slot.Movie = std::make_unique<TGifMovie>(GifSink(*slot.File), plan.Cols * CellPitch,
                                                 plan.Rows * CellPitch, options.FrameDelay);
        growth.SetFrames(options.FrameEvery, [&slot](const QImage& picture) {
            return slot.Movie->AddFrame(picture.constBits(), picture.bytesPerLine());
        });
    };
    sweep.Execute(
        [&](std::size_t run, TGrowthRun& growth, TSweep::TRunResult& result) {
            TRunMovie* movie = movies.empty() ? nullptr : &movies[run];
            if (result.Outcome == TGrowthRun::TOutcome::Failed && movie && movie->Movie &&
                !movie->Movie->Ok())
                result.Error = "cannot write " + Quoted(movie->File->Path()) + ": " +
                               MovieError(*movie->Movie, *movie->File);
            if (result.Outcome != TGrowthRun::TOutcome::Completed) {
                if (movie)
                    movie->Drop(); // a half-written movie is not kept
                return;
            }
            // A finished run's picture and movie are complete, so they are kept even when a stop
            // is asked for.
            TOutputFile file(dir.filePath(plan.PictureName(run)));
            if (!file.Open() || !WritePicture(growth.Picture(), file) || !file.Commit()) {
                result.Outcome = TGrowthRun::TOutcome::Failed;
                result.Error =
                    "cannot write " + Quoted(file.Path()) + ": " + file.ErrorString().toStdString();
                if (movie)
                    movie->Drop();
                return;
            }
            if (movie) {
                const bool finished = movie->Movie->Finish();
                if (!finished || !movie->File->Commit()) {
                    result.Outcome = TGrowthRun::TOutcome::Failed;
                    result.Error = "cannot write " + Quoted(movie->File->Path()) + ": " +
                                   (finished ? movie->File->ErrorString().toStdString()
                                             : MovieError(*movie->Movie, *movie->File));
                }
                movie->Drop();
                if (!finished)
                    return;
            }
            if (drawSheet)
                result.Tile = sheet.Tile(growth.Picture());
        },
        TStopSignal::Requested,
        [&](std::size_t done) { progress.Update(static_cast<std::int64_t>(done)); },
        options.SweepMovies ? TSweep::RunPreparer(prepare) : TSweep::RunPreparer());
    progress.Finish();

    if (TStopSignal::Requested()) {
        Say("interrupted; the pictures of the runs that ended are complete, the curves and the "
            "sheet are not written");
        TStopSignal::ExitBySignal();
    }

    int status = 0;
    QByteArray curves = TSweepPlan::CurvesHeader();
    std::vector<QImage> tiles(plan.RunCount());
    for (const std::size_t run : sweep.Runs()) {
        const TSweep::TRunResult& result = sweep.Results()[run];
        curves += plan.CurveRows(run, result.Developed);
        tiles[run] = result.Tile;
        if (result.Outcome != TGrowthRun::TOutcome::Completed) {
            Say("beta=" + plan.Beta(run).Text + " alpha=" + plan.Alpha(run).Text + ": " +
                result.Error);
            status = 1;
        }
    }

    TOutputFile curvesFile(
        dir.filePath(TSweepPlan::CurvesName(options.ShardIndex, plan.ShardCount)));
    if (!curvesFile.Open() || curvesFile.Device().write(curves) != curves.size() ||
        !curvesFile.Commit()) {
        Say("cannot write " + Quoted(curvesFile.Path()) + ": " +
            curvesFile.ErrorString().toStdString());
        status = 1;
    }
    if (sharded)
        return status;

    if (!sheet.Fits()) {
        Say("sheet.png not drawn: " + std::to_string(plan.Betas.size()) + " x " +
            std::to_string(plan.Alphas.size()) + " runs do not fit on one sheet");
        return status;
    }
    TOutputFile sheetFile(dir.filePath(QStringLiteral("sheet.png")));
    const QImage sheetPicture = sheet.Render(tiles);
    if (sheetPicture.isNull() || !sheetFile.Open() || !WritePicture(sheetPicture, sheetFile) ||
        !sheetFile.Commit()) {
        Say("cannot write " + Quoted(sheetFile.Path()) + ": " +
            sheetFile.ErrorString().toStdString());
        status = 1;
    }
    return status;
}

int TRunner::RunSheet(const TRunnerOptions& options) {
    TSheetMerge merge(options.SheetDir);
    try {
        merge.ReadPlan();
    } catch (const EUsageError& error) {
        throw EUsageError(std::string("--sheet: ") + error.what());
    }
    const TSweepPlan& plan = merge.Plan();
    TRunnerOptions merging;
    merging.Mode = TRunnerOptions::TMode::Sweep;
    merging.Cols = plan.Cols;
    merging.Rows = plan.Rows;
    merging.Steps = plan.Steps;
    merging.Betas = plan.Betas;
    merging.Alphas = plan.Alphas;
    merging.Jobs = 1; // one picture read at a time
    try {
        TMemoryBudget::Check(merging, TMemoryBudget::PhysicalBytes());
    } catch (const EUsageError& error) {
        throw EUsageError("--sheet: " + Quoted(options.SheetDir) +
                          " holds a sweep too large: " + error.what());
    }
    const TMorphologySheet sheet(plan);
    merge.Collect([&](const QImage& picture) {
        return sheet.Fits() ? sheet.Tile(picture) : QImage(1, 1, QImage::Format_Grayscale8);
    });

    int status = 0;
    for (const std::string& problem : merge.Problems()) {
        Say(problem);
        status = 1;
    }
    TOutputFile curvesFile(merge.Dir().filePath(TSweepPlan::CurvesName(1, 1)));
    if (!curvesFile.Open() || curvesFile.Device().write(merge.Curves()) != merge.Curves().size() ||
        !curvesFile.Commit()) {
        Say("cannot write " + Quoted(curvesFile.Path()) + ": " +
            curvesFile.ErrorString().toStdString());
        status = 1;
    }
    if (sheet.Fits()) {
        TOutputFile sheetFile(merge.Dir().filePath(QStringLiteral("sheet.png")));
        const QImage sheetPicture = sheet.Render(merge.Kept());
        if (sheetPicture.isNull() || !sheetFile.Open() || !WritePicture(sheetPicture, sheetFile) ||
            !sheetFile.Commit()) {
            Say("cannot write " + Quoted(sheetFile.Path()) + ": " +
                sheetFile.ErrorString().toStdString());
            status = 1;
        }
    } else {
        Say("sheet.png not drawn: " + std::to_string(plan.Betas.size()) + " x " +
            std::to_string(plan.Alphas.size()) + " runs do not fit on one sheet");
    }
    if (!merge.Missing().empty()) {
        std::string names;
        for (const std::string& run : merge.Missing())
            names += (names.empty() ? "" : ", ") + run;
        Say(std::to_string(merge.Missing().size()) + " of " + std::to_string(plan.RunCount()) +
            " runs missing: " + names);
        status = 1;
    }
    return status;
}
