#pragma once

#include "PngFile.h"
#include "RunDescription.h"
#include "StudioWindow.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

// The model box's row of the model of that name.
inline int ModelIndex(std::string_view name) {
    const auto& shown = TStudioWindow::ShownModels();
    return static_cast<int>(std::ranges::find(shown, FindModel(name)) - shown.begin());
}

// Lets the window's event loop run until done() holds or ms pass; whether it held.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The studio paused at step, with that step's frame shown.
inline bool GrownTo(const TStudioWindow& window, std::int32_t step) {
    return window.Frame() && window.Frame()->Step == step && !window.Frame()->Running;
}

inline QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a command line in a POSIX shell in folder, with the runner that the build made first on
// the PATH; its exit code.
inline int RunShell(const QString& line, const QString& folder, QString* errors = nullptr) {
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", QFileInfo(QStringLiteral(FROSTBLOOM_RUN)).absolutePath() + ":" +
                                   environment.value("PATH"));
    shell.setProcessEnvironment(environment);
    shell.setWorkingDirectory(folder);
    shell.start(QStringLiteral("/bin/sh"), {"-c", line});
    if (!shell.waitForFinished(300000))
        return -1;
    if (errors)
        *errors = QString::fromLocal8Bit(shell.readAllStandardError());
    return shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
}

// Drops one file on the window as a file manager does: the drag enters, then the drop; whether the
// window took it.
inline bool Drop(TStudioWindow& window, const QString& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at = window.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    return drop.isAccepted();
}

// The run that a picture's description says; throws std::runtime_error where it has none or one
// that does not read.
inline RunDescription::TPicturedRun PictureRun(const QString& path) {
    std::string text;
    std::string error;
    if (!ReadPngText(QFile::encodeName(path).toStdString(), RunDescriptionKeyword,
                     RunDescription::MostBytes, text, error))
        throw std::runtime_error(error);
    if (text.empty())
        throw std::runtime_error(path.toStdString() + " describes no run");
    return RunDescription::Read(text);
}
