#include "GrowthRun.h"

#include "FloatErrors.h"
#include "LatticePicture.h"

#include <new>

TGrowthRun::TGrowthRun(std::int32_t cols, std::int32_t rows, long double beta, long double alpha,
                       std::int32_t steps)
    : cols_(cols), rows_(rows), beta_(beta), alpha_(alpha), steps_(steps) {}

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
    }
    if (!drawPicture)
        return TOutcome::Completed;

    TCanvas canvas(PictureWidth(*model_), PictureHeight(*model_));
    if (canvas.Image().isNull())
        throw std::bad_alloc();
    if (steps_ == 0)
        DrawAllCells(*model_, canvas);
    else
        DrawGrowth(*model_, canvas);
    picture_ = canvas.Image();
    // Fixed, so that the file does not depend on which Qt application object made it.
    picture_.setDotsPerMeterX(PictureDotsPerMeter);
    picture_.setDotsPerMeterY(PictureDotsPerMeter);
    return TOutcome::Completed;
}
