#pragma once

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <memory>

// One output of the runner. A regular file is written under a temporary name and renamed into
// place by Commit, so a failed or interrupted run never leaves half a file where the user had one;
// standard output ("-") and devices or pipes (/dev/null) are written directly, since renaming over
// them would replace them.
class TOutputFile {
public:
    explicit TOutputFile(QString path);
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    // Returns false with ErrorString set.
    bool Open();
    QIODevice& Device();
    // Puts the complete file in place. Returns false with ErrorString set.
    bool Commit();
    // Drops what was written; a regular file the user had stays as it was.
    void Cancel();

    const QString& Path() const { return path_; }
    QString ErrorString() const { return error_; }

private:
    QString path_;
    QString error_;
    std::unique_ptr<QSaveFile> saveFile_;
    std::unique_ptr<QFile> directFile_;
};
