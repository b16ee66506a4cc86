#include "ColourMap.h"
#include "Crystal.h"
#include "LatticePaint.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>
#include <vector>

std::int32_t TCrystal::Tick() {
    std::int32_t count = 0;
    try {
        count = Grow();
    } catch (const ETickFailure&) {
        throw;
    } catch (const EMathError& error) {
        std::optional<TCellPlace> cell;
        try {
            cell = FailedCell(error);
        } catch (const std::bad_alloc&) {
            // Finding the cell needs room the failure left none of: the tick is named alone.
        }
        throw ETickFailure(error, ticks_ + 1, cell, Layers() > 1);
    }
    ++ticks_;
    if (ShowsRings())
        NoteFrozen(freezeTicks_, RingTick());
    return count;
}

std::int32_t TCrystal::RingTick() const {
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(ticks_, std::numeric_limits<std::int32_t>::max()));
}

void TCrystal::Load(const TCrystalState& state) {
    LoadState(state);
    ticks_ = static_cast<std::int64_t>(
        std::min<std::uint64_t>(state.Tick, std::numeric_limits<std::int64_t>::max()));
    // The rings start again from the state: every cell in it at its tick.
    if (ShowsRings()) {
        ShowRings(false);
        ShowRings(true);
    }
}

void TCrystal::ShowRings(bool on) {
    if (!on) {
        std::vector<std::int32_t>().swap(freezeTicks_);
        return;
    }
    if (ShowsRings())
        return;
    freezeTicks_.assign(static_cast<std::size_t>(Cols()) * static_cast<std::size_t>(Rows()),
                        NotFrozen);
    NoteFrozen(freezeTicks_, RingTick());
}

void TCrystal::Paint(const TPictureGeometry& geometry, std::uint8_t* pixels,
                     std::ptrdiff_t bytesPerLine) const {
    if (!ShowsRings()) {
        PaintLevels(geometry, pixels, bytesPerLine);
        return;
    }
    std::vector<std::uint8_t> levels(freezeTicks_.size());
    for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] = freezeTicks_[i] == NotFrozen ? 0 : RingLevel(freezeTicks_[i]);
    PaintGreyBlocks(geometry, Cols(), Rows(), levels.data(), pixels, bytesPerLine,
                    [&](const auto& paintRows) { paintRows(0, 0, Rows()); });
}
