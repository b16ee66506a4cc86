#include "PictureFile.h"

#include <QIODevice>

QImage PictureForFile(const QImage& picture) {
    QImage file = picture;
    file.setDotsPerMeterX(PictureDotsPerMeter);
    file.setDotsPerMeterY(PictureDotsPerMeter);
    return file;
}

bool WritePicturePng(const QImage& picture, QIODevice& device) {
    return PictureForFile(picture).save(&device, "PNG");
}
