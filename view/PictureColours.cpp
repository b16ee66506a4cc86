#include "PictureColours.h"

#include <cstring>

QList<QRgb> ColourTable(TColourMap map) {
    QList<QRgb> table;
    for (int i = 0; i < 256; ++i) {
        const auto& [red, green, blue] = PaletteOf(map)[static_cast<std::size_t>(i)];
        table.push_back(map == TColourMap::Grey ? qRgb(i, i, i) : qRgb(red, green, blue));
    }
    return table;
}

QImage PictureInColours(const QImage& grey, TColourMap map) {
    if (map == TColourMap::Grey)
        return grey;
    QImage picture(grey.size(), QImage::Format_Indexed8);
    if (picture.isNull())
        return picture;
    picture.setColorTable(ColourTable(map));
    for (int y = 0; y < grey.height(); ++y)
        std::memcpy(picture.scanLine(y), grey.constScanLine(y),
                    static_cast<std::size_t>(grey.width()));
    picture.setDotsPerMeterX(grey.dotsPerMeterX());
    picture.setDotsPerMeterY(grey.dotsPerMeterY());
    return picture;
}
