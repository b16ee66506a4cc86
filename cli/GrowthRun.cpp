#include "GrowthRun.h"

#include "FloatErrors.h"
#include "LatticePicture.h"

#include <new>
#include <utility>

TGrowthRun::TGrowthRun(std::int32_t cols, std::int32_t rows, long double beta, long double alpha,
                       std::int32_t steps, int threads, TLatticeKind kind)
    : cols_(cols), rows_(rows), beta_(beta), alpha_(alpha), steps_(steps), threads_(threads),
      kind_(kind) {}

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

    model_ = std::make_unique<TGrowthModel>(cols_, rows_, kind_, threads_);
    model_->ResetGrid(readBackground);
    // Counted as done, so that the last step ends the loop whatever its number.
    for (std::int32_t done = 0; done < steps_; ++done) {
        if (stopRequested())
            return TOutcome::Interrupted;
        const std::int32_t developed = model_->Tick(readSupply);
        const std::int32_t tick = done + 1;
        onTick(tick, developed);
        if (onFrame_ && (tick % frameEvery_ == 0 || tick == steps_)) {
            DrawPicture();
            if (!onFrame_(canvas_->Image())) {
                error_ = "the movie could not be written";
                return TOutcome::Failed;
            }
        }
    }
    if (onFrame_ && steps_ == 0) {
        DrawPicture();
        if (!onFrame_(canvas_->Image())) {
            error_ = "the movie could not be written";
            return TOutcome::Failed;
        }
    }
    if (!drawPicture)
        return TOutcome::Completed;
    // The last frame is already the picture after the last tick.
    if (!onFrame_)
        DrawPicture();
    picture_ = PictureForFile(canvas_->Image());
    return TOutcome::Completed;
}

void TGrowthRun::DrawPicture() {
    // One canvas for every frame, each cell in the grey the model's last pass gave it.
    if (!canvas_) {
        canvas_.emplace(model_->PictureWidth(), model_->PictureHeight());
        if (canvas_->Image().isNull())
            throw std::bad_alloc();
    }
    DrawAllCells(*model_, *canvas_);
}
