#include "ErrorReport.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QWidget>

#include <utility>

namespace {

TErrorReporter& CurrentReporter() {
    static TErrorReporter reporter = ShowErrorBox;
    return reporter;
}

} // namespace

TErrorReporter SetErrorReporter(TErrorReporter reporter) {
    if (!reporter)
        reporter = ShowErrorBox;
    return std::exchange(CurrentReporter(), std::move(reporter));
}

void ShowErrorBox(QWidget* window, const QString& text) {
    // A box over a window that is not shown yet would be placed over nothing.
    QWidget* parent = window && window->isVisible() ? window : nullptr;
    // Qt takes the application name from the program file's name unless it is set.
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), text,
                    QMessageBox::Ok, parent);
    // The message quotes what the user typed; shown as rich text, "<b>x</b>" would come out bold.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString ErrorText(const QString& message) {
    if (message.isEmpty() || message.endsWith(QLatin1Char('.')))
        return message;
    return message + QLatin1Char('.');
}

void ReportError(QWidget* window, const std::exception& error) {
    ReportError(window, QString::fromUtf8(error.what()));
}

void ReportError(QWidget* window, const QString& message) {
    // A copy, so a reporter that replaces itself while it runs stays alive until it returns.
    const TErrorReporter reporter = CurrentReporter();
    reporter(window, ErrorText(message));
}
