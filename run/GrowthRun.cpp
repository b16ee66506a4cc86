#include "GrowthRun.h"

#include "CrystalPhotograph.h"
#include "FloatErrors.h"
#include "MemoryBytes.h"

#include <new>
#include <utility>

TGrowthRun::TGrowthRun(TCrystalSetup setup, std::int32_t steps)
    : setup_(std::move(setup)), steps_(steps) {}

std::pair<std::int64_t, std::int64_t> TGrowthRun::PictureSides(const TCrystalSetup& setup) {
    return PictureSidesOf(setup);
}

std::optional<std::uint64_t> TGrowthRun::MemoryNeed(const TCrystalSetup& setup, bool drawing) {
    const std::optional<std::uint64_t> crystal = CrystalMemoryNeed(setup);
    if (!crystal || !drawing)
        return crystal;
    const auto [width, height] = PictureSides(setup);
    return AddBytes(crystal, MultiplyBytes(static_cast<std::uint64_t>(width),
                                           static_cast<std::uint64_t>(height)));
}

void TGrowthRun::StartFrom(const TCrystalState* cells, const std::vector<std::int64_t>* curve,
                           std::function<void()> loaded) {
    startCells_ = cells;
    startCurve_ = curve;
    loaded_ = std::move(loaded);
}

void TGrowthRun::SetFrames(std::int32_t every, FrameSink onFrame) {
    frameEvery_ = every;
    onFrame_ = std::move(onFrame);
}

TGrowthRun::TOutcome TGrowthRun::Run(const StopQuery& stopRequested, const TickSink& onTick,
                                     bool drawPicture) {
    try {
        return Grow(stopRequested, onTick, drawPicture);
    } catch (const EMathError& error) {
        error_ = error.what();
    } catch (const std::bad_alloc&) {
        error_ = OutOfMemory;
    } catch (const EConvertError& error) {
        error_ = error.what();
    } catch (const std::invalid_argument& error) {
        error_ = error.what(); // a setup its model refuses
    }
    return TOutcome::Failed;
}

TGrowthRun::TOutcome TGrowthRun::Grow(const StopQuery& stopRequested, const TickSink& onTick,
                                      bool drawPicture) {
    crystal_ = MakeCrystal(setup_);
    auto change = setup_.Schedule.begin();
    std::int32_t from = 0;
    if (startCells_ != nullptr) {
        crystal_->Load(*startCells_);
        if (loaded_)
            loaded_();
        for (const std::int64_t count : *startCurve_) {
            if (from >= steps_)
                break;
            onTick(++from, static_cast<std::int32_t>(count));
        }
    }
    // A state that had ended ends there; counted as done, so that the last step ends the loop
    // whatever its number.
    const bool ended = startCells_ != nullptr && crystal_->Ended();
    for (std::int32_t done = from; done < steps_ && !ended; ++done) {
        if (stopRequested())
            return TOutcome::Interrupted;
        // The schedule's changes due after these ticks, all of one tick at once.
        while (change != setup_.Schedule.end() && change->Tick < done)
            ++change;
        if (change != setup_.Schedule.end() && change->Tick == done) {
            crystal_->SetParameters(SetupAfter(setup_, done));
            while (change != setup_.Schedule.end() && change->Tick == done)
                ++change;
        }
        const std::int32_t developed = crystal_->Tick();
        const std::int32_t tick = done + 1;
        onTick(tick, developed);
        const bool last = tick == steps_ || crystal_->Ended();
        if (onFrame_ && (tick % frameEvery_ == 0 || last)) {
            DrawPicture();
            if (!onFrame_(picture_)) {
                error_ = "the movie could not be written";
                return TOutcome::Failed;
            }
        }
        if (crystal_->Ended())
            break;
    }
    if (onFrame_ && steps_ == 0) {
        DrawPicture();
        if (!onFrame_(picture_)) {
            error_ = "the movie could not be written";
            return TOutcome::Failed;
        }
    }
    if (!drawPicture)
        return TOutcome::Completed;
    // The last frame is already the picture after the last tick.
    if (!onFrame_)
        DrawPicture();
    return TOutcome::Completed;
}

void TGrowthRun::DrawPicture() {
    // One picture for every frame, each cell in the grey the model's last pass gave it.
    if (picture_.Null())
        picture_ = TGreyPicture(crystal_->PictureWidth(), crystal_->PictureHeight());
    if (photograph_)
        PaintPhotograph(*crystal_, picture_.Pixels.data(), picture_.Stride());
    else
        crystal_->PaintPicture(picture_.Pixels.data(), picture_.Stride());
}
