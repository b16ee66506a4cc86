#pragma once

#include "DiscWorkers.h"
#include "LatticeArray.h"
#include "LatticeGeometry.h"
#include "ReiterDisc.h"
#include "ReiterRule.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// Reiter's model, fast: the same ticks as TReiterReference, bit for bit and error for error, on
// any number of threads. A tick is two passes over the rows near the disc, each row computed by
// one worker from the values of the previous tick alone, so no result depends on the split:
//   split pass: receptive flags from the ice mask, and the diffusing parts u;
//   growth pass: diffusion, new values, their ice mask, the ice count and the rim test.
// A row that no change of the last tick can reach is left as it is, and a row with no ice within
// one row has no receptive cell: its split is skipped and the growth reads its values as u.
// A tick that overflows throws EOverflow and leaves every value as it was before the tick: new
// values go to a second lattice, which takes over only when the whole tick has succeeded.
//
// Speed, measured at radius 100 (alpha 1, beta 0.4, gamma 0.001) on a shared 2-core machine, in
// disc cell-ticks per second, one thread, binary64 / extended:
// - flat arrays in sweep order and neighbours read from the rows above and below at constant
//   offsets, no wrap per neighbour: about 220 M / 60 M, against 17 M / 14 M for the reference;
// - only each row's span near the disc (the disc and two rings, the rest being known): 1.35x /
//   1.2x over passes across whole rows (157 M -> 213 M, 56 M -> 69 M);
// - receptive flags from a byte mask of ice written once per tick with the new values, instead
//   of comparing seven values per cell: up to 1.3x binary64, 1.4x extended (36-40 M -> 53-61 M);
// - rows split over the workers, each chunk's ice count and rim test merged once at the end:
//   two threads gave 1.7x to 2.1x when the other core was free, and nothing under full load;
// - binary64 in eight-cell vector steps, rows left alone when unchanged, rows without ice not
//   split: a 10 000-tick run (beta 0.15, gamma 0) from 0.66 s to 0.25 s, one thread.
// - binary64 rows in AVX2 intrinsics (four lanes, sixteen cells a step, the new ice narrowed to
//   bytes in the vector unit), and the tick in one pass of rows: each worker splits the rows it
//   needs into a window of its own just before it grows them, the ice read off the values, so
//   u, the flags and the ice never go to the lattices. On an AMD EPYC with AVX2 (no AVX-512),
//   radius 100, 1738 ticks, one thread, whole runs: 0.57 s -> 0.07 s, against 0.2-0.24 s for
//   bench/peers/reiter_peer.c; the radius-100 table, one run at a time, 20.5 s against 55.9 s.
//   A tick in lanes needs every value below a sixteenth of the largest number; others take the
//   two passes over the lattices.
// - the receptive flags kept from tick to tick while every value is at least 0, set around each
//   new ice cell instead of split from the ice: a row's cells away from the flags take the
//   diffusion alone, read from the values, with no flag, supply or ice test, and only the span
//   near the flags reads rows of u; each step's means are started one step ahead. Same machine,
//   radius 100, one thread: the ticks alone 0.061 s -> 0.038 s, whole runs 0.071 s -> 0.048 s.
template <class Real> class TReiterModel {
public:
    // Every byte a model of this radius on this many threads allocates, or nothing for a radius
    // or thread count it refuses.
    static std::optional<std::uint64_t> MemoryNeed(std::int32_t radius, int threads);

    // Throws std::invalid_argument for parameters the rule refuses (CheckReiterParameters) or
    // fewer than one thread, and std::bad_alloc when the lattices do not fit.
    explicit TReiterModel(const TReiterParameters<Real>& p, int threads = 1);

    std::int32_t Cols() const { return disc_.Cols(); }
    std::int32_t Rows() const { return disc_.Rows(); }
    std::pair<std::int32_t, std::int32_t> SeedCell() const { return disc_.SeedCell(); }

    // Worker threads for the passes; the results do not depend on it.
    int Threads() const { return workers_.Threads(); }
    void SetThreads(int threads);
    // The diffusion and the supply of the ticks that follow; the radius and the background,
    // which fills the lattice at the start, stay. Throws std::invalid_argument otherwise.
    void SetParameters(const TReiterParameters<Real>& p);

    // One tick; returns the ice cells inside the disc afterwards.
    std::int32_t Tick();
    std::int32_t IceCount() const { return iceCount_; }
    bool ReachedRim() const { return reachedRim_; }
    // The values in sweep order, element y * Cols() + x.
    std::span<const Real> Values() const { return values_[current_]; }
    // Puts these values (Cols() x Rows() in sweep order) in place of the model's, as if a tick had
    // left them: the ice, its count and the rim test follow from them. Throws
    // std::invalid_argument when the size differs or a cell outside the disc does not hold beta,
    // which every tick puts back there.
    void Load(std::span<const Real> values);
    bool InDisc(std::int32_t x, std::int32_t y) const { return disc_.InDisc(x, y); }

    // The picture: each cell an 8 x 7 block, odd rows 4 pixels to the right, the strips left at
    // the row ends black. Outside the disc black; vapour 32 + round(min(s, 1) * 128), from 32 to
    // 160; ice 200 + round(min(s - 1, 1) * 55) with s - 1 taken as at least 0, from 200 to 255.
    // Every value the model holds has its grey. pixels holds PictureHeight() lines of
    // PictureWidth() bytes, bytesPerLine apart.
    std::int32_t PictureWidth() const;
    std::int32_t PictureHeight() const;
    void PaintPicture(std::uint8_t* pixels, std::ptrdiff_t bytesPerLine) const {
        PaintPicture(pixels, bytesPerLine, PictureGeometryOf(TLatticeKind::Hex));
    }
    // The same in blocks of another geometry.
    void PaintPicture(std::uint8_t* pixels, std::ptrdiff_t bytesPerLine,
                      const TPictureGeometry& geometry) const;

private:
    // Per row, ranges of columns [First, End).
    struct TRowSpans {
        TReiterDisc::TSpan Disc;   // cells whose values change
        TReiterDisc::TSpan Inside; // disc cells nearer than the rim
        TReiterDisc::TSpan Split;  // cells whose u can differ from the far cells' u
        TReiterDisc::TSpan Growth; // cells whose growth pass can differ from the far cells'
        // In a tick of rows in lanes: the columns of u and flags that the rows around read, and
        // the columns of ice that their u needs.
        TReiterDisc::TSpan FreeNeed;
        TReiterDisc::TSpan IceNeed;
        // In a tick with kept flags: the disc cells with a receptive cell among themselves and
        // their neighbours, widened to whole steps of four from Disc.First; and the columns of u
        // that the hot spans of the rows around read.
        TReiterDisc::TSpan Hot;
        TReiterDisc::TSpan HotFree;
    };
    // One worker's rows of ice, u and receptive flags near the row it grows, in a tick of rows
    // in lanes: each row goes to slot row % 4, computed when first asked for in the tick.
    struct TRowWindow {
        static constexpr std::int32_t Slots = 4;
        static constexpr std::int32_t Margin = 8; // before and after each row, for lanes beyond
        std::vector<std::uint8_t> Ice;
        std::vector<double> Free;
        std::vector<std::uint8_t> Receptive;
        std::int32_t IceRow[Slots] = {};
        std::int32_t FreeRow[Slots] = {};
    };
    // What one worker found in its rows in the growth pass.
    struct alignas(64) TReport {
        std::int32_t Ice = 0;
        bool Rim = false;
        bool Overflow = false;
        Real Largest = 0; // the largest magnitude among the disc's new values
    };
    // What the growth pass found in one row, kept for the ticks that leave the row as it was.
    struct TRowResult {
        std::int32_t Ice = 0;
        bool Rim = false;
        bool Changed = false; // some value's bits changed
        Real Largest = 0;
    };
    // Each lattice's slot (TLatticeBlock).
    enum : unsigned { Values0Slot, Values1Slot, Ice0Slot, Ice1Slot, FreeSlot, ReceptiveSlot };

    std::size_t At(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(Cols()) +
               static_cast<std::size_t>(x);
    }
    // Whether the far cells' value overflows under the parameters.
    bool FarOverflows() const;
    // The ice count and the rim test of the current ice mask.
    void CountIce();
    template <std::size_t Parity> void SplitRow(std::int32_t y);
    // Whether a row within reach of y changed in the last tick.
    bool ChangedNear(std::int32_t y, std::int32_t reach) const;
    void MarkAllChanged();
    // Returns whether every new value of the row, the ring around the disc included, is finite.
    template <std::size_t Parity>
    bool GrowRow(std::int32_t y, bool ringMayOverflow, TRowResult& result);
    // The largest magnitude among the new values, infinite when one is not finite.
    template <bool Keep, std::size_t Parity>
    Real GrowCells(std::int32_t y, std::int32_t first, std::int32_t end, std::int32_t& ice,
                   bool& changed);

    // A tick of rows in lanes (binary64 where the processor has the kernels, and no ring cell can
    // overflow): each worker splits the rows it needs into a window of its own just before it
    // grows them, so that u, the flags and the ice never go to the lattices.
    bool InLanes(bool ringMayOverflow) const;
    void GrowChunkInLanes(std::int32_t first, std::int32_t end, TRowWindow& window,
                          TReport& report);
    // The ice of the current values, when ticks in lanes have left it behind.
    void RefreshIce();

    // Ticks with kept flags (binary64 on the vector kernels): while every value is at least 0,
    // a cell's value never falls below its own when receptive and never rises above its
    // neighbourhood's largest u when not, so ice stays ice, receptive cells stay receptive, and a
    // cell away from the receptive ones cannot freeze while the largest u of the cells that are
    // not receptive stays below the ice. The receptive flags then live in receptive_ from tick to
    // tick, set around each new ice cell, and a row computes its flags' neighbourhood (its hot
    // span) alone with the supply and the ice; the rest of it is diffusion only.
    // Runs the tick if it can; returns whether it did.
    bool TickKeepingFlags(bool ringMayOverflow);
    // The flags, their spans and the bounds from the current values; false when some value is
    // below 0 (or not a number) or the largest u of cells that are not receptive is near the ice.
    bool KeepFlags();
    void GrowChunkKeepingFlags(std::int32_t first, std::int32_t end, TRowWindow& window,
                               TReport& report);
    // The new ice of a row whose count rose: its flags, their spans and the rim.
    void FreezeNew(std::int32_t y);
    void FlagAround(std::int32_t x, std::int32_t y);
    // The hot spans of rows near those whose flags' span changed.
    void UpdateHotSpans();
    void HotSpan(std::int32_t y);
    void HotFreeSpan(std::int32_t y);
    // The largest magnitude among the current values, exactly.
    Real LargestValue() const;
    // One window per chunk, its rows allocated where ticks in lanes can run.
    void SizeWindows();
    // The parts of the rows in a tick with kept flags, and so the reports and windows: a few per
    // thread, so that a thread that starts late (asleep, or its core lent to another process)
    // leaves the others its parts instead of holding up the tick.
    static int PartsOf(int chunks, std::int32_t rows) {
        return chunks == 1 ? 1 : std::max(1, std::min(chunks * 4, rows));
    }

    TReiterParameters<Real> p_;
    TReiterDisc disc_;
    Real halfAlpha_;
    TDiscWorkers workers_; // over the rows with a non-empty growth span

    TLatticeArray<Real> values_[2];
    TLatticeArray<std::uint8_t> ice_[2];
    TLatticeArray<Real> free_;              // u
    TLatticeArray<std::uint8_t> receptive_; // 1 where receptive
    int current_ = 0;                       // values_ and ice_ of the last completed tick
    std::vector<TRowSpans> spans_;
    std::vector<TReport> reports_;
    std::vector<TRowResult> rowResults_;
    // Per row, whether the last tick changed it. A cell's new value depends on the cells within
    // two of it (the ice around its neighbours), so a row with no change within two rows keeps
    // its values for one more tick.
    std::vector<std::uint8_t> changed_;
    // Per row, whether any of its cells can be receptive this tick; and the receptive flags of
    // a row that has none.
    std::vector<std::uint8_t> receptiveRows_;
    std::vector<std::uint8_t> noneReceptive_;
    // The far cells, more than two cells from the disc, all compute the same value each tick,
    // thrown away at its end: whether it overflows is known from the start.
    bool farOverflows_ = false;
    // The largest magnitude among the current values: bounds what the next tick can reach.
    Real largest_ = 0;
    std::int32_t iceCount_ = 0;
    bool reachedRim_ = false;
    std::vector<TRowWindow> windows_;
    bool iceBehind_ = false; // ice_ left behind by ticks in lanes

    bool flagsKept_ = false;    // receptive_ holds the current values' flags, kept up to date
    bool flagsRefused_ = false; // the values do not allow kept flags (until the next Load)
    bool largestBound_ = false; // largest_ bounds the largest magnitude without being it
    // Bounds the u of every cell that is not receptive (the background among them).
    Real freeBound_ = 0;
    // Per row: the columns of its receptive flags (a span holding them all), its ice count at
    // the end of the last tick, and whether its flags' span changed in it.
    std::vector<TReiterDisc::TSpan> flagSpans_;
    std::vector<std::int32_t> rowIce_;
    std::vector<std::uint8_t> flagMoved_;
    std::vector<std::int32_t> flagsMoved_; // the rows whose flagMoved_ is set
};

extern template class TReiterModel<double>;
extern template class TReiterModel<long double>;
