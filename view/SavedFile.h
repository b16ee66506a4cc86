#pragma once

#include <QString>

#include <functional>

class QIODevice;

// Saves a whole file: write fills a temporary file beside path, which is flushed, checked and
// renamed into place only when everything was written, so a failed save never leaves half a file
// where the user had one. Returns an empty string, or why the file was not saved.
QString SaveFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write);
