#pragma once

#include "ColourMap.h"
#include "DiscWorkers.h"
#include "GravnerRule.h"
#include "LatticeArray.h"
#include "LatticeGeometry.h"
#include "ReiterDisc.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// Gravner and Griffeath's model, fast: the same ticks as TGravnerReference, bit for bit and error
// for error, on any number of threads. Without noise, a tick is one pass over chunks of the rows
// near the disc, each chunk's whole tick taken by one worker: the plain diffusion of its rows and
// the boundary's steps over its lists (see ListChunk). Otherwise it is three passes over the rows
// near the disc, each
// row computed by one worker from what the previous pass left, so no result depends on the split:
//   diffusion pass: steps 1 and 2, and each cell's count of attached neighbours;
//   attachment pass: step 3, the flags after it kept apart from the next tick's;
//   melting pass: steps 4 to 6, the next tick's flags, the attached count and the end test.
// The noise of a cell is keyed by (seed, tick, cell index), not by the order cells are visited.
// A tick that overflows throws EOverflow and leaves the state as it was before the tick: the
// passes write a second set of lattices, which takes over only when the whole tick has succeeded.
//
// Speed, measured at radius 200 with fig2br (ticks 100 to 400) on a 2-core machine shared with
// other work (load average 7 to 9), in disc cell-ticks per second, binary64 / extended:
// - flat arrays in sweep order, neighbours read from the rows above and below at constant
//   offsets, no wrap per neighbour, only the disc and the two rings around it (the reservoir
//   further out never changes): 67 M / 27.5 M on one thread, against 6.2 M / 3.6 M for the
//   reference;
// - a plain seven-term sum, without the reflection's choice per neighbour, for cells with no
//   attached neighbour: 67 M -> 72-75 M in binary64, nothing measurable in extended;
// - rows split over the workers: with both cores busy with other work, two threads gave 1.0x to
//   1.05x; the split is there for a machine with cores to spare.
// - the boundary as a list, with each cell's count of attached neighbours, updated on
//   attachment; one plain diffusion pass over the rows (AVX2 in binary64) and the boundary's
//   steps from its list; b and c written only where they change, so neither is copied. On an AMD
//   EPYC with AVX2 (no AVX-512), fig2br at radius 200, 2935 ticks, one thread, whole runs:
//   3.4 s -> 0.31 s (binary64), 9.6 s -> 4.0 s (extended), against 4.1 s for
//   bench/peers/gg_peer.c; fig6b, 10 437 ticks: 1.5 s against 15.7 s. Runs with noise, a boundary
//   beyond the lists' room (an eighth of the cells) and ticks with a value that is not finite
//   take the three passes.
// - the boundary's steps split with the rows: each chunk keeps the boundary of its rows and
//   decides what the rows beside it attach from the lattices before the tick, as their own chunk
//   does, so a tick needs no second pass; four chunks a thread, so that a worker late to a tick
//   (its core lent to another process) still finds most of its share. Same machine, whole runs,
//   radius 200, two threads against one, side by side at a load average of 11 to 12: fig2br
//   1.25x -> 1.71x, fig6b 1.39x -> 1.75x; at 13 to 18, 1.0x -> 1.60x and 1.46x
//   (bench/RESULTS.md); one thread as before.
template <class Real> class TGravnerModel {
public:
    // Every byte a model of this radius on this many threads allocates, or nothing for a radius
    // or thread count it refuses.
    static std::optional<std::uint64_t> MemoryNeed(std::int32_t radius, int threads);

    // Throws std::invalid_argument for parameters the rule refuses (CheckGravnerParameters) or
    // fewer than one thread, and std::bad_alloc when the lattices do not fit.
    explicit TGravnerModel(const TGravnerParameters<Real>& p, int threads = 1);

    std::int32_t Cols() const { return disc_.Cols(); }
    std::int32_t Rows() const { return disc_.Rows(); }
    std::pair<std::int32_t, std::int32_t> SeedCell() const { return disc_.SeedCell(); }
    bool InDisc(std::int32_t x, std::int32_t y) const { return disc_.InDisc(x, y); }

    // Worker threads for the passes; the results do not depend on it.
    int Threads() const { return workers_.Threads(); }
    void SetThreads(int threads);
    // The parameters of the ticks that follow, the reservoir at the new rho at once; the radius
    // stays (CheckGravnerChange).
    void SetParameters(const TGravnerParameters<Real>& p);

    // One tick; returns the attached cells inside the disc afterwards.
    std::int32_t Tick();
    std::uint64_t Ticks() const { return ticks_; }
    std::int32_t AttachedCount() const { return attachedCount_; }
    // Whether an attached cell lies at squared distance R^2 / 3 or more (3 d2 >= R^2).
    bool ReachedEnd() const { return reachedEnd_; }

    // The cells in sweep order, element y * Cols() + x.
    std::span<const std::uint8_t> A() const { return a_[current_]; }
    std::span<const Real> B() const { return b_[current_]; }
    std::span<const Real> C() const { return c_[current_]; }
    std::span<const Real> D() const { return d_[current_]; }
    // Puts these cells (Cols() x Rows() each, in sweep order) in place of the model's, as if tick
    // ticks had left them; the noise of the next tick is keyed by it. The attached count and the
    // end test follow from a. Throws std::invalid_argument when a size differs, a flag is neither 0
    // nor 1, or a cell outside the disc is not the reservoir (a = b = c = 0, d = rho), which
    // every tick puts back there.
    void Load(std::span<const std::uint8_t> a, std::span<const Real> b, std::span<const Real> c,
              std::span<const Real> d, std::uint64_t ticks);

    // The picture: each cell an 8 x 7 block, odd rows 4 pixels to the right, the strips left at
    // the row ends black. Outside the disc black (index 0); cells off the crystal by their vapour,
    // 16 + round(min(d / rho, 1) * 96), from 16 to 112 (d itself where rho is 0); attached cells
    // by their crystal mass, 128 + round(min(c, 2) / 2 * 127), from 128 to 255, so that ridges
    // and rings of c show. Grey writes these indices as bytes; Ice writes each as the three bytes
    // (R, G, B) of IcePalette. pixels holds PictureHeight() lines of PictureWidth() pixels,
    // bytesPerLine apart. Every state has its picture.
    std::int32_t PictureWidth() const;
    std::int32_t PictureHeight() const;
    void PaintPicture(std::uint8_t* pixels, std::ptrdiff_t bytesPerLine,
                      TColourMap map = TColourMap::Grey) const {
        PaintPicture(pixels, bytesPerLine, map, PictureGeometryOf(TLatticeKind::Hex));
    }
    // The same in blocks of another geometry.
    void PaintPicture(std::uint8_t* pixels, std::ptrdiff_t bytesPerLine, TColourMap map,
                      const TPictureGeometry& geometry) const;
    // The picture's index of one cell.
    std::uint8_t PictureIndex(std::int32_t x, std::int32_t y) const;

private:
    // Per row, ranges of columns [First, End).
    struct TRowSpans {
        TReiterDisc::TSpan Disc;  // cells that hold a state of their own
        TReiterDisc::TSpan Inner; // cells nearer than the end: 3 d2 < R^2
        TReiterDisc::TSpan Work;  // the disc and the two rings of reservoir around it
    };
    // What one worker found in its rows in a pass.
    struct alignas(64) TReport {
        std::int32_t Attached = 0; // in a tick of lists, the new crystal
        bool End = false;
        bool Overflow = false; // in a tick of lists, also a list beyond its room
    };
    // Each lattice's slot (TLatticeBlock).
    enum : unsigned { A0Slot, A1Slot, B0Slot, B1Slot, C0Slot, C1Slot, D0Slot, D1Slot, ScratchSlot };

    std::size_t At(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(Cols()) +
               static_cast<std::size_t>(x);
    }
    // Runs pass(y, report) over the rows near the disc on the workers; true when one overflowed.
    template <class Pass> bool RunPass(const Pass& pass);
    template <std::size_t Parity> void DiffuseRow(std::int32_t y, TReport& report);
    template <std::size_t Parity> void AttachRow(std::int32_t y, TReport& report);
    template <std::size_t Parity> void MeltRow(std::int32_t y, TReport& report);
    // A tick of the three passes over every cell near the disc; true when it overflowed.
    bool FullTick();
    // A tick that diffuses the rows in one plain pass and takes the boundary from its lists:
    // false, with the state untouched, when a value is not finite or a list would outgrow its
    // room, for FullTick to decide. Each worker takes the whole tick of one chunk of rows.
    bool ListTick();
    // Chunk chunk's share of a tick of lists: false where ListTick would be false.
    bool ListChunk(int chunk, TReport& report);
    template <std::size_t Parity> bool DiffusePlainRow(std::int32_t y);
    // The lists and counts of the current flags, the other lattices made equal to the current.
    void RebuildLists();
    // The chunks of rows of ticks of lists, each with its lists and their room: a few per thread,
    // so that a worker that starts late (its core lent to another process) finds its share
    // still waiting for it, taken only in part by the others.
    void LayOutChunks();
    // What a tick does to cell i, from the current lattices alone, so that a chunk knows what the
    // rows beside its own do without waiting for them: its vapour after freezing (step 2), and
    // whether it attaches (step 3).
    Real VapourAfterFreezing(std::size_t i) const;
    bool AttachesThisTick(std::size_t i) const;
    // The cells of row y that attach this tick, appended to cells.
    void FindAttaching(std::int32_t y, std::vector<std::uint32_t>& cells) const;
    std::size_t RowOf(std::size_t i) const {
        return static_cast<std::size_t>((static_cast<__uint128_t>(rowMagic_) * i) >> 64);
    }
    // The neighbours of cell i, at i + OffsetsOf(i)[k].
    const std::ptrdiff_t (&OffsetsOf(std::size_t i) const)[6] { return offsets_[RowOf(i) & 1]; }

    TGravnerParameters<Real> p_;
    TGravnerFactors<Real> f_;
    TReiterDisc disc_;
    TDiscWorkers workers_;

    TLatticeArray<std::uint8_t> a_[2];
    TLatticeArray<Real> b_[2];
    TLatticeArray<Real> c_[2];
    TLatticeArray<Real> d_[2];
    // Per cell, its attached neighbours at the start of a tick, then its flag after attachment;
    // in ticks of lists, see below.
    TLatticeArray<std::uint8_t> scratch_;
    static constexpr std::uint8_t AroundBits = 7, AttachingMark = 64, MeltingMark = 128;
    int current_ = 0; // the lattices of the last completed tick
    std::vector<TRowSpans> spans_;
    std::vector<TReport> reports_;
    // The reservoir beyond the work spans diffuses rho alone each tick, thrown away at its end:
    // whether that overflows is known from the start.
    bool farOverflows_ = false;
    std::uint64_t ticks_ = 0;
    std::uint64_t noiseKey_ = 0; // the tick being computed
    std::int32_t attachedCount_ = 1;
    bool reachedEnd_ = false;
    // Between ticks of lists: a cell's a, b and c are the same in both lattices except on the
    // boundary (a = 0 with an attached neighbour) and where the last tick attached, which the
    // chunks' lists hold, each the cells of its rows; scratch_ counts each cell's attached
    // neighbours (AroundBits) and marks the cells a tick attaches and melts. A chunk writes the
    // cells of its own rows only, and reads the current lattices for the rows beside.
    struct alignas(64) TChunkLists {
        std::vector<std::uint32_t> Boundary;
        std::vector<std::uint32_t> Attached;
        std::vector<std::uint32_t> Attaching; // the tick's, as it is computed
        std::vector<std::uint32_t> Melting;
        std::vector<std::uint32_t> Beside; // the cells of the rows beside that attach this tick
        std::size_t Room = 0;   // the most cells a list holds; beyond it the full passes serve
        std::int32_t First = 0; // the chunk's rows, First to End
        std::int32_t End = 0;
        TReport Report;
    };
    std::vector<TChunkLists> chunkLists_;
    std::ptrdiff_t offsets_[2][6] = {}; // neighbour k's index less the cell's, by row parity
    // The row of a cell by a multiplication: a division per neighbour cost more than the rest.
    std::uint64_t rowMagic_ = 0;
    bool listsValid_ = false;
};

extern template class TGravnerModel<double>;
extern template class TGravnerModel<long double>;
