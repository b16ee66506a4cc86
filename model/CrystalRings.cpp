#include "ColourMap.h"
#include "Crystal.h"
#include "LatticePaint.h"
#include "NumberField.h"
#include "ReiterDisc.h"

#include <cstddef>
#include <vector>

std::int32_t TCrystal::Tick() {
    const std::int32_t count = Grow();
    ++ticks_;
    if (ShowsRings())
        NoteFrozen(freezeTicks_, ticks_);
    return count;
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
    NoteFrozen(freezeTicks_, ticks_);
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

std::uint64_t RingsMemoryNeed(const TCrystalSetup& setup) {
    if (!setup.Rings)
        return 0;
    std::uint64_t cells = static_cast<std::uint64_t>(setup.Cols) * setup.Rows;
    if (setup.Model != TModelKind::Frostbloom) {
        const TReiterDisc disc(
            StrToIntField(setup.Values.at(*ParameterIndex(setup.Model, "radius")).Text));
        cells = static_cast<std::uint64_t>(disc.Cols()) * disc.Rows();
    }
    // The ticks, and the levels of a picture while it is painted.
    return cells * (sizeof(std::int32_t) + 1);
}
