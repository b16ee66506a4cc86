#pragma once

#include "DescribedRule.h"
#include "LatticeArray.h"
#include "LatticeGeometry.h"
#include "Workers.h"
#include "cell_P.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

// The grey of a cell as the window draws it after a growth step (GrowthBrightness of its State
// and Vapour).
std::int32_t GrowthBrightness(const TCell& cell);

template <class Real> class TGrowthModelOf;
using TGrowthModel = TGrowthModelOf<long double>;

// The cells of a lattice in sweep order, as views.
class TCellRange {
public:
    class TIterator {
    public:
        TIterator(TGrowthModel* model, std::size_t index) : model_(model), index_(index) {}
        TCell operator*() const;
        TIterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator==(const TIterator& other) const { return index_ == other.index_; }

    private:
        TGrowthModel* model_;
        std::size_t index_;
    };

    explicit TCellRange(TGrowthModel* model) : model_(model) {}
    // NOLINTBEGIN(readability-identifier-naming): the names a range takes in the language.
    std::size_t size() const;
    TIterator begin() const { return {model_, 0}; }
    TIterator end() const { return {model_, size()}; }
    // NOLINTEND(readability-identifier-naming)
    TCell operator[](std::size_t index) const;

private:
    TGrowthModel* model_;
};

// The lattice of cells on a torus and its growth rule. Vapour, State and Brightness live in flat
// arrays in sweep order (row by row, each row column by column). Every pass gives the result of a
// sweep in that order, on any number of threads: the same values bit for bit and, where a pass
// fails, the same error at the same cell with the cells before it written and the others not.
// Vapour arithmetic is Real (long double: 80-bit; or double), one rounding per operation, in the
// order of TDescribedReference, whose results these passes equal; what they add is speed: rows
// split among worker threads, the neighbourhood as constants, quiet stretches of the lattice set
// without a look at each cell, and overflow checks by exponent bounds instead of per operation.
template <class Real> class TGrowthModelOf {
    static constexpr bool Extended = std::is_same_v<Real, long double>;

public:
    // Every byte a model of this shape holds, or nothing when the count does not fit. Per cell:
    // vapour (Real; 16 bytes in memory for long double), the grey, State and whether the cell is
    // receptive, each array in the pages of its own block; then per row and per thread a little
    // more. A tick that goes pass by pass (GrowthSubstep, as the window's do; whole ticks with a
    // supply or a vapour from 2^40 on, or on a lattice under 3 x 2) needs as many bytes again as
    // the vapours, for the diffusion increments, which the first such tick allocates.
    static std::optional<std::uint64_t> MemoryNeed(std::int32_t gridCols, std::int32_t gridRows,
                                                   int threads);

    // Builds every cell: State 0, Vapour 0, Brightness 0. Throws std::invalid_argument when a
    // dimension is below 1, threads is below 1, or a hex lattice has an odd number of rows.
    TGrowthModelOf(std::int32_t gridCols, std::int32_t gridRows,
                   TLatticeKind kind = TLatticeKind::Square, int threads = 1);

    std::int32_t GridCols() const { return cols_; }
    std::int32_t GridRows() const { return rows_; }
    TLatticeKind Kind() const { return kind_; }

    // Worker threads for every pass; the results do not depend on it.
    int Threads() const { return threads_; }
    void SetThreads(int threads);

    // A cell as a view onto the arrays (the window's cells, which hold 80-bit vapour). While a pass
    // runs, write no cell.
    template <class R = Real>
    requires std::is_same_v<R, long double> TCell Cells(std::int32_t x, std::int32_t y) {
        SettleGreys();
        Forget();
        return CellAt(Index(x, y));
    }
    // The view is const: nothing can be written through it.
    template <class R = Real>
    requires std::is_same_v<R, long double>
    const TCell Cells(std::int32_t x, std::int32_t y) const {
        SettleGreys();
        return const_cast<TGrowthModelOf*>(this)->CellAt(Index(x, y));
    }
    // All cells in sweep order.
    template <class R = Real>
    requires std::is_same_v<R, long double> TCellRange AllCells() {
        SettleGreys();
        Forget();
        return TCellRange(this);
    }
    template <class R = Real>
    requires std::is_same_v<R, long double> TCellRange AllCells()
    const {
        SettleGreys();
        return TCellRange(const_cast<TGrowthModelOf*>(this));
    }

    // The arrays in sweep order, element y * GridCols + x. State holds 0 or 1.
    std::span<const Real> Vapours() const { return vapour_; }
    std::span<const std::uint8_t> States() const { return state_; }
    std::span<const std::int32_t> Brightnesses() const {
        SettleGreys();
        return brightness_;
    }

    // Puts these cells in place of the lattice's: vapour, State (0 or 1) and Brightness per cell in
    // sweep order, each span as long as the lattice.
    void Load(std::span<const Real> vapour, std::span<const std::uint8_t> state,
              std::span<const std::int32_t> brightness);

    // Neighbour k (0 to 7, or 0 to 5 on hex) of (x, y), each index wrapped on its own.
    std::pair<std::int32_t, std::int32_t> Neighbour(std::int32_t x, std::int32_t y, int k) const;

    // Every cell back to not developed with the background vapour; then the centre cell is seeded
    // with vapour 1. The background is read once, at the first cell, after its State is cleared:
    // every cell gets the same value. A failing read ends the reset there. Brightness follows
    // State (0 or 255).
    void ResetGrid(const TValueReader<Real>& background);
    std::pair<std::int32_t, std::int32_t> SeedCell() const;

    // One whole tick: GrowthSubstep, FreezeCells and GreyPass. Returns the developed cells.
    std::int32_t Tick(const TValueReader<Real>& supply);

    // Classification, diffusion and supply; changes no cell. The supply is read once, at the
    // first cell in sweep order whose bound vapour is positive, and not at all when there is none.
    void GrowthSubstep(const TValueReader<Real>& supply);
    // Recombines each cell's vapour and freezes the cells that reach 1. Follows a completed
    // GrowthSubstep, with no cell written in between; throws std::logic_error otherwise.
    void FreezeCells();
    // Gives every cell its growth grey (GrowthBrightness) and returns the developed cells. A
    // failing grey ends the pass at that cell: it and the cells after it keep their Brightness.
    std::int32_t GreyPass();

    // The scratch values of the last completed GrowthSubstep as the sweep leaves them, meaningful
    // until the FreezeCells that follows it: the diffusing part after the supply pass, the
    // staying part after it, and the diffusion increment.
    Real FreeVapour(std::int32_t x, std::int32_t y) const;
    Real BoundVapour(std::int32_t x, std::int32_t y) const;
    Real DiffusionDelta(std::int32_t x, std::int32_t y) const;

    // Cells whose State is greater than 0.
    std::int32_t CountDeveloped() const;

    // The picture: each cell a block (PictureGeometryOf) in the low 8 bits of its Brightness,
    // written into a caller's 8-bit grey buffer of PictureWidth() x PictureHeight() pixels. The
    // sides must fit an int.
    std::int32_t PictureWidth() const {
        return static_cast<std::int32_t>(PictureGeometryOf(kind_).Width(cols_, rows_));
    }
    std::int32_t PictureHeight() const {
        return static_cast<std::int32_t>(PictureGeometryOf(kind_).Height(rows_));
    }
    void PaintPicture(std::uint8_t* pixels, std::ptrdiff_t bytesPerLine) const {
        PaintPicture(pixels, bytesPerLine, PictureGeometryOf(kind_));
    }
    // The same in blocks of another geometry, whose sides must fit an int.
    void PaintPicture(std::uint8_t* pixels, std::ptrdiff_t bytesPerLine,
                      const TPictureGeometry& geometry) const;

private:
    friend class TCellRange;

    // What one worker found in its rows during a pass. Cell indices are in sweep order.
    static constexpr std::size_t None = static_cast<std::size_t>(-1);
    struct alignas(64) TChunkReport {
        std::size_t FirstQualifying = None;    // bound vapour positive: the supply is read here
        std::size_t FirstDeltaOverflow = None; // diffusion pass
        std::size_t FirstFreeOverflow = None;  // free + delta in the supply pass
        std::size_t FirstFailure = None;       // freezing or grey pass
        std::uint16_t MaxBoundExponent = 0;    // of receptive cells' vapour
        std::uint16_t MaxNextFreeExponent = 0; // of free + delta
        std::uint16_t MaxVapourExponent = 0;   // of the cells' vapour after freezing
        std::int32_t Developed = 0;
        double LargestMeasured = 0; // of the new vapours the one-sweep tick measured

        // What all workers found together: the first cells, the largest exponents, the sum.
        void Merge(const TChunkReport& other);
    };
    // The reports of the last pass, merged.
    TChunkReport Merged() const;

    // Each lattice's slot (TLatticeBlock).
    enum : unsigned { VapourSlot, DeltaSlot, BrightnessSlot, StateSlot, ReceptiveSlot };

    std::size_t Index(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(cols_) +
               static_cast<std::size_t>(x);
    }
    std::int32_t WrapCol(std::int32_t x) const;
    std::int32_t WrapRow(std::int32_t y) const;
    // The cell's view: the centre of its block and half its width (its side on the square lattice).
    template <class R = Real>
    requires std::is_same_v<R, long double> TCell CellAt(std::size_t index) {
        const auto x = static_cast<std::int32_t>(index % static_cast<std::size_t>(cols_));
        const auto y = static_cast<std::int32_t>(index / static_cast<std::size_t>(cols_));
        const TPictureGeometry block = PictureGeometryOf(kind_);
        const std::int32_t shift = (y & 1) != 0 ? block.OddRowShift : 0;
        return {vapour_[index],
                brightness_[index],
                state_[index],
                block.BlockWidth * x + shift + block.BlockWidth / 2,
                block.BlockHeight * y + block.BlockHeight / 2,
                block.BlockWidth / 2,
                0};
    }
    Real FreeAt(std::size_t index) const;
    // A cell view that can write was handed out: what the passes learnt of the cells no longer
    // holds.
    void Forget();

    // Runs body(chunk, firstRow, endRow) over the rows, split among the workers (ChunkRowsOf).
    // No body throws: each records what it found in its report, and the calling thread decides
    // afterwards.
    template <class Body> void ForEachChunk(Body&& body) const {
        const int chunks = ChunkCount();
        if (chunks == 1) {
            body(0, 0, rows_);
            return;
        }
        workers_.Run(chunks, [&](int c) {
            const auto [first, end] = ChunkRowsOf(0, rows_, c, chunks);
            body(c, first, end);
        });
    }
    int ChunkCount() const;
    void ClearReports();

    std::int32_t TickPasses(const TValueReader<Real>& supply);
    // After a completed GrowthSubstep: freezing and greys, in one pass where neither can fail.
    std::int32_t FinishTick();
    // FusedTick.cpp: a tick in one sweep over the cells after the classification,
    // taken when no operation of it can overflow.
    bool FusedTickFits() const;
    std::int32_t FusedTick(const TValueReader<Real>& supply);
    void FusedRows(int chunk, std::int32_t firstRow, std::int32_t endRow);
    void FusedRow(std::int32_t y, const Real* const (&f)[3], Real* copy, std::int32_t from,
                  std::int32_t to, TChunkReport& report, double& largest);
    // The busy stretch of row y after its sweep over columns from to to.
    std::pair<std::int32_t, std::int32_t> BusyAfter(std::int32_t y, std::int32_t from,
                                                    std::int32_t to) const;
    // A fused tick leaves the greys to be worked out when someone reads them: most runs never do.
    // Gives every cell its grey if that is still owed.
    void SettleGreys() const;
    // The diffusing parts of row y: its vapour, with receptive cells at 0.
    void CopyFreeRow(std::int32_t y, Real* to) const;
    // The same for columns from to to, into the same columns of copy.
    void CopyFreeColumns(std::int32_t y, std::int32_t from, std::int32_t to, Real* copy) const;
    void ClassificationPass();
    void ClassifyRows(TChunkReport& report, std::int32_t firstRow, std::int32_t endRow);
    void DiffusionPass();
    void DiffuseRows(int chunk, TChunkReport& report, std::int32_t firstRow, std::int32_t endRow);
    void DiffuseNarrowRow(TChunkReport& report, std::int32_t y);
    void SupplyPass(const TValueReader<Real>& supply);
    bool FreezeRange(std::size_t first, std::size_t end, TChunkReport& report);
    void FreezeRows(std::int32_t firstRow, std::int32_t endRow, TChunkReport& report);
    // Freezing where it cannot fail, nor can a grey after it: the greys are left owed.
    std::int32_t FreezeOwingGreys();
    void GreyRange(std::size_t first, std::size_t end, TChunkReport& report);

    std::int32_t cols_;
    std::int32_t rows_;
    TLatticeKind kind_;
    int threads_ = 1;
    // Running work on the workers changes nothing of the model, so const passes may use them.
    mutable TWorkers workers_{1};

    // The lattices, each in a slot of its own (TLatticeBlock).
    TLatticeArray<Real> vapour_;
    TLatticeArray<Real> delta_;
    TLatticeArray<std::int32_t> brightness_;
    TLatticeArray<std::uint8_t> state_;
    TLatticeArray<std::uint8_t> receptive_;
    std::vector<std::uint8_t> rowReceptive_; // per row: any receptive cell
    // Per row with receptive cells: the first of them and one past the last.
    std::vector<std::pair<std::int32_t, std::int32_t>> rowExtent_;
    // Per row, from the diffusion pass: cells 1 to From - 1 and To to GridCols - 2 saw one value
    // in all of their neighbourhood, so their delta is +0. Keeps: freezing leaves those cells as
    // they are, since the row has no receptive cell and the value, of that Exponent, is finite, not
    // negative and below 1.
    // ZeroKnown: the increments of those cells are still +0, as that pass left them.
    struct TRowQuiet {
        std::int32_t From = 1;
        std::int32_t To = 1;
        bool Keeps = false;
        std::uint16_t Exponent = 0;
        bool ZeroKnown = false;
    };
    std::vector<TRowQuiet> rowQuiet_;
    // Per worker: rows of diffusing parts (three for the diffusion pass, six for the one-sweep
    // tick).
    static constexpr std::size_t RowBuffers = 6;
    std::vector<Real> rowBuffers_;
    std::vector<TChunkReport> reports_;

    // The supply read by the last sub-step, if any cell needed it.
    Real supply_ = 0;
    bool supplyRead_ = false;
    bool substepDone_ = false;
    // What the passes learnt of the cells, each valid until a cell view that can write is handed
    // out (Forget): a pass that can fail runs in parallel only on what the pass before checked.
    // No cell written since the last GrowthSubstep began, whose exponents below bound its parts.
    bool substepClean_ = false;
    std::uint16_t maxBoundExponent_ = 0;
    std::uint16_t maxNextFreeExponent_ = 0;
    // A bound on the exponents of every cell's vapour.
    std::optional<std::uint16_t> maxVapourExponent_;
    // binary64: a bound on every cell's vapour magnitude, when the last tick was one sweep (or
    // there was none since the reset).
    std::optional<double> vapourBound_;
    // binary64's one-sweep tick skips the cells far from the crystal whose whole neighbourhood
    // still holds the reset's background bit for bit: their increment is +0 and they stay as
    // they are. Per row, busy_ holds the columns (first, one past the last) outside which every
    // cell holds the background, is not frozen and not receptive; {0, 0} when none is busy. It
    // holds while busyCurrent_; a background of 1 or more (which freezes), -0 or not finite
    // makes every cell busy.
    Real quietValue_ = 0;
    bool quietUsable_ = false;
    bool busyCurrent_ = false;
    std::vector<std::pair<std::int32_t, std::int32_t>> busy_;
    std::vector<std::pair<std::int32_t, std::int32_t>> busyNext_;
    // Every cell's Brightness is the grey of its vapour and State.
    mutable bool greysCurrent_ = false;
    // Every cell's Brightness is owed: the grey of its vapour and State, not yet written. Readers
    // of the greys work them out, one at a time.
    mutable bool greysOwed_ = false;
    // A copy of the model gets a lock of its own.
    struct TOwnMutex {
        std::mutex Mutex;
        TOwnMutex() = default;
        TOwnMutex(const TOwnMutex& /*other*/) {}
        TOwnMutex& operator=(const TOwnMutex& /*other*/) { return *this; }
        ~TOwnMutex() = default;
    };
    mutable TOwnMutex greysMutex_;
    // No cell's vapour is -0 (which only a reset or a load can put there).
    bool noNegativeZero_ = false;
};
