#pragma once

#include "Crystal.h"
#include "SolidFrame.h"
#include "StateFile.h"

#include <QImage>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A state file's run: the file it was read from and what it holds.
struct TLoadedState {
    std::string Path;
    StateFile::TState State;
};

// What the window shows of a run: the picture and the numbers of one completed step.
struct TStudioFrame {
    std::int32_t Step = 0;
    std::int32_t Count = 0;
    // The model's picture at its smallest (CellGeometryOf: one or two 8-bit levels a cell), as
    // the runner's PNG holds it but for each level's block (BlocksOf); RunnerPicture enlarges it.
    QImage Cells;
    TLatticeKind Lattice = TLatticeKind::Square;
    // Whether the growth rings that Setup.Rings shows were recorded since the reset.
    bool RingsFromReset = false;
    bool Running = false;
    bool Ended = false;
    // Why the run stopped, when a tick or the reset failed.
    std::string Error;
    double CellTicksPerSecond = 0;
    // The setup the run started from, but for Rings, which tells whether the picture shows
    // growth rings now; and whether every tick so far read the supply it names.
    TCrystalSetup Setup;
    bool OneSupply = true;
    // Counts every reset, so that the window knows a frame of a new run.
    std::uint64_t Run = 0;
    // The state file the run went on from; null for a run grown from its reset.
    std::shared_ptr<const TLoadedState> From;
    // A crystal of layers has no flat picture (Cells is null): its cells, for a view in 3D.
    std::shared_ptr<const TSolidFrame> Solid;
    // A flat crystal as a plate of ice, for the 3D view, when it was asked for (SetPlate).
    std::shared_ptr<const TSolidFrame> Plate;
};

// The frame's picture as the runner writes it: each level of Cells a block of BlocksOf pixels;
// with scale, each pixel of that a square of scale x scale. Null when there is no memory for it.
QImage RunnerPicture(const TStudioFrame& frame, int scale = 1);

// The growth curve since the window last took it: the (step, count) pairs and whether a reset
// came before them.
struct TCurvePart {
    bool Restarted = false;
    std::vector<std::pair<std::int32_t, std::int32_t>> Points;
};

// Grows a crystal on a thread of its own, so that the window's thread never waits for a tick.
// The window sends commands and takes the newest frame; frames are painted at most every
// FrameInterval (FlatOutFrameInterval while growing as fast as it goes) and for no more than a
// twentieth of the thread's time, so that painting slows the ticks by a few percent at most:
// frames are dropped, ticks never.
class TGrowthEngine {
public:
    static constexpr std::chrono::milliseconds FrameInterval{16};
    // While it grows as fast as it goes, where the window's thread and the ticks share the cores.
    static constexpr std::chrono::milliseconds FlatOutFrameInterval{40};
    // However long a paint takes, frames come at least this often.
    static constexpr std::chrono::milliseconds LongestFrameGap{250};

    // frameReady is called on the engine's thread after a frame was published.
    explicit TGrowthEngine(std::function<void()> frameReady);
    ~TGrowthEngine();
    TGrowthEngine(const TGrowthEngine&) = delete;
    TGrowthEngine& operator=(const TGrowthEngine&) = delete;

    // A new run of the setup, paused at step 0; or, from a state file's cells (whose setup it
    // must be), paused at the state's tick with its curve so far.
    void Reset(TCrystalSetup setup, std::shared_ptr<const TLoadedState> from = nullptr);
    // Grows at the speed set; with stopAt >= 0, pauses once the run reaches that step.
    void Play(std::int32_t stopAt = -1);
    void Pause();
    void Step();
    // Grows to step, as fast as it goes, and pauses there; a step behind the run starts the run
    // again from its reset.
    void RunTo(std::int32_t step);
    // Ticks per second while playing; 0 for as fast as it goes.
    void SetSpeed(double ticksPerSecond);
    // The supply text that ticks from the next one on read (Frostbloom's model).
    void SetSupply(std::string text);
    // Growth rings on or off from the next frame on (TCrystal::ShowRings).
    void SetRings(bool on);
    bool Playing() const;
    // Whether frames of a crystal of layers carry the fields of its cuts (TSolidFrame), from the
    // next frame on.
    void SetCuts(bool on);
    // Whether frames of a flat crystal carry it as a plate for the 3D view, from the next frame
    // on.
    void SetPlate(bool on);

    // The newest frame not taken yet.
    std::optional<TStudioFrame> TakeFrame();
    TCurvePart TakeCurve();

private:
    void Loop();
    bool HasWork() const;
    void Build(std::unique_lock<std::mutex>& lock);
    void ApplyRings(std::unique_lock<std::mutex>& lock);
    // A picture of that size that no frame holds, for the engine's thread to paint into.
    QImage& FreeBuffer(QSize size);
    void TickOnce(std::unique_lock<std::mutex>& lock);
    void Publish(std::unique_lock<std::mutex>& lock, bool forced);
    std::string SupplyText();

    std::function<void()> frameReady_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;

    // Commands, under mutex_.
    bool quit_ = false;
    std::optional<TCrystalSetup> pendingReset_;
    std::shared_ptr<const TLoadedState> pendingFrom_;
    bool playing_ = false;
    std::int32_t singleSteps_ = 0;
    std::int32_t target_ = -1;
    std::int32_t stopAt_ = -1;
    double speed_ = 0;
    std::optional<bool> pendingRings_;
    bool cuts_ = false;
    bool plate_ = false;
    // A frame owed to the window although no tick came: a pause, so that it shows the step the
    // run stopped at and says it is paused.
    bool pendingFrame_ = false;
    std::chrono::steady_clock::time_point nextTick_;

    // The run, touched by the engine's thread only but for what Publish copies under mutex_.
    std::unique_ptr<TCrystal> crystal_;
    TCrystalSetup setup_;
    std::shared_ptr<const TLoadedState> from_;
    std::int32_t step_ = 0;
    std::int32_t count_ = 0;
    bool ended_ = false;
    std::string error_;
    std::uint64_t run_ = 0;
    bool ringsFromReset_ = false;
    std::chrono::steady_clock::time_point rateFrom_;
    std::int64_t ticksMeasured_ = 0;
    double cellTicksPerSecond_ = 0;
    std::chrono::steady_clock::time_point lastPaint_;
    std::chrono::steady_clock::duration paintCost_{};
    // Pictures painted for frames: the window holds one, the engine's next frame another.
    std::array<QImage, 3> buffers_;
    std::size_t nextBuffer_ = 0;

    std::mutex supplyMutex_;
    std::string supply_;
    bool oneSupply_ = true;

    // What the window takes, under mutex_.
    std::optional<TStudioFrame> frame_;
    bool frameTaken_ = true;
    TCurvePart curve_;

    std::thread thread_;
};
