#include "StopSignal.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace {

std::atomic<int> Received{0};
static_assert(std::atomic<int>::is_always_lock_free, "the flag is set from a signal handler");

extern "C" void NoteSignal(int signal) {
    Received.store(signal, std::memory_order_relaxed);
}

} // namespace

void TStopSignal::Install() {
    struct sigaction action = {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND; // the second signal takes its default course
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool TStopSignal::Requested() {
    return Received.load(std::memory_order_relaxed) != 0;
}

void TStopSignal::ExitBySignal() {
    const int signal = Received.load();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}
