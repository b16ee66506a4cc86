/*
 * Holds grey pixels in a QImage and draws the general rectangle: the fill first, then four pen
 * strips over its edges, each clipped on its own.
 */
#include "Canvas.h"

#include "PngFile.h"

#include <algorithm>
#include <cstring>

TCanvas::TCanvas(int width, int height) : image_(width, height, QImage::Format_Grayscale8) {
    // The files' resolution from the start: setting it on a picture that shares these pixels
    // would copy them all.
    image_.setDotsPerMeterX(PictureDotsPerMeter);
    image_.setDotsPerMeterY(PictureDotsPerMeter);
    image_.fill(0);
}

void TCanvas::Fill(int x1, int y1, int x2, int y2, uchar grey) {
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, image_.width());
    y2 = std::min(y2, image_.height());
    // Only the width needs this test: with y1 >= y2 the loop never runs, but a negative width
    // would become a huge memset length.
    if (x1 >= x2)
        return;
    const qsizetype stride = image_.bytesPerLine();
    uchar* row = image_.bits() + y1 * stride + x1;
    for (int y = y1; y < y2; ++y, row += stride)
        std::memset(row, grey, static_cast<std::size_t>(x2 - x1));
}

void TCanvas::RectangleClipped(int x1, int y1, int x2, int y2) {
    if (x1 >= x2 || y1 >= y2)
        return;
    const auto brush = static_cast<uchar>(qGray(Brush.Color));
    const auto pen = static_cast<uchar>(qGray(Pen.Color));
    Fill(x1, y1, x2, y2, brush);
    if (pen == brush)
        return;
    // The strips lie inside the rectangle: for x from 0 to 4 and width 1, the right one covers x
    // 3.
    const int w = std::max(Pen.Width, 1);
    Fill(x1, y1, x2, y1 + w, pen);
    Fill(x1, y2 - w, x2, y2, pen);
    Fill(x1, y1, x1 + w, y2, pen);
    Fill(x2 - w, y1, x2, y2, pen);
}
