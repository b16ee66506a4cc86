#pragma once

#include "Crystal.h"
#include "GreyPicture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One run from the reset through its ticks. For Frostbloom's model in 80-bit arithmetic it grows
// exactly as the window does with the same two texts: a tick is the model's whole tick (growth
// step, freezing and the grey pass), so a run fails where the window fails, at the same tick with
// the same message.
class TGrowthRun {
public:
    enum class TOutcome { Completed, Failed, Interrupted };
    // The error of a run that the memory could not hold.
    static constexpr const char* OutOfMemory = "Out of memory";

    // Called after every completed tick with the tick number (from 1) and the developed cells.
    using TickSink = std::function<void(std::int32_t tick, std::int32_t developed)>;
    // Asked before every tick; true ends the run as interrupted.
    using StopQuery = std::function<bool()>;

    // Called with the picture after every every-th tick and after the last one (with no ticks,
    // the reset's picture); false ends the run as failed.
    using FrameSink = std::function<bool(const TGreyPicture& picture)>;

    // At most steps ticks of the crystal of the setup; fewer where the model ends by itself.
    TGrowthRun(TCrystalSetup setup, std::int32_t steps);

    // The sides of the pictures a run of the setup draws, which may be more than an int holds.
    static std::pair<std::int64_t, std::int64_t> PictureSides(const TCrystalSetup& setup);
    // Bytes a run of the setup holds at once: its crystal and, when it draws, the canvas it
    // draws into (every frame of a movie too). Empty when the count overflows.
    static std::optional<std::uint64_t> MemoryNeed(const TCrystalSetup& setup, bool drawing);

    // Goes on from a loaded state rather than from the reset: the crystal takes the cells, and
    // the ticks of its curve are told again, in order, before the first new tick. Both must stay
    // valid through Run; the cells only until loaded is called, once the crystal has taken them,
    // so that the caller can free them before the ticks.
    void StartFrom(const TCrystalState* cells, const std::vector<std::int64_t>* curve,
                   std::function<void()> loaded = {});

    // Asks for the frames of a movie; every is 1 or more.
    void SetFrames(std::int32_t every, FrameSink onFrame);
    bool HasFrames() const { return static_cast<bool>(onFrame_); }

    // With drawPicture, a completed run also has its picture: the greys after the last tick, or
    // the reset's picture when there are no ticks.
    TOutcome Run(const StopQuery& stopRequested, const TickSink& onTick, bool drawPicture);

    // Whether the run got as far as the reset, and so has a crystal.
    bool Started() const { return crystal_ != nullptr; }
    // Valid after a run that got as far as the reset.
    const TCrystal& Crystal() const { return *crystal_; }
    // Pictures and frames in the photograph's levels (PaintPhotograph) instead of the model's.
    void PaintPhotographs(bool on) { photograph_ = on; }
    const TGreyPicture& Picture() const { return picture_; }
    // Hands the picture over; the run has none after this.
    TGreyPicture TakePicture() { return std::move(picture_); }
    // The message of the error that ended a failed run.
    const std::string& Error() const { return error_; }

private:
    TOutcome Grow(const StopQuery& stopRequested, const TickSink& onTick, bool drawPicture);
    // The picture of the model as it stands: the reset's greys before the first tick.
    void DrawPicture();

    TCrystalSetup setup_;
    std::int32_t steps_;
    const TCrystalState* startCells_ = nullptr;
    const std::vector<std::int64_t>* startCurve_ = nullptr;
    std::function<void()> loaded_;
    std::int32_t frameEvery_ = 0;
    FrameSink onFrame_;
    bool photograph_ = false;
    std::unique_ptr<TCrystal> crystal_;
    TGreyPicture picture_;
    std::string error_;
};
