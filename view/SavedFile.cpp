#include "SavedFile.h"

#include <QSaveFile>

QString SaveFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (!write(file)) {
        QString reason = file.error() != QFileDevice::NoError ? file.errorString()
                                                              : QStringLiteral("write failed");
        file.cancelWriting();
        return reason;
    }
    // commit() flushes, checks every write and renames; on failure the old file stays.
    if (!file.commit())
        return file.errorString();
    return {};
}
