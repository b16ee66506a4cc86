#include "QtPng.h"

#include "PngFile.h"

bool WritePng(TOutputFile& file, const QImage& picture, int dotsPerMeter,
              const std::string& description) {
    QImage image = picture;
    TPngPixels pixels;
    switch (image.format()) {
    case QImage::Format_Grayscale8:
        pixels.Kind = TPngPixels::TKind::Grey;
        break;
    case QImage::Format_Indexed8:
        pixels.Kind = TPngPixels::TKind::Indexed;
        for (const QRgb colour : image.colorTable())
            pixels.Palette.push_back({static_cast<std::uint8_t>(qRed(colour)),
                                      static_cast<std::uint8_t>(qGreen(colour)),
                                      static_cast<std::uint8_t>(qBlue(colour))});
        break;
    default:
        // Everything else as bytes in the order PNG stores them, with alpha where it has one.
        image = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGBA8888)
                                        : image.convertToFormat(QImage::Format_RGB888);
        pixels.Kind = image.hasAlphaChannel() ? TPngPixels::TKind::Rgba : TPngPixels::TKind::Rgb;
        break;
    }
    pixels.Width = image.width();
    pixels.Height = image.height();
    pixels.Bits = image.constBits();
    pixels.Stride = image.bytesPerLine();
    if (dotsPerMeter > 0)
        pixels.DotsPerMeter = dotsPerMeter;
    pixels.Description = description;
    return WritePng(file, pixels);
}
