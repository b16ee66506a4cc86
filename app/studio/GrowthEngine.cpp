#include "GrowthEngine.h"

#include "Crystal.h"
#include "FloatErrors.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

TGrowthEngine::TGrowthEngine(std::function<void()> frameReady)
    : frameReady_(std::move(frameReady)), thread_([this] { Loop(); }) {}

TGrowthEngine::~TGrowthEngine() {
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void TGrowthEngine::Reset(TCrystalSetup setup, std::shared_ptr<const TLoadedState> from) {
    {
        const std::lock_guard lock(mutex_);
        pendingReset_ = std::move(setup);
        pendingFrom_ = std::move(from);
        playing_ = false;
        singleSteps_ = 0;
        target_ = -1;
    }
    wake_.notify_all();
}

void TGrowthEngine::Play(std::int32_t stopAt) {
    {
        const std::lock_guard lock(mutex_);
        playing_ = true;
        target_ = -1;
        stopAt_ = stopAt;
        nextTick_ = std::chrono::steady_clock::now();
    }
    wake_.notify_all();
}

void TGrowthEngine::Pause() {
    {
        const std::lock_guard lock(mutex_);
        playing_ = false;
        singleSteps_ = 0;
        target_ = -1;
        pendingFrame_ = true;
    }
    wake_.notify_all();
}

void TGrowthEngine::Step() {
    {
        const std::lock_guard lock(mutex_);
        playing_ = false;
        target_ = -1;
        ++singleSteps_;
    }
    wake_.notify_all();
}

void TGrowthEngine::RunTo(std::int32_t step) {
    {
        const std::lock_guard lock(mutex_);
        playing_ = false;
        singleSteps_ = 0;
        if (step < step_ && !pendingReset_) {
            pendingReset_ = setup_;
            pendingFrom_ = from_;
        }
        target_ = step;
    }
    wake_.notify_all();
}

void TGrowthEngine::SetSpeed(double ticksPerSecond) {
    {
        const std::lock_guard lock(mutex_);
        speed_ = ticksPerSecond;
        nextTick_ = std::chrono::steady_clock::now();
    }
    wake_.notify_all();
}

void TGrowthEngine::SetSupply(std::string text) {
    const std::lock_guard lock(supplyMutex_);
    supply_ = std::move(text);
}

void TGrowthEngine::SetRings(bool on) {
    {
        const std::lock_guard lock(mutex_);
        pendingRings_ = on;
        // A reset still to come is made with them too.
        if (pendingReset_)
            pendingReset_->Rings = on;
    }
    wake_.notify_all();
}

void TGrowthEngine::SetCuts(bool on) {
    {
        const std::lock_guard lock(mutex_);
        cuts_ = on;
        pendingFrame_ = true;
    }
    wake_.notify_all();
}

void TGrowthEngine::SetPlate(bool on) {
    {
        const std::lock_guard lock(mutex_);
        plate_ = on;
        pendingFrame_ = true;
    }
    wake_.notify_all();
}

bool TGrowthEngine::Playing() const {
    const std::lock_guard lock(mutex_);
    return playing_;
}

std::optional<TStudioFrame> TGrowthEngine::TakeFrame() {
    const std::lock_guard lock(mutex_);
    if (frameTaken_)
        return std::nullopt;
    frameTaken_ = true;
    return frame_;
}

TCurvePart TGrowthEngine::TakeCurve() {
    const std::lock_guard lock(mutex_);
    return std::exchange(curve_, {});
}

std::string TGrowthEngine::SupplyText() {
    const std::lock_guard lock(supplyMutex_);
    if (supply_ != setup_.Values.at(1).Text)
        oneSupply_ = false;
    return supply_;
}

bool TGrowthEngine::HasWork() const {
    if (quit_ || pendingReset_ || pendingRings_ || pendingFrame_)
        return true;
    if (!crystal_ || ended_ || !error_.empty())
        return false;
    return playing_ || singleSteps_ > 0 || target_ > step_;
}

void TGrowthEngine::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return HasWork(); });
        if (quit_)
            return;
        if (pendingReset_) {
            Build(lock);
            continue;
        }
        if (pendingRings_) {
            ApplyRings(lock);
            continue;
        }
        if (pendingFrame_) {
            Publish(lock, true);
            continue;
        }
        const bool paced = playing_ && speed_ > 0 && singleSteps_ == 0 && target_ <= step_;
        if (paced && std::chrono::steady_clock::now() < nextTick_) {
            // A command that comes meanwhile is taken at once.
            wake_.wait_until(lock, nextTick_);
            continue;
        }
        if (paced)
            nextTick_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(1.0 / speed_));
        TickOnce(lock);
    }
}

void TGrowthEngine::Build(std::unique_lock<std::mutex>& lock) {
    TCrystalSetup setup = std::move(*pendingReset_);
    pendingReset_.reset();
    std::shared_ptr<const TLoadedState> from = std::move(pendingFrom_);
    ++run_;
    lock.unlock();
    crystal_.reset(); // its memory free before the next one takes its own
    std::unique_ptr<TCrystal> crystal;
    std::string error;
    if (const auto live = setup.Model->LiveParameter()) {
        const std::lock_guard supplyLock(supplyMutex_);
        supply_ = setup.Values.at(*live).Text;
        oneSupply_ = true;
    }
    try {
        setup.LiveSupply = [this] { return SupplyText(); };
        crystal = MakeCrystal(setup);
        if (from)
            crystal->Load(from->State.Cells());
    } catch (const std::bad_alloc&) {
        error = "Out of memory";
    } catch (const std::exception& failure) {
        error = failure.what();
    }
    // A state that did not load leaves no run half made.
    if (!error.empty())
        crystal.reset();
    lock.lock();
    // Rings asked for meanwhile are the reset's own.
    if (pendingRings_ && crystal)
        crystal->ShowRings(*pendingRings_);
    if (pendingRings_)
        setup.Rings = *std::exchange(pendingRings_, std::nullopt);
    // Rings shown on a state's cells start at its tick, not at a reset.
    ringsFromReset_ = setup.Rings && !from;
    setup_ = std::move(setup);
    crystal_ = std::move(crystal);
    step_ = crystal_ && from ? static_cast<std::int32_t>(from->State.Tick) : 0;
    count_ = crystal_ ? crystal_->Count() : 0;
    // A state that had ended stays ended, as the runner's --resume does.
    ended_ = crystal_ && from && crystal_->Ended();
    error_ = error;
    ticksMeasured_ = 0;
    cellTicksPerSecond_ = 0;
    curve_ = {true, {}};
    if (crystal_ && from)
        for (std::size_t tick = 0; tick < from->State.Curve.size(); ++tick)
            curve_.Points.emplace_back(static_cast<std::int32_t>(tick + 1),
                                       static_cast<std::int32_t>(from->State.Curve[tick]));
    from_ = std::move(from);
    Publish(lock, true);
}

void TGrowthEngine::ApplyRings(std::unique_lock<std::mutex>& lock) {
    const bool on = *std::exchange(pendingRings_, std::nullopt);
    if (!crystal_ || crystal_->ShowsRings() == on)
        return;
    lock.unlock();
    crystal_->ShowRings(on);
    lock.lock();
    // The reset's own only before the first tick; a later start misses the cells before it.
    ringsFromReset_ = on && step_ == 0;
    setup_.Rings = on;
    Publish(lock, true);
}

void TGrowthEngine::TickOnce(std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    std::string error;
    std::int32_t count = 0;
    const auto start = std::chrono::steady_clock::now();
    try {
        count = crystal_->Tick();
    } catch (const EMathError& failure) {
        error = failure.what();
    } catch (const EConvertError& failure) {
        error = failure.what();
    }
    const auto end = std::chrono::steady_clock::now();
    lock.lock();
    if (!error.empty()) {
        error_ = error;
        playing_ = false;
        Publish(lock, true);
        return;
    }
    ++step_;
    count_ = count;
    ended_ = crystal_->Ended();
    curve_.Points.emplace_back(step_, count);
    // Cells times ticks over the wall time they took, paced or not, over a quarter second.
    if (ticksMeasured_ == 0)
        rateFrom_ = start;
    ++ticksMeasured_;
    const double seconds = std::chrono::duration<double>(end - rateFrom_).count();
    if (seconds >= 0.25) {
        const double cells = static_cast<double>(crystal_->Cols()) * crystal_->Rows();
        cellTicksPerSecond_ = cells * static_cast<double>(ticksMeasured_) / seconds;
        ticksMeasured_ = 0;
    }
    bool stopped = false;
    if (singleSteps_ > 0) {
        --singleSteps_;
        stopped = singleSteps_ == 0;
    }
    if (target_ >= 0 && step_ >= target_) {
        target_ = -1;
        stopped = true;
    }
    if (playing_ && stopAt_ >= 0 && step_ >= stopAt_) {
        playing_ = false;
        stopAt_ = -1;
        stopped = true;
    }
    if (ended_) {
        // Nothing is left to grow: a step asked for beyond the end is not still coming.
        playing_ = false;
        singleSteps_ = 0;
        target_ = -1;
        stopped = true;
    }
    if (stopped && seconds > 0) {
        const double cells = static_cast<double>(crystal_->Cols()) * crystal_->Rows();
        cellTicksPerSecond_ = cells * static_cast<double>(ticksMeasured_) / seconds;
        ticksMeasured_ = 0;
    }
    Publish(lock, stopped);
}

void TGrowthEngine::Publish(std::unique_lock<std::mutex>& lock, bool forced) {
    const auto now = std::chrono::steady_clock::now();
    if (!forced) {
        // Frames while growing: once the window took the last one, at most at the screen's rate,
        // and no more often than keeps painting under a twentieth of the time.
        const bool flatOut = speed_ == 0 || target_ > step_;
        const auto interval = flatOut ? FlatOutFrameInterval : FrameInterval;
        const auto paintGap =
            std::min<std::chrono::steady_clock::duration>(19 * paintCost_, LongestFrameGap);
        if (!frameTaken_ || now - lastPaint_ < interval || now - lastPaint_ < paintGap)
            return;
    }
    TStudioFrame frame;
    frame.Step = step_;
    frame.Count = count_;
    frame.Running = playing_ || singleSteps_ > 0 || target_ > step_;
    frame.Ended = ended_;
    frame.Error = error_;
    frame.CellTicksPerSecond = cellTicksPerSecond_;
    frame.Setup = setup_;
    frame.Run = run_;
    frame.From = from_;
    frame.RingsFromReset = ringsFromReset_;
    const bool cuts = cuts_;
    const bool plate = plate_;
    lock.unlock();
    {
        const std::lock_guard supplyLock(supplyMutex_);
        frame.OneSupply = oneSupply_;
    }
    if (crystal_ && crystal_->Layers() > 1) {
        // Its picture is two views of another size than the cells' blocks (PaintPicture).
        frame.Solid = SolidFrameOf(*crystal_, cuts);
        frame.Lattice = crystal_->Lattice();
    } else if (crystal_) {
        // The smallest picture: a sixteenth (square) or a fourteenth (hex) of the runner's pixels
        // to paint and to hand over; the view draws it in the runner's proportions.
        const TPictureGeometry cells = CellGeometryOf(crystal_->Lattice());
        QImage& buffer =
            FreeBuffer(QSize(static_cast<int>(cells.Width(crystal_->Cols(), crystal_->Rows())),
                             static_cast<int>(cells.Height(crystal_->Rows()))));
        if (!buffer.isNull())
            crystal_->Paint(cells, buffer.bits(), buffer.bytesPerLine());
        frame.Cells = buffer;
        frame.Lattice = crystal_->Lattice();
        if (plate)
            frame.Plate = PlateFrameOf(*crystal_);
    }
    const auto painted = std::chrono::steady_clock::now();
    lock.lock();
    lastPaint_ = painted;
    // Smoothed, so that one paint that waited for a core does not hold the next ones back.
    paintCost_ = (3 * paintCost_ + (painted - now)) / 4;
    frame_ = std::move(frame);
    frameTaken_ = false;
    pendingFrame_ = false;
    lock.unlock();
    frameReady_();
    lock.lock();
}

QImage RunnerPicture(const TStudioFrame& frame, int scale) {
    if (frame.Cells.isNull())
        return {};
    const TBlockSize cellBlocks = BlocksOf(frame.Lattice);
    const TBlockSize blocks{cellBlocks.Width * scale, cellBlocks.Height * scale};
    QImage picture(frame.Cells.width() * blocks.Width, frame.Cells.height() * blocks.Height,
                   QImage::Format_Grayscale8);
    if (picture.isNull())
        return picture;
    for (int y = 0; y < frame.Cells.height(); ++y) {
        const uchar* in = frame.Cells.constScanLine(y);
        uchar* line = picture.scanLine(y * blocks.Height);
        for (int x = 0; x < frame.Cells.width(); ++x)
            std::memset(line + static_cast<std::ptrdiff_t>(x) * blocks.Width, in[x],
                        static_cast<std::size_t>(blocks.Width));
        for (int copy = 1; copy < blocks.Height; ++copy)
            std::memcpy(picture.scanLine(y * blocks.Height + copy), line,
                        static_cast<std::size_t>(picture.width()));
    }
    return picture;
}

QImage& TGrowthEngine::FreeBuffer(QSize size) {
    // A buffer no frame holds any more is painted again in place: fresh memory costs a page
    // fault for every page at its first paint.
    for (QImage& buffer : buffers_)
        if (buffer.size() == size && buffer.isDetached())
            return buffer;
    QImage& buffer = buffers_[nextBuffer_];
    nextBuffer_ = (nextBuffer_ + 1) % buffers_.size();
    buffer = QImage(size, QImage::Format_Grayscale8);
    return buffer;
}
