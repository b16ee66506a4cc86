#include "TemporaryFiles.h"

#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace {

// A slot is claimed by moving its state from Free to Writing, filled, then published as Held.
enum TSlotState : int { Free, Writing, Held };
struct TTemporarySlot {
    std::atomic<int> State{Free};
    std::array<char, PATH_MAX> Path{};
};
static_assert(std::atomic<int>::is_always_lock_free, "the slots are read from a signal handler");
constexpr int SlotCount = 256;
std::array<TTemporarySlot, SlotCount> Temporaries;

} // namespace

int TemporaryFiles::Keep(const char* path) {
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

void TemporaryFiles::Forget(int slot) {
    if (slot >= 0 && slot < SlotCount)
        Temporaries[static_cast<std::size_t>(slot)].State.store(Free, std::memory_order_release);
}

void TemporaryFiles::RemoveAll() noexcept {
    for (TTemporarySlot& slot : Temporaries)
        if (slot.State.load(std::memory_order_acquire) == Held)
            unlink(slot.Path.data());
}
