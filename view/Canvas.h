#pragma once

#include <QImage>
#include <QRgb>

#include <cstdint>
#include <cstring>

// A drawing surface over an off-screen 8-bit grey image, with the pen, brush and rectangle that
// the cells draw themselves with. Pixels are written straight into the image's memory.
class TCanvas {
public:
    struct TPen {
        int Width = 1;
        QRgb Color = qRgb(0, 0, 0);
    };
    struct TBrush {
        QRgb Color = qRgb(255, 255, 255);
    };

    TCanvas(int width, int height);

    TPen Pen;
    TBrush Brush;

    // Fills x1 <= x < x2, y1 <= y < y2 with the brush and outlines the same area's outermost
    // pixels with the pen (the thinnest pen for a width of 0 or 1); clipped to the image.
    void Rectangle(int x1, int y1, int x2, int y2) {
        // Every cell block takes this path: one colour, four pixels wide, inside the image.
        if (Pen.Color == Brush.Color && x2 - x1 == 4 && x1 >= 0 && y1 >= 0 &&
            x2 <= image_.width() && y2 <= image_.height() && y1 < y2) {
            const std::uint32_t quad = 0x01010101u * static_cast<uchar>(qGray(Brush.Color));
            const qsizetype stride = image_.bytesPerLine();
            uchar* row = image_.bits() + y1 * stride + x1;
            for (int y = y1; y < y2; ++y, row += stride)
                std::memcpy(row, &quad, sizeof quad);
            return;
        }
        RectangleClipped(x1, y1, x2, y2);
    }

    const QImage& Image() const { return image_; }

    // Hands the image's 8-bit pixels and their line length to a painter that writes them all.
    template <class Painter> void Paint(Painter&& paint) {
        paint(image_.bits(), image_.bytesPerLine());
    }

private:
    void RectangleClipped(int x1, int y1, int x2, int y2);
    void Fill(int x1, int y1, int x2, int y2, uchar grey);

    QImage image_;
};
