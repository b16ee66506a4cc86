#include "LatticePicture.h"

#include "FloatErrors.h"

void TCell::DrawOn(TCanvas& canvas) const {
    const auto grey = static_cast<int>(static_cast<std::uint32_t>(Brightness) & 0xFFu);
    canvas.Pen.Width = 0;
    canvas.Brush.Color = qRgb(grey, grey, grey);
    canvas.Pen.Color = qRgb(grey, grey, grey);
    canvas.Rectangle(PositionX() - Size(), PositionY() - Size(), PositionX() + Size(),
                     PositionY() + Size());
}

std::int32_t GrowthBrightness(const TCell& cell) {
    if (cell.State() == 1) {
        // The subtraction is done on the low 32 bits of R, as two's complement.
        const auto low = static_cast<std::uint32_t>(RoundHalfEven(cell.Vapour * 25));
        return static_cast<std::int32_t>(255u - low);
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(RoundHalfEven(cell.Vapour * 125)));
}

int PictureWidth(const TGrowthModel& model) {
    return CellPitch * model.GridCols();
}
int PictureHeight(const TGrowthModel& model) {
    return CellPitch * model.GridRows();
}

void DrawAllCells(const TGrowthModel& model, TCanvas& canvas) {
    for (const TCell& cell : model.AllCells())
        cell.DrawOn(canvas);
}

std::int32_t DrawGrowth(TGrowthModel& model, TCanvas& canvas) {
    std::int32_t count = 0;
    for (TCell& cell : model.AllCells()) {
        if (cell.State() > 0)
            ++count;
        cell.Brightness = GrowthBrightness(cell);
        cell.DrawOn(canvas);
    }
    return count;
}
