// The studio's files and clipboard: pictures, curves, movies, commands and settings, each
// written through the runner's checked writer.
#include "StudioWindow.h"

#include "CurveCsv.h"
#include "MovieFromStart.h"
#include "OutputFile.h"
#include "PictureColours.h"
#include "PngFile.h"
#include "QtPng.h"
#include "RunCommand.h"
#include "RunDescription.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStatusBar>

QString TStudioWindow::SuggestedName(const QString& ending) const {
    if (!frame_)
        return QStringLiteral("frostbloom") + ending;
    const TCrystalSetup& setup = frame_->Setup;
    const auto& parameters = setup.Model->Parameters;
    const TSweepAxes axes = setup.Model->SweepAxes;
    QStringList words{QString::fromStdString(setup.Model->Name)};
    // The parameters a study varies first, each by its initial where the two differ in it.
    const std::size_t shown[] = {axes.Row, axes.Column};
    const bool initials = parameters[axes.Row].Name[0] != parameters[axes.Column].Name[0];
    for (const std::size_t index : shown) {
        if (index >= setup.Values.size())
            continue;
        const QString name = QString::fromLatin1(parameters[index].Name);
        QString value = QString::fromStdString(setup.Values[index].Text).trimmed();
        // Only what a file name keeps everywhere.
        static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9.+-]"));
        value.replace(unsafe, QStringLiteral("_"));
        words << (initials ? name.left(1) : name) + value;
    }
    words << QStringLiteral("t%1").arg(frame_->Step);
    return words.join('-') + ending;
}

std::string TStudioWindow::StartMovie(const QString& path) {
    if (!frame_ || frame_->Cells.isNull())
        return "there is no picture yet";
    const TBlockSize blocks = BlocksOf(frame_->Lattice);
    std::string error =
        movie_.Start(QFile::encodeName(path).toStdString(), frame_->Cells.width() * blocks.Width,
                     frame_->Cells.height() * blocks.Height, Colours());
    if (error.empty() && movieAction_)
        movieAction_->setText(QStringLiteral("Stop the mo&vie"));
    return error;
}

std::string TStudioWindow::FinishMovie() {
    if (movieAction_)
        movieAction_->setText(QStringLiteral("Record mo&vie..."));
    return movie_.Finish();
}

void TStudioWindow::RecordMovieAsked() {
    if (movie_.Recording()) {
        const int frames = movie_.Frames();
        const std::string error = FinishMovie();
        if (!error.empty())
            QMessageBox::warning(this, QStringLiteral("Record movie"),
                                 QString::fromStdString(error));
        else
            statusBar()->showMessage(QStringLiteral("Saved a movie of %1 frames").arg(frames),
                                     5000);
        return;
    }
    if (!AskAndDo(TFileDialog::Save, QStringLiteral("Record movie"),
                  SuggestedName(QStringLiteral(".gif")), QStringLiteral("GIF movies (*.gif)"),
                  [this](const QString& path) { return StartMovie(path); })
             .isEmpty())
        statusBar()->showMessage(QStringLiteral(
            "Recording every frame shown from now on; File > Stop the movie ends it"));
}

std::string TStudioWindow::SaveMovieFromStart(const QString& path) {
    const std::string refusal = CommandRefusal();
    if (!refusal.empty())
        return "no run to grow again: " + refusal;
    const TMovieFromStart movie =
        RecordMovieFromStart(this, FrameArguments({"--gif", path}), threads_);
    if (movie.Cancelled)
        statusBar()->showMessage(QStringLiteral("The movie was cancelled; nothing was written"),
                                 5000);
    else if (movie.Error.empty())
        statusBar()->showMessage(
            QStringLiteral("Saved a movie of the run from its start to step %1").arg(frame_->Step),
            5000);
    return movie.Error;
}

void TStudioWindow::MovieFromStartAsked() {
    AskAndDo(TFileDialog::Save, QStringLiteral("Movie from the start"),
             SuggestedName(QStringLiteral(".gif")), QStringLiteral("GIF movies (*.gif)"),
             [this](const QString& chosen) { return SaveMovieFromStart(chosen); });
}

QString TStudioWindow::AskAndDo(TFileDialog dialog, const QString& title, const QString& name,
                                const QString& filter,
                                const std::function<std::string(const QString&)>& work) {
    QString path = dialog == TFileDialog::Save
                       ? QFileDialog::getSaveFileName(this, title, name, filter, nullptr,
                                                      QFileDialog::DontUseNativeDialog)
                       : QFileDialog::getOpenFileName(this, title, name, filter, nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return {};
    const std::string error = work(path);
    if (error.empty())
        return path;
    QMessageBox::warning(this, title, QString::fromStdString(error));
    return {};
}

std::string TStudioWindow::SavePicture(const QString& path, int scale) const {
    if (!frame_ || frame_->Cells.isNull())
        return "there is no picture yet";
    if (scale < 1 || scale > MostPictureScale)
        return "the scale " + std::to_string(scale) + " is not between 1 and " +
               std::to_string(MostPictureScale);
    const TBlockSize blocks = BlocksOf(frame_->Lattice);
    const std::int64_t width = std::int64_t{frame_->Cells.width()} * blocks.Width * scale;
    const std::int64_t height = std::int64_t{frame_->Cells.height()} * blocks.Height * scale;
    if (width > MostPngSide || height > MostPngSide)
        return "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels is more than a PNG of " + std::to_string(MostPngSide) +
               " pixels a side holds";
    const QImage picture = RunnerPicture(*frame_, scale);
    if (picture.isNull())
        return "not enough memory for a picture of " + std::to_string(width) + " x " +
               std::to_string(height) + " pixels";
    TOutputFile file(QFile::encodeName(path).toStdString());
    if (!file.Open() ||
        !WritePng(file, PictureInColours(picture, Colours()), 0, FrameDescription()) ||
        !file.Commit()) {
        file.Cancel();
        return file.Error();
    }
    return {};
}

std::string TStudioWindow::SaveCurve(const QString& path) const {
    TOutputFile file(QFile::encodeName(path).toStdString());
    if (file.Open()) {
        file.Write(TCurveCsv::Header.data(), TCurveCsv::Header.size());
        TCurveCsv csv;
        for (const auto& [step, count] : curve_) {
            if (frame_ && step > frame_->Step)
                break;
            const std::string_view line = csv.Line(step, count);
            file.Write(line.data(), line.size());
        }
        if (file.Commit())
            return {};
    }
    file.Cancel();
    return file.Error();
}

std::string TStudioWindow::CommandRefusal() const {
    if (!frame_ || !frame_->Error.empty())
        return "there is no grown picture.";
    if (!frame_->OneSupply)
        return "the supply changed during this run, and the runner grows with one supply. Reset "
               "to grow with one.";
    if (Colours() == TColourMap::Rings && frame_->From)
        return "the rings of a run from a state file start at its tick, and the runner's "
               "--resume records none before it.";
    if (Colours() == TColourMap::Rings && !(frame_->Setup.Rings && frame_->RingsFromReset))
        return "the rings were switched on after the run's first tick, and the runner records "
               "them from its start. Reset to record them from the start.";
    return {};
}

QStringList TStudioWindow::FrameArguments(const QStringList& outputs) const {
    // A run from a state file goes on from the same file.
    if (frame_->From)
        return ResumeArguments(QFile::decodeName(frame_->From->Path.c_str()), frame_->Step,
                               Colours(), outputs);
    return RunArguments(frame_->Setup, frame_->Step, Colours(), outputs);
}

std::string TStudioWindow::FrameDescription() const {
    if (!CommandRefusal().empty())
        return {};
    std::optional<std::int64_t> resumedAt;
    if (frame_->From)
        resumedAt = static_cast<std::int64_t>(frame_->From->State.Tick);
    return RunDescription::Text(frame_->Setup, Colours(), frame_->Step, resumedAt);
}

std::optional<QString> TStudioWindow::Command() const {
    if (!CommandRefusal().empty())
        return std::nullopt;
    return ShellLine(ShellWord(RunnerProgram()), FrameArguments({"--png", "frostbloom.png"}));
}

void TStudioWindow::SavePictureAsked() {
    const QString path =
        AskAndDo(TFileDialog::Save, QStringLiteral("Save picture"),
                 SuggestedName(QStringLiteral(".png")), QStringLiteral("PNG pictures (*.png)"),
                 [this](const QString& chosen) { return SavePicture(chosen); });
    if (!path.isEmpty())
        statusBar()->showMessage(
            QStringLiteral("Saved the picture of step %1 to %2").arg(frame_->Step).arg(path), 5000);
}

void TStudioWindow::SaveScaledPictureAsked() {
    bool chosen = false;
    const int scale = QInputDialog::getInt(
        this, QStringLiteral("Save picture at a scale"),
        QStringLiteral(
            "Each pixel of the runner's picture as a square of this many pixels a side:"),
        2, 1, MostPictureScale, 1, &chosen);
    if (!chosen)
        return;
    const QString path =
        AskAndDo(TFileDialog::Save, QStringLiteral("Save picture at a scale"),
                 SuggestedName(QStringLiteral("-x%1.png").arg(scale)),
                 QStringLiteral("PNG pictures (*.png)"), [this, scale](const QString& chosenPath) {
                     return SavePicture(chosenPath, scale);
                 });
    if (!path.isEmpty())
        statusBar()->showMessage(QStringLiteral("Saved the picture of step %1 at %2 x to %3")
                                     .arg(frame_->Step)
                                     .arg(scale)
                                     .arg(path),
                                 5000);
}

void TStudioWindow::SaveCurveAsked() {
    AskAndDo(TFileDialog::Save, QStringLiteral("Save curve"), SuggestedName(QStringLiteral(".csv")),
             QStringLiteral("CSV files (*.csv)"),
             [this](const QString& path) { return SaveCurve(path); });
}

void TStudioWindow::CopyPicture() {
    if (!frame_ || frame_->Cells.isNull())
        return;
    QApplication::clipboard()->setImage(PictureInColours(RunnerPicture(*frame_), Colours()));
    statusBar()->showMessage(QStringLiteral("Copied the picture of step %1").arg(frame_->Step),
                             5000);
}

void TStudioWindow::CopyCommand() {
    const std::optional<QString> command = Command();
    if (!command) {
        // A command that grew another picture would be worse than none.
        statusBar()->showMessage(QStringLiteral("No command copied: ") +
                                     QString::fromStdString(CommandRefusal()),
                                 10000);
        return;
    }
    QApplication::clipboard()->setText(*command);
    statusBar()->showMessage(QStringLiteral("Copied: ") + *command, 10000);
}

std::string TStudioWindow::SaveSettings(const QString& path) const {
    TOutputFile file(QFile::encodeName(path).toStdString());
    const QByteArray json = QJsonDocument(Settings()).toJson();
    if (file.Open() && file.Write(json.constData(), static_cast<std::size_t>(json.size())) &&
        file.Commit())
        return {};
    file.Cancel();
    return file.Error();
}

std::string TStudioWindow::OpenSettings(const QString& path) {
    QFile file(path);
    // Settings are a few hundred bytes; a larger file is not ours.
    constexpr qint64 mostBytes = 1 << 20;
    if (!file.open(QIODevice::ReadOnly))
        return "cannot read '" + path.toStdString() + "': " + file.errorString().toStdString();
    if (file.size() > mostBytes)
        return "'" + path.toStdString() + "' is too large for a settings file";
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject())
        return "'" + path.toStdString() +
               "' holds no settings: " + error.errorString().toStdString();
    ApplySettings(document.object());
    return {};
}

void TStudioWindow::OpenSettingsAsked() {
    AskAndDo(TFileDialog::Open, QStringLiteral("Open settings"), QString(),
             QStringLiteral("Settings (*.json)"),
             [this](const QString& path) { return OpenSettings(path); });
}

void TStudioWindow::SaveSettingsAsked() {
    AskAndDo(TFileDialog::Save, QStringLiteral("Save settings"),
             SuggestedName(QStringLiteral(".json")), QStringLiteral("Settings (*.json)"),
             [this](const QString& path) { return SaveSettings(path); });
}
