#pragma once

#include <QString>

#include <sys/types.h>

// An X server of our own for a test: Xvfb started in folder on a display number it picks itself,
// and stopped by its process id when this goes.
class TXvfbServer {
public:
    TXvfbServer(const QString& folder, int width, int height);
    ~TXvfbServer();
    TXvfbServer(const TXvfbServer&) = delete;
    TXvfbServer& operator=(const TXvfbServer&) = delete;

    // ":N", or empty when the server did not start; Error() then says why.
    const QString& Display() const { return display_; }
    const QString& Error() const { return error_; }

private:
    pid_t pid_ = -1;
    QString display_;
    QString error_;
};
