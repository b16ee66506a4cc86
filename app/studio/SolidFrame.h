#pragma once

#include "CrystalMesh.h"
#include "LatticeGeometry.h"

#include <cstdint>
#include <memory>
#include <vector>

class TCrystal;

// What a frame shows of a crystal of layers: each cell's flag and, when they are asked for, the
// inside fields on the two cuts through its middle. A flat crystal shown as a plate of ice is
// one too: one layer as thick as the thickest plate, with the plate's own thickness over each
// cell beside it for the view to shade.
struct TSolidFrame {
    TLatticeKind Lattice = TLatticeKind::Hex;
    std::int32_t Cols = 0;
    std::int32_t Rows = 0;
    std::int32_t Layers = 0;
    // 1 for a cell of the crystal, Cols x Rows x Layers in sweep order, layer after layer.
    std::vector<std::uint8_t> Attached;
    // The horizontal cut is the layer MiddleLayer (Cols x Rows cells), the vertical one the row
    // MiddleRow of every layer (Cols x Layers cells, layer after layer): the seed's.
    std::int32_t MiddleLayer = 0;
    std::int32_t MiddleRow = 0;
    // Boundary mass and vapour on each cut; empty when the cuts were not asked for or the model
    // has neither field.
    std::vector<double> LayerBoundary, LayerVapour, RowBoundary, RowVapour;
    // A flat crystal's plate (never with cuts), and the cell pitches a layer is high.
    bool Plate = false;
    double LayerHeight = 1;
    // The plate's half thickness over each cell in cell pitches, Cols x Rows in sweep order, 0
    // off the crystal (PlateHalfThickness).
    std::vector<float> HalfThickness;

    TMeshCells Cells() const { return {Lattice, Cols, Rows, Layers, Attached}; }
    bool HasCuts() const { return !LayerVapour.empty(); }
};

// The crystal's cells now, and the fields on its cuts when cuts is set.
std::shared_ptr<const TSolidFrame> SolidFrameOf(const TCrystal& crystal, bool cuts);

// A flat crystal as the plate that the runner's --render shows (PlateHalfThickness): its cells
// change only where the crystal grows, its thickness with every frame.
std::shared_ptr<const TSolidFrame> PlateFrameOf(const TCrystal& crystal);
