#pragma once

#include "LatticeGeometry.h"
#include "ModelDescription.h"
#include "Precision.h"
#include "TickFailure.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A parameter's value: the decimal text it came from (empty for a number given as such) and the
// extended value nearest to it. In binary64 a text is read again, straight to binary64, so that it
// is not rounded twice.
struct TParameterValue {
    std::string Text;
    long double Value = 0;
};

// A change of a run's parameter: after Tick ticks (0: before the first), the parameter of that
// index takes Value for the ticks that follow.
struct TParameterChange {
    std::int64_t Tick = 0;
    std::size_t Parameter = 0;
    TParameterValue Value;
};

// What a run grows: the model, its lattice and arithmetic, and one value per parameter of the
// model in its table's order. A model sized by a radius sizes its own lattice: Cols, Rows and
// Lattice are not read.
struct TCrystalSetup {
    const TModelDescription* Model = &DefaultModel();
    TLatticeKind Lattice = TLatticeKind::Square;
    std::int32_t Cols = 101;
    std::int32_t Rows = 101;
    TPrecision Precision = TPrecision::Extended;
    int Threads = 1;
    std::vector<TParameterValue> Values;
    // When set, the model's live parameter (TModelDescription::LiveParameter) is read from this
    // text (with ".") at every tick instead of taken once, so that a value typed during a run
    // takes effect at the next tick, as in the described window.
    std::function<std::string()> LiveSupply;
    // Pictures show growth rings (TCrystal::ShowRings) from the reset on.
    bool Rings = false;
    // Grow with the model's plain reference step instead of its fast kernel: the same values,
    // slowly.
    bool Reference = false;
    // Changes of parameters during the run, in the order of their ticks (a later one of the same
    // tick wins); Values hold the parameters of the start.
    std::vector<TParameterChange> Schedule;

    // The value of the model's parameter of that name; throws std::out_of_range for a name the
    // model does not have.
    const TParameterValue& Value(std::string_view name) const;
    TParameterValue& Value(std::string_view name);
    // The defaults of the model's parameters, as Values.
    static std::vector<TParameterValue> DefaultValues(const TModelDescription& model);
};

// A crystal's whole state to put in place of its reset (TCrystal::Load): arrays of Cols() x Rows()
// elements in sweep order, reals of the crystal's precision; a field the model does not have is
// nullptr.
struct TCrystalState {
    const void* Values = nullptr;          // frostbloom's vapour, Reiter's s, Gravner's d
    const std::uint8_t* Crystal = nullptr; // frostbloom's State, Gravner's a (0 or 1)
    const void* Boundary = nullptr;        // Gravner's b
    const void* CrystalMass = nullptr;     // Gravner's c
    // frostbloom's greys for its picture; nullptr: those the reset (tick 0) or a tick would give.
    const std::int32_t* Greys = nullptr;
    std::uint64_t Tick = 0;
};

// A crystal's fields, as TCrystal::WriteRows writes them.
enum class TCrystalField { Values, Boundary, CrystalMass, Greys };

// A crystal growing by whole ticks, whatever its model and precision: what the runner, the studio
// and the Python module drive.
class TCrystal {
public:
    // Marks a cell not in the crystal in FreezeTicks.
    static constexpr std::int32_t NotFrozen = -1;

    virtual ~TCrystal() = default;

    // One tick; returns the cells of the crystal after it (frozen, or ice). Throws ETickFailure
    // (the arithmetic) as the model's definition says, naming the tick and, where the model can
    // tell, the failing cell; the tick's cells are then as it leaves them.
    std::int32_t Tick();
    // Ticks completed since the reset (or since the tick of a loaded state).
    std::int64_t Ticks() const { return ticks_; }
    // The crystal's cells now.
    virtual std::int32_t Count() const = 0;
    // The model's own end, reached by the last tick (Reiter: ice near the rim).
    virtual bool Ended() const { return false; }

    virtual const TModelDescription* Model() const = 0;
    virtual std::int32_t Cols() const = 0;
    virtual std::int32_t Rows() const = 0;
    virtual TLatticeKind Lattice() const = 0;
    virtual void SetThreads(int threads) = 0;
    // The live parameter of the ticks that follow (TModelDescription::LiveParameter); a model
    // without one takes every parameter once, and ignores it.
    virtual void SetSupply(const TParameterValue& supply) = 0;
    // The parameters of the setup for the ticks that follow, as if the crystal had been stopped,
    // given them and resumed. Throws std::invalid_argument for another model or a parameter it
    // cannot change (a size, a parameter of its start), leaving the crystal as it was.
    void SetParameters(const TCrystalSetup& setup);

    // Each cell's value, Cols() x Rows() in sweep order, of the precision's type (long double or
    // double). When ArraysStay(), this address and CrystalCellData's hold for the crystal's life;
    // otherwise a tick may move the arrays.
    virtual const void* ValueData() const = 0;
    virtual bool ArraysStay() const = 0;
    // Gravner and Griffeath's boundary mass b and crystal mass c, laid out as ValueData (which
    // holds their vapour d); nullptr for the models that have neither.
    virtual const void* BoundaryData() const { return nullptr; }
    virtual const void* CrystalMassData() const { return nullptr; }
    // b and the vapour d of one plane of the cells, in binary64: the layer at (Cols() x Rows())
    // when horizontal, else the row at of every layer (Cols() x Layers(), layer after layer).
    // False, writing nothing, for a model without b in binary64.
    virtual bool WriteCut(bool horizontal, std::int32_t at, double* boundary, double* vapour) const;
    // Whether each cell is in the crystal (frozen, or ice), 1 or 0: the model's own array when
    // its arrays stay, else nullptr; and written into Cols() x Rows() bytes.
    virtual const std::uint8_t* CrystalCellData() const = 0;
    virtual void WriteCrystalCells(std::uint8_t* cells) const = 0;
    // frostbloom's greys of its picture, laid out as ValueData; nullptr for the other models,
    // whose picture follows from their cells.
    virtual const std::int32_t* GreyData() const { return nullptr; }
    // Rows [first, first + count) of FieldRows() of a field the model has, laid out as its whole
    // array (ValueData's), into out: what a state file writes a few rows at a time, with no copy of
    // the whole beside the crystal (a model that holds a part of the domain unfolds them).
    virtual void WriteRows(TCrystalField field, std::int64_t first, std::int64_t count,
                           void* out) const;
    // The same rows of the crystal's cells, as WriteCrystalCells writes them; false, writing
    // nothing, for a model that writes them only whole (TModelDescription::CellRows says which).
    virtual bool WriteCellRows(std::int64_t first, std::int64_t count, std::uint8_t* cells) const;
    // Puts a whole state in place of the crystal's, its ticks those of the state; throws
    // std::invalid_argument naming what does not fit the model.
    void Load(const TCrystalState& state);

    // Layers of cells: 1 for a flat lattice; fields of a crystal of more hold Cols() x Rows() x
    // Layers() elements, layer after layer.
    virtual std::int32_t Layers() const { return 1; }
    // The lines FieldRow writes: every row of every layer.
    std::int32_t FieldRows() const { return Rows() * Layers(); }

    // The picture, PictureWidth() x PictureHeight() 8-bit pixels: the model's greys, or the
    // growth rings while they are shown.
    virtual std::int32_t PictureWidth() const {
        return static_cast<std::int32_t>(PictureGeometryOf(Lattice()).Width(Cols(), Rows()));
    }
    virtual std::int32_t PictureHeight() const {
        return static_cast<std::int32_t>(PictureGeometryOf(Lattice()).Height(Rows()));
    }
    virtual void PaintPicture(std::uint8_t* pixels, std::ptrdiff_t bytesPerLine) const {
        Paint(PictureGeometryOf(Lattice()), pixels, bytesPerLine);
    }
    // The same picture in blocks of another geometry (CellGeometryOf for the smallest), whose
    // sides must fit an int.
    void Paint(const TPictureGeometry& geometry, std::uint8_t* pixels,
               std::ptrdiff_t bytesPerLine) const;

    // Growth rings: while on, every tick notes the tick at which each cell joined the crystal
    // (4 bytes a cell; cells already in it get the tick it is at), and pictures show each cell
    // of the crystal at RingLevel of that tick, the rest at 0. Off forgets the ticks.
    void ShowRings(bool on);
    bool ShowsRings() const { return !freezeTicks_.empty(); }
    // Per cell in sweep order, the tick at which it joined the crystal or NotFrozen; empty while
    // rings are off.
    std::span<const std::int32_t> FreezeTicks() const { return freezeTicks_; }

    virtual TPrecision Precision() const = 0;
    // Row y (of FieldRows()) values as decimal texts that read back to the same bits ("%.20Le" for
    // extended,
    // "%.16e" for binary64), separated by commas, ending in a newline.
    virtual std::string FieldRow(std::int32_t y) const = 0;

protected:
    // The model's tick, returning what Tick returns.
    virtual std::int32_t Grow() = 0;
    // After Grow threw error: the first cell, in the model's order of work, whose arithmetic
    // failed with it, or nothing when the model cannot tell.
    virtual std::optional<TCellPlace> FailedCell(const EMathError& /*error*/) const {
        return std::nullopt;
    }
    // The model's part of SetParameters, given a setup of its model.
    virtual void ChangeParameters(const TCrystalSetup& setup) = 0;
    // The model's part of Load.
    virtual void LoadState(const TCrystalState& state) = 0;
    // The model's own levels in that geometry.
    virtual void PaintLevels(const TPictureGeometry& geometry, std::uint8_t* pixels,
                             std::ptrdiff_t bytesPerLine) const = 0;
    // Sets ticks[i] to tick for every cell i in the crystal whose ticks[i] is NotFrozen.
    virtual void NoteFrozen(std::span<std::int32_t> ticks, std::int32_t tick) const = 0;

private:
    // The tick growth rings note: a run counts its ticks in an int32, a loaded state may be later.
    std::int32_t RingTick() const;

    std::int64_t ticks_ = 0;
    std::vector<std::int32_t> freezeTicks_;
};

// Builds the crystal of a setup, reset and ready for its first tick: the model's fast kernel, or
// its reference step when the setup asks for it. Throws std::invalid_argument with a message
// naming what is wrong (a size, a parameter), and EConvertError for a value text.
std::unique_ptr<TCrystal> MakeCrystal(const TCrystalSetup& setup);

// The setup's values after tick ticks, its schedule's changes up to them made.
TCrystalSetup SetupAfter(const TCrystalSetup& setup, std::int64_t tick);
// Refuses a schedule that is out of order, names no parameter of the model, or changes a Fixed
// one, with std::invalid_argument; the values are the model's Check's to judge (SetupAfter).
void CheckSchedule(const TCrystalSetup& setup);

// Checks the parameters of a setup as its model does, without building anything: throws
// std::invalid_argument naming the parameter and its value, or EConvertError for a value text.
void CheckCrystalSetup(const TCrystalSetup& setup);

// The sides of the pictures a crystal of the setup draws, which may be more than an int holds.
std::pair<std::int64_t, std::int64_t> PictureSidesOf(const TCrystalSetup& setup);
// Why that picture cannot be drawn (a side beyond an int), or nothing.
std::optional<std::string> PictureSidesFault(const TCrystalSetup& setup);

// Every byte that crystal holds once built, or nothing when the count does not fit.
std::optional<std::uint64_t> CrystalMemoryNeed(const TCrystalSetup& setup);
// The bytes that growth rings add to it (none without Rings); the setup's size must be valid.
std::uint64_t RingsMemoryNeed(const TCrystalSetup& setup);
