#include "TickFailure.h"

namespace {

std::string Described(const std::string& reason, std::int64_t tick,
                      const std::optional<TCellPlace>& cell, bool layered) {
    std::string text = "tick " + std::to_string(tick);
    if (cell) {
        if (layered)
            text += ", layer " + std::to_string(cell->Layer);
        text += ", row " + std::to_string(cell->Row) + ", column " + std::to_string(cell->Column);
    }
    return text + ": " + reason;
}

} // namespace

ETickFailure::ETickFailure(const EMathError& cause, std::int64_t tick,
                           std::optional<TCellPlace> cell, bool layered)
    : EMathError(Described(cause.what(), tick, cell, layered)), reason_(cause.what()), tick_(tick),
      cell_(cell), layered_(layered) {}
