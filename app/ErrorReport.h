#pragma once

#include <QString>

#include <exception>
#include <functional>

class QWidget;

// Shows the text of one error to the user. The window reports every error it catches through
// the one reporter set here; tests put a collector in its place.
using TErrorReporter = std::function<void(QWidget* window, const QString& text)>;

// Puts reporter in place and returns the one it replaces. An empty reporter restores the box.
TErrorReporter SetErrorReporter(TErrorReporter reporter);

// The default reporter: a modal error box titled with the application name, with an OK button,
// showing text as plain text.
void ShowErrorBox(QWidget* window, const QString& text);

// The text shown for an error message: the message, ending in a full stop (an empty one stays
// empty).
QString ErrorText(const QString& message);

// Hands the text of error to the current reporter.
void ReportError(QWidget* window, const std::exception& error);
void ReportError(QWidget* window, const QString& message);
