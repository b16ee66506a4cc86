#include "GrowthRun.h"

#include "FloatErrors.h"
#include "LatticePicture.h"

#include <new>
#include <utility>

TGrowthRun::TGrowthRun(std::int32_t cols, std::int32_t rows, long double beta, long double alpha,
                       std::int32_t steps)
    : cols_(cols), rows_(rows), beta_(beta), alpha_(alpha), steps_(steps) {}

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
        error_ = "Out of memory";
    }
    return TOutcome::Failed;
}

TGrowthRun::TOutcome TGrowthRun::Grow(const StopQuery& stopRequested, const TickSink& onTick,
                                      bool drawPicture) {
    // The texts cannot change during a run, so each read gives the value converted up front.
    const long double background = beta_;
    const long double supply = alpha_;
    const VapourReader readBackground = [background] { return background; };
    const VapourReader readSupply = [supply] { return supply; };

    model_ = std::make_unique<TGrowthModel>(cols_, rows_);
    model_->CreateCells(readBackground);
    for (std::int32_t tick = 1; tick <= steps_; ++tick) {
        if (stopRequested())
            return TOutcome::Interrupted;
        model_->GrowthSubstep(readSupply);
        model_->FreezeCells();
        onTick(tick, model_->CountDeveloped());
        if (onFrame_ && (tick % frameEvery_ == 0 || tick == steps_)) {
            DrawPicture(tick);
            if (!onFrame_(canvas_->Image())) {
                error_ = "the movie could not be written";
                return TOutcome::Failed;
            }
        }
    }
    if (onFrame_ && steps_ == 0) {
        DrawPicture(0);
        if (!onFrame_(canvas_->Image())) {
            error_ = "the movie could not be written";
            return TOutcome::Failed;
        }
    }
    if (!drawPicture)
        return TOutcome::Completed;
    // The last frame is already the picture after the last tick.
    if (!onFrame_)
        DrawPicture(steps_);
    picture_ = PictureForFile(canvas_->Image());
    return TOutcome::Completed;
}

void TGrowthRun::DrawPicture(std::int32_t tick) {
    // One canvas for every frame: each pass draws every cell.
    if (!canvas_) {
        canvas_.emplace(PictureWidth(*model_), PictureHeight(*model_));
        if (canvas_->Image().isNull())
            throw std::bad_alloc();
    }
    if (tick == 0)
        DrawAllCells(*model_, *canvas_);
    else
        DrawGrowth(*model_, *canvas_);
}
