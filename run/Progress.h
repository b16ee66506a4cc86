#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// A line on standard error that tells how far long work has come, rewritten in place. It shows
// only on a terminal, and only once the work has taken about a second; what is announced before
// the work shows at once, and a short note of it stays at the end of the line.
class TProgress {
public:
    using Clock = std::function<double()>; // seconds since some fixed moment

    TProgress(std::string unit, std::int64_t total, std::FILE* out, bool enabled,
              Clock clock = SteadySeconds);

    // Shows shown at once, and note after the progress from then on.
    void Announce(const std::string& shown, std::string note);
    void Update(std::int64_t done);
    // Clears the line, if one was shown.
    void Finish();

    static bool StandardErrorIsTerminal();
    static double SteadySeconds();

private:
    std::string unit_;
    std::int64_t total_;
    std::FILE* out_;
    bool enabled_;
    Clock clock_;
    double start_;
    double lastShown_ = -1;
    std::size_t shownLength_ = 0;
    std::string note_;
    void Show(std::string line);
};
