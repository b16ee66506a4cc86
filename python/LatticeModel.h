#pragma once

#include "Crystal.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// A model's whole state to restore, as arrays of Cols() x Rows() elements in sweep order (reals of
// the precision's type); a field the model does not have is nullptr.
struct TModelState {
    const void* Values = nullptr;          // frostbloom's vapour, Reiter's s, Gravner's d
    const std::uint8_t* Crystal = nullptr; // frostbloom's State, Gravner's a (0 or 1)
    const void* Boundary = nullptr;        // Gravner's b
    const void* CrystalMass = nullptr;     // Gravner's c
    // frostbloom's greys for its picture; nullptr: those the reset (tick 0) or a tick would give.
    const std::int32_t* Greys = nullptr;
    std::uint64_t Tick = 0;
};

// One model at one precision as the module drives it: its ticks, the cells Python reads and its
// picture. The runner's crystal interface fixes the supply for a whole run and hides the cells;
// the module changes the supply between steps and shows the cells as arrays.
class TLatticeModel {
public:
    virtual ~TLatticeModel() = default;

    virtual TModelKind Model() const = 0;
    virtual TPrecision Precision() const = 0;
    virtual std::int32_t Cols() const = 0;
    virtual std::int32_t Rows() const = 0;
    virtual TLatticeKind Kind() const = 0;

    // The supply of the ticks that follow (the frostbloom model's alpha); only models that take
    // one per step have it.
    virtual void SetSupply(long double supply) = 0;
    // One tick; returns the crystal's cells after it. Throws EMathError as the model does.
    virtual std::int32_t Tick() = 0;
    // The crystal's cells now: frozen cells, ice inside Reiter's disc, or attached cells.
    virtual std::int32_t Count() const = 0;
    // The model's own end, reached by the last tick (Reiter: ice near the rim).
    virtual bool Ended() const = 0;

    // Each cell's value, Cols() x Rows() in sweep order, of the precision's type (long double
    // or double). When ArraysStay(), this address and CrystalCellData's hold for the model's
    // life; otherwise the model moves its arrays at every tick.
    virtual const void* ValueData() const = 0;
    virtual bool ArraysStay() const = 0;
    // Gravner and Griffeath's boundary mass b and crystal mass c, laid out as ValueData (which
    // holds their vapour d); nullptr for the models that have neither.
    virtual const void* BoundaryData() const { return nullptr; }
    virtual const void* CrystalMassData() const { return nullptr; }
    // Whether each cell is in the crystal (frozen, or ice), 1 or 0: the model's own array when
    // its arrays stay, else nullptr; and written into Cols() x Rows() bytes.
    virtual const std::uint8_t* CrystalCellData() const = 0;
    virtual void WriteCrystalCells(std::uint8_t* cells) const = 0;

    // frostbloom's greys of the picture, laid out as ValueData; nullptr for the other models,
    // whose picture follows from their cells.
    virtual const std::int32_t* GreyData() const { return nullptr; }
    // Puts a whole state in place of the model's (TModelState); throws std::invalid_argument
    // naming what does not fit the model.
    virtual void Load(const TModelState& state) = 0;

    std::int32_t PictureWidth() const;
    std::int32_t PictureHeight() const;
    virtual void PaintPicture(std::uint8_t* pixels, std::ptrdiff_t bytesPerLine) const = 0;
};

// The model of a setup, reset and ready for its first tick, its values already read in the
// setup's precision (ValueInPrecision); a frostbloom setup's second value is the first supply.
// Throws std::invalid_argument for parameters or sizes the model refuses. Needs no GIL.
std::unique_ptr<TLatticeModel> MakeLatticeModel(const TCrystalSetup& setup);
