#include "StopSignal.h"

#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

std::atomic<int> Received{0};
static_assert(std::atomic<int>::is_always_lock_free, "the flag is set from a signal handler");

// Fixed storage, since the handler may neither allocate nor take a lock. A slot is claimed by
// moving its state from Free to Writing, filled, then published as Held.
enum TSlotState : int { Free, Writing, Held };
struct TTemporarySlot {
    std::atomic<int> State{Free};
    std::array<char, PATH_MAX> Path{};
};
constexpr int SlotCount = 256;
std::array<TTemporarySlot, SlotCount> Temporaries;

extern "C" void NoteSignal(int signal) {
    if (Received.exchange(signal, std::memory_order_relaxed) == 0)
        return;
    // The second one: what a later run would trip over goes, then the signal takes its course.
    for (TTemporarySlot& slot : Temporaries)
        if (slot.State.load(std::memory_order_acquire) == Held)
            unlink(slot.Path.data());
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

int StopSignal::KeepTemporary(const char* path) {
    const std::size_t length = std::strlen(path);
    if (length >= PATH_MAX)
        return -1;
    for (int i = 0; i < SlotCount; ++i) {
        TTemporarySlot& slot = Temporaries[static_cast<std::size_t>(i)];
        int expected = Free;
        if (!slot.State.compare_exchange_strong(expected, Writing, std::memory_order_acquire))
            continue;
        std::memcpy(slot.Path.data(), path, length + 1);
        slot.State.store(Held, std::memory_order_release);
        return i;
    }
    return -1;
}

void StopSignal::ForgetTemporary(int slot) {
    if (slot >= 0 && slot < SlotCount)
        Temporaries[static_cast<std::size_t>(slot)].State.store(Free, std::memory_order_release);
}
