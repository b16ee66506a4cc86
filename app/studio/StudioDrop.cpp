// Files dropped on the studio: a state file, a picture Frostbloom wrote or a session opens by
// what it holds, and anything else is refused in one line, the run shown left as it was.
#include "StudioWindow.h"

#include "PngFile.h"
#include "RunDescription.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QJsonObject>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace {

// The one local file a drop carries, or "".
QString DroppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1 ||
        !data->urls().front().isLocalFile())
        return {};
    return data->urls().front().toLocalFile();
}

// The first bytes of the file, or fewer when it is shorter or unreadable.
QByteArray Signature(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(8) : QByteArray();
}

const QByteArray PngSignature("\x89PNG\r\n\x1a\n", 8);
const QByteArray Hdf5Signature("\x89HDF\r\n\x1a\n", 8);

} // namespace

std::string TStudioWindow::OpenState(const QString& path) {
    auto loaded = std::make_shared<TLoadedState>();
    loaded->Path = QFile::encodeName(path).toStdString();
    try {
        loaded->State = StateFile::Read(loaded->Path);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    const TCrystalSetup& setup = loaded->State.Setup;
    if (std::ranges::find(ShownModels(), setup.Model) == ShownModels().end())
        return "'" + path.toStdString() + "' holds a state of " + setup.Model->Title +
               "'s model, which the studio does not show";
    // The window counts its steps as the runner's --steps does.
    if (loaded->State.Tick > static_cast<std::uint64_t>(INT32_MAX))
        return "'" + path.toStdString() + "' is at tick " + std::to_string(loaded->State.Tick) +
               ", beyond the last step the studio counts";
    ApplySettings(SetupSettings(setup), std::move(loaded));
    return {};
}

std::string TStudioWindow::OpenPicture(const QString& path) {
    const std::string named = "'" + path.toStdString() + "'";
    std::string text;
    std::string error;
    if (!ReadPngText(QFile::encodeName(path).toStdString(), RunDescriptionKeyword,
                     RunDescription::MostBytes, text, error))
        return named + " is a picture whose run does not read: " + error;
    if (text.empty())
        return named +
               " is a picture without a Frostbloom run in it; drop the settings (.json) or the "
               "state file (.h5) saved with it";
    RunDescription::TPicturedRun run;
    try {
        run = RunDescription::Read(text);
    } catch (const std::runtime_error& refused) {
        return named + " holds a run description that does not read: " + refused.what();
    }
    const TCrystalSetup& setup = run.Setup;
    if (std::ranges::find(ShownModels(), setup.Model) == ShownModels().end())
        return named + " shows a crystal of " + setup.Model->Title +
               "'s model, which the studio does not show";
    if (run.ResumedAt)
        return named + " shows a run that went on from a state file at tick " +
               std::to_string(*run.ResumedAt) + "; drop that state file";
    if (!setup.Schedule.empty())
        return named + " shows a run whose parameters change during it (--then), which the studio "
                       "does not grow; frostbloom-run does";
    if (setup.Model->Sizing == TModelSizing::Lattice &&
        (setup.Cols > colsBox_->maximum() || setup.Rows > rowsBox_->maximum()))
        return named + " shows a lattice of " + std::to_string(setup.Cols) + " x " +
               std::to_string(setup.Rows) + " cells, more than the studio's " +
               std::to_string(colsBox_->maximum()) + " a side";
    if (run.Tick > runToBox_->maximum())
        return named + " shows tick " + std::to_string(run.Tick) +
               ", beyond the last step the studio runs to (" +
               std::to_string(runToBox_->maximum()) + ")";
    QJsonObject settings = SetupSettings(setup);
    // The photograph's relief is the runner's alone: its crystal opens in the colours shown.
    if (std::ranges::find(AllColourMaps, run.Colours) != std::end(AllColourMaps))
        settings.insert("colours", QString::fromLatin1(ColourMapName(run.Colours)));
    ApplySettings(settings);
    // Grown to the tick shown, as a state opens at its tick: the picture dropped is what the
    // window then shows, and Play goes on from it.
    runToBox_->setValue(run.Tick);
    engine_.RunTo(run.Tick);
    playButton_->setText(QStringLiteral("&Play"));
    return {};
}

std::string TStudioWindow::OpenDropped(const QString& path) {
    const QByteArray signature = Signature(path);
    if (signature == PngSignature)
        return OpenPicture(path);
    if (signature == Hdf5Signature)
        return OpenState(path);
    return OpenSettings(path);
}

void TStudioWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TStudioWindow::dropEvent(QDropEvent* event) {
    const QString path = DroppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    const std::string error = OpenDropped(path);
    if (error.empty())
        statusBar()->showMessage(QStringLiteral("Opened %1").arg(path), 5000);
    else
        statusBar()->showMessage(QStringLiteral("Not opened: ") + QString::fromStdString(error),
                                 10000);
}
