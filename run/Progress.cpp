#include "Progress.h"

#include <chrono>
#include <cmath>
#include <unistd.h>

namespace {

constexpr double QuietSeconds = 1.0;
constexpr double RefreshSeconds = 0.25;

std::string Duration(double seconds) {
    const auto whole = static_cast<long long>(std::llround(seconds));
    if (whole < 60)
        return std::to_string(whole) + " s";
    if (whole < 3600)
        return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
    return std::to_string(whole / 3600) + " h " + std::to_string(whole % 3600 / 60) + " min";
}

} // namespace

TProgress::TProgress(std::string unit, std::int64_t total, std::FILE* out, bool enabled,
                     Clock clock)
    : unit_(std::move(unit)), total_(total), out_(out), enabled_(enabled), clock_(std::move(clock)),
      start_(clock_()) {}

void TProgress::Update(std::int64_t done) {
    if (!enabled_)
        return;
    const double now = clock_();
    const double elapsed = now - start_;
    if (elapsed < QuietSeconds || (lastShown_ >= 0 && now - lastShown_ < RefreshSeconds))
        return;
    lastShown_ = now;
    std::string line = std::to_string(done) + " of " + std::to_string(total_) + " " + unit_ + ", " +
                       Duration(elapsed) + " elapsed";
    if (done > 0)
        line += ", about " +
                Duration(elapsed * static_cast<double>(total_ - done) / static_cast<double>(done)) +
                " left";
    if (!note_.empty())
        line += "; " + note_;
    Show(std::move(line));
}

void TProgress::Announce(const std::string& shown, std::string note) {
    note_ = std::move(note);
    if (enabled_ && !shown.empty())
        Show(shown);
}

void TProgress::Show(std::string line) {
    line = "frostbloom-run: " + line;
    const std::size_t length = line.size();
    if (length < shownLength_)
        line += std::string(shownLength_ - length, ' ');
    shownLength_ = length;
    std::fprintf(out_, "\r%s", line.c_str());
    std::fflush(out_);
}

void TProgress::Finish() {
    if (shownLength_ == 0)
        return;
    std::fprintf(out_, "\r%s\r", std::string(shownLength_, ' ').c_str());
    std::fflush(out_);
    shownLength_ = 0;
}

bool TProgress::StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

double TProgress::SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
