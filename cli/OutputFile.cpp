#include "OutputFile.h"

#include <QFileInfo>

#include <unistd.h>

TOutputFile::TOutputFile(QString path) : path_(std::move(path)) {}

TOutputFile::~TOutputFile() {
    Cancel();
}

bool TOutputFile::Open() {
    if (path_ == "-") {
        directFile_ = std::make_unique<QFile>();
        if (!directFile_->open(STDOUT_FILENO, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
            error_ = directFile_->errorString();
            return false;
        }
        return true;
    }
    const QFileInfo info(path_);
    if (info.exists() && !info.isFile() && !info.isDir()) {
        directFile_ = std::make_unique<QFile>(path_);
        if (!directFile_->open(QIODevice::WriteOnly)) {
            error_ = directFile_->errorString();
            return false;
        }
        return true;
    }
    saveFile_ = std::make_unique<QSaveFile>(path_);
    if (!saveFile_->open(QIODevice::WriteOnly)) {
        error_ = saveFile_->errorString();
        saveFile_.reset();
        return false;
    }
    return true;
}

QIODevice& TOutputFile::Device() {
    if (saveFile_)
        return *saveFile_;
    return *directFile_;
}

bool TOutputFile::Commit() {
    if (saveFile_) {
        const bool done = saveFile_->commit();
        if (!done)
            error_ = saveFile_->errorString();
        saveFile_.reset();
        return done;
    }
    if (directFile_) {
        const bool done = directFile_->flush() && directFile_->error() == QFileDevice::NoError;
        if (!done)
            error_ = directFile_->errorString();
        directFile_->close();
        directFile_.reset();
        return done;
    }
    return true;
}

void TOutputFile::Cancel() {
    if (saveFile_) {
        saveFile_->cancelWriting();
        saveFile_.reset(); // removes the temporary file
    }
    if (directFile_) {
        directFile_->flush();
        directFile_.reset();
    }
}
