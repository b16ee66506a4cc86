#pragma once

#include "DiscWorkers.h"
#include "Gravner3dGeometry.h"
#include "Gravner3dRule.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The three-dimensional model, fast: the same ticks as TGravner3dReference, bit for bit, on any
// number of threads, computed on one 24th of the domain. The rule maps each cell's values to its
// 24 images exactly (Gravner3dRule.h), so the kernel holds only the wedge q >= r >= 0, z >= 0 and
// reads a neighbour outside it at that neighbour's image in the wedge. The noise keeps the
// symmetry too (NoiseCellKey), so noisy runs take the same path.
//
// Layout: the wedge's columns (q, r) in rows of r, each column its layers z = 0 .. H - 1 side by
// side and one more holding the reservoir (d = rho, never attached), then one column of reservoir
// for the neighbours outside the domain. Per column, the indices of its six in-plane neighbours'
// columns (their images). The layer below z = 0 is z = 1's image.
//
// A tick is two passes over the columns on the workers with a short serial part between them.
// A pass is split into runs of columns, several a thread, each thread's own runs first so that
// its columns stay in its cache from tick to tick. The first diffuses each column into the second
// vapour array, freezes its boundary cells and decides which of them attach: these read only the
// cell's own masses and the flags, which change only after the pass. The layers above the crystal
// in a column and beside it take loops without reflection, which the compiler vectorizes. The
// serial part applies the attachments and brings the boundary flags up to date (no cell's
// neighbourhood is scanned for them); the attached count, the end test and the measures follow
// each attaching cell. The second pass melts the boundary and, where sigma > 0, adds the noise.
// Every boundary cell lies at most a layer above the crystal in its column and beside it, so the
// passes look for them only there.
class TGravner3dModel {
public:
    // Every byte of the arrays and lists a model of this size on this many threads holds, or
    // nothing for a size or thread count it refuses.
    static std::optional<std::uint64_t> MemoryNeed(std::int32_t radius, std::int32_t height,
                                                   int threads);

    // Every byte a front end holds to keep whole-domain flags up to date with UpdateFlags: the
    // flags and the counts of its TFlagsSeen. Nothing for a size the model refuses.
    static std::optional<std::uint64_t> UpdatedFlagsBytes(std::int32_t radius, std::int32_t height);

    // The bytes the model holds now: itself and its arrays' and lists' capacities. MemoryNeed gives
    // this figure before any is allocated; it does not grow during a run.
    std::uint64_t HeldBytes() const;

    // Throws std::invalid_argument for parameters the rule refuses (CheckGravner3dParameters) or
    // fewer than one thread.
    TGravner3dModel(const TGravner3dParameters& p, int threads);

    std::int32_t Radius() const { return domain_.Radius(); }
    std::int32_t Height() const { return domain_.Height(); }
    const TGravner3dParameters& Parameters() const { return p_; }
    // Changes the parameters from the next tick on (a schedule: a column grown in column
    // conditions, then capped in plate conditions). Radius and height stay: throws
    // std::invalid_argument when they differ or the rule refuses the parameters. A new rho is the
    // reservoir's from then on.
    void SetParameters(const TGravner3dParameters& p);
    int Threads() const { return workers_.Threads(); }
    void SetThreads(int threads);

    // One tick; returns the attached cells of the whole domain afterwards.
    std::int32_t Tick();
    std::uint64_t Ticks() const { return ticks_; }
    std::int32_t AttachedCount() const { return attachedCount_; }
    // Whether an attached cell lies at 3 (q^2 + q r + r^2) >= R^2 or 3 |z| >= 2 H.
    bool ReachedEnd() const { return reachedEnd_; }

    // The crystal's diameter across the plane, in cells: the most hex steps from the axis
    // (q, r) = (0, 0) to an attached cell, max(|q|, |r|, |q + r|), doubled, plus one; the cells
    // from tip to opposite tip of a hexagon along its corners. 1 for the seed alone.
    std::int32_t Diameter() const { return 2 * maxSteps_ + 1; }
    // The layers that hold attached cells: 2 max |z| + 1 (the crystal is connected and symmetric).
    std::int32_t Thickness() const { return 2 * maxZ_ + 1; }

    // The whole domain unfolded from the wedge: the plane of TReiterDisc(R) (Cols() x Rows(), as
    // the flat models') times Layers() = 2 H - 1 layers z = -(H - 1) .. H - 1, element
    // (layer * Rows() + y) * Cols() + x; the plane's cells outside the domain hold the reservoir.
    std::int32_t Cols() const { return domain_.Cols(); }
    std::int32_t Rows() const { return domain_.Rows(); }
    std::int32_t Layers() const { return domain_.Layers(); }
    std::size_t Cells() const { return domain_.Cells(); }
    const TGravner3dDomain& Domain() const { return domain_; }
    // Writes a (flags), b, c, d of every cell, each Cells() long; any may be nullptr.
    void WriteFields(std::uint8_t* a, double* b, double* c, double* d) const;
    // The same for rows [first, first + count) of the Layers() x Rows() rows only (row
    // layer * Rows() + y), each field count x Cols() long: a state written a few rows at a time.
    void WriteRows(std::int64_t first, std::int64_t count, std::uint8_t* a, double* b, double* c,
                   double* d) const;
    // What UpdateFlags wrote last: the Load it followed and each wedge column's attached cells.
    struct TFlagsSeen {
        std::uint64_t Loads = 0;
        std::vector<std::int32_t> Counts;
    };
    // Brings whole-domain flags a (as WriteFields writes them) up to date with the crystal at the
    // cost of the columns that changed: writes the images of the wedge columns whose attached
    // count differs from seen's (every cell when seen is empty or from before a Load); seen then
    // holds the counts now. Cells stay attached between Loads, so a column's flags change only
    // with its count.
    void UpdateFlags(std::uint8_t* a, TFlagsSeen& seen) const;
    // b and d of one plane of the whole domain: the layer at (Cols() x Rows()) when horizontal,
    // else the row at of every layer (Cols() x Layers(), layer after layer); as WriteFields.
    void WriteCut(bool horizontal, std::int32_t at, double* b, double* d) const;
    // Puts these whole-domain fields in place of the model's, as if ticks ticks had left them (the
    // next tick's noise is keyed by it). Throws std::invalid_argument naming the field when a size
    // differs, a flag is neither 0 nor 1, a mass is negative or not finite, a cell outside the
    // domain is not the reservoir (a = b = c = 0, d = rho), or a field lacks the 24-fold symmetry.
    void Load(std::span<const std::uint8_t> a, std::span<const double> b, std::span<const double> c,
              std::span<const double> d, std::uint64_t ticks);

    // The top view (along z) and the side view (along the plane's rows, z upwards) side by side,
    // 8-bit grey: a pixel's value is the number of attached cells along its ray, 0 for none, else
    // 1 + round(254 n / most) with most the largest n of that view. The top view has the flat
    // models' blocks (8 x 7 pixels a cell, odd rows 4 pixels to the right); the side view the same
    // columns and 8 pixels a layer, centred in height; 8 black pixels between the views.
    std::int32_t ViewsWidth() const;
    std::int32_t ViewsHeight() const;
    // The same sides for a domain of cols x rows x layers cells, before any model is made.
    static std::pair<std::int64_t, std::int64_t> ViewsSides(std::int32_t cols, std::int32_t rows,
                                                            std::int32_t layers);
    void PaintViews(std::uint8_t* pixels, std::ptrdiff_t bytesPerLine) const;

private:
    struct TColumn {
        std::int32_t Q = 0;
        std::int32_t R = 0;
    };
    std::size_t Stride() const { return static_cast<std::size_t>(domain_.Height()) + 1; }
    std::size_t ColumnCount() const { return columns_.size(); } // the reservoir's not included
    // The wedge column of (q, r), its image taken first, or the reservoir's outside the domain.
    std::int32_t ColumnOf(std::int64_t q, std::int64_t r) const;
    // Writes place i of those of a, b, c, d given: the wedge's cell id (vapour from d), or a
    // reservoir cell where id is Reservoir.
    static constexpr std::size_t Reservoir = ~std::size_t{0};
    void WriteCell(std::size_t i, std::size_t id, const double* vapour, std::uint8_t* a, double* b,
                   double* c, double* d) const;
    // Attached in-plane and vertical neighbours of wedge cell id (column * Stride() + z).
    std::pair<int, int> AttachedAround(std::size_t id) const;
    // Calls visit(id) for each neighbour of wedge cell id inside the domain, as wedge cells.
    template <class Visit> void ForEachNeighbour(std::size_t id, const Visit& visit) const;
    // The layers of a column that may hold boundary cells, top its nearTop_: up to one above the
    // crystal in the column and beside it, none far from the crystal.
    std::int32_t BoundaryLayers(std::int32_t top) const {
        return top < 0 ? 0 : std::min(p_.Height, top + 2);
    }
    // The scratch and the parts of a pass for the workers there are now.
    void SplitTasks();
    // The columns of part task of a pass: tasks_ nearly equal runs of columns in order.
    std::pair<std::int32_t, std::int32_t> TaskColumns(int task) const;
    // Steps 1 to 2 and the decisions of step 3 for the columns of one part.
    void DiffuseColumns(int task);
    // Step 4 for the boundary cells of one part's columns, then (sigma > 0) the noise.
    void MeltColumns(int task);
    // A cell became attached: the counts, the end, the measures and the columns near the crystal.
    void NoteAttached(std::size_t id);
    // The boundary flags from the flags a, as after a Load.
    void RebuildFromFlags();

    TGravner3dParameters p_;
    TGravner3dFactors f_;
    TGravner3dDomain domain_;
    TDiscWorkers workers_; // over the columns

    std::vector<TColumn> columns_;
    std::vector<std::int32_t> rowStart_;       // per r, the index of column (r, r)
    std::vector<std::int32_t> rowEnd_;         // per r, one past its last column
    std::vector<std::int32_t> neighbours_;     // six per column
    std::vector<std::int32_t> columnAttached_; // attached cells per column
    std::vector<std::int32_t>
        nearTop_; // the highest attached layer in the column or beside it, or -1

    std::vector<double> d_[2];
    int current_ = 0;
    std::vector<double> b_;
    std::vector<double> c_;
    std::vector<std::uint8_t> a_;
    std::vector<std::uint8_t> onBoundary_; // free cells with an attached neighbour
    // Those attaching this tick: a part's from its first column times Height() on (a column has
    // at most Height() of them), then gathered at the front.
    std::vector<std::int32_t> attaching_;
    std::vector<double> scratch_;             // per part, one column's e with a layer each side
    std::vector<std::int32_t> taskAttaching_; // per part, its cells attaching this tick
    int tasks_ = 1;

    std::uint64_t ticks_ = 0;
    std::uint64_t loads_ = 0; // Loads so far, for UpdateFlags
    std::uint64_t noiseKey_ = 0;
    std::int32_t attachedCount_ = 1;
    bool reachedEnd_ = false;
    std::int32_t maxSteps_ = 0;
    std::int32_t maxZ_ = 0;
};
