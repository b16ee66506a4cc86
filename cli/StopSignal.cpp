#include "StopSignal.h"

#include "TemporaryFiles.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace {

std::atomic<int> Received{0};
static_assert(std::atomic<int>::is_always_lock_free, "the flag is set from a signal handler");

extern "C" void NoteSignal(int signal) {
    if (Received.exchange(signal, std::memory_order_relaxed) == 0)
        return;
    // The second one: what a later run would trip over goes, then the signal takes its course.
    TemporaryFiles::RemoveAll();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

void StopSignal::Install() {
    struct sigaction action = {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopSignal::Requested() {
    return Received.load(std::memory_order_relaxed) != 0;
}

void StopSignal::ExitBySignal() {
    const int signal = Received.load();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}
