#include "SolidFrame.h"

#include "Crystal.h"
#include "IceRender.h"

#include <algorithm>

namespace {

// The middle of the rows that hold crystal in that layer: the seed's row in a symmetric crystal.
std::int32_t MiddleRowOf(const TSolidFrame& frame) {
    std::int32_t first = -1, last = -1;
    const std::size_t plane = static_cast<std::size_t>(frame.Cols) * frame.Rows;
    const std::uint8_t* layer = frame.Attached.data() + plane * frame.MiddleLayer;
    for (std::int32_t y = 0; y < frame.Rows; ++y) {
        const std::uint8_t* row = layer + static_cast<std::size_t>(y) * frame.Cols;
        if (std::find(row, row + frame.Cols, std::uint8_t{1}) == row + frame.Cols)
            continue;
        if (first < 0)
            first = y;
        last = y;
    }
    return first < 0 ? frame.Rows / 2 : (first + last) / 2;
}

} // namespace

std::shared_ptr<const TSolidFrame> SolidFrameOf(const TCrystal& crystal, bool cuts) {
    auto frame = std::make_shared<TSolidFrame>();
    frame->Lattice = crystal.Lattice();
    frame->Cols = crystal.Cols();
    frame->Rows = crystal.Rows();
    frame->Layers = crystal.Layers();
    const std::size_t plane = static_cast<std::size_t>(frame->Cols) * frame->Rows;
    frame->Attached.resize(plane * static_cast<std::size_t>(frame->Layers));
    crystal.WriteCrystalCells(frame->Attached.data());
    frame->MiddleLayer = frame->Layers / 2;
    frame->MiddleRow = MiddleRowOf(*frame);
    if (!cuts)
        return frame;
    frame->LayerBoundary.resize(plane), frame->LayerVapour.resize(plane);
    const std::size_t row = static_cast<std::size_t>(frame->Cols) * frame->Layers;
    frame->RowBoundary.resize(row), frame->RowVapour.resize(row);
    // Only a model in binary64 with a boundary mass has these fields.
    if (!crystal.WriteCut(true, frame->MiddleLayer, frame->LayerBoundary.data(),
                          frame->LayerVapour.data()) ||
        !crystal.WriteCut(false, frame->MiddleRow, frame->RowBoundary.data(),
                          frame->RowVapour.data())) {
        frame->LayerBoundary.clear(), frame->LayerVapour.clear();
        frame->RowBoundary.clear(), frame->RowVapour.clear();
    }
    return frame;
}

std::shared_ptr<const TSolidFrame> PlateFrameOf(const TCrystal& crystal) {
    auto frame = std::make_shared<TSolidFrame>();
    frame->Lattice = crystal.Lattice();
    frame->Cols = crystal.Cols();
    frame->Rows = crystal.Rows();
    frame->Layers = 1;
    frame->Plate = true;
    frame->LayerHeight = TIceBody::PlateThickness;
    frame->Attached.resize(static_cast<std::size_t>(frame->Cols) * frame->Rows);
    crystal.WriteCrystalCells(frame->Attached.data());
    frame->HalfThickness = PlateHalfThickness(crystal, frame->Attached);
    frame->MiddleRow = MiddleRowOf(*frame);
    return frame;
}
