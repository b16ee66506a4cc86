#include "LatticePicture.h"

void TCell::DrawOn(TCanvas& canvas) const {
    const auto grey = static_cast<int>(static_cast<std::uint32_t>(Brightness) & 0xFFu);
    canvas.Pen.Width = 0;
    canvas.Brush.Color = qRgb(grey, grey, grey);
    canvas.Pen.Color = qRgb(grey, grey, grey);
    canvas.Rectangle(PositionX() - Size(), PositionY() - Size(), PositionX() + Size(),
                     PositionY() + Size());
}

int PictureWidth(const TGrowthModel& model) {
    return model.PictureWidth();
}
int PictureHeight(const TGrowthModel& model) {
    return model.PictureHeight();
}

void DrawAllCells(const TGrowthModel& model, TCanvas& canvas) {
    if (canvas.Image().width() >= model.PictureWidth() &&
        canvas.Image().height() >= model.PictureHeight()) {
        canvas.Paint([&](uchar* pixels, qsizetype bytesPerLine) {
            model.PaintPicture(pixels, bytesPerLine);
        });
        return;
    }
    // A canvas smaller than the picture: each block clipped on its own.
    for (const TCell& cell : model.AllCells())
        cell.DrawOn(canvas);
}

std::int32_t DrawGrowth(TGrowthModel& model, TCanvas& canvas) {
    std::int32_t count = 0;
    try {
        count = model.GreyPass();
    } catch (...) {
        // The cells before the failing one have their new grey; the others keep their picture.
        DrawAllCells(model, canvas);
        throw;
    }
    DrawAllCells(model, canvas);
    return count;
}
