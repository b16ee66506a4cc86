#include "PictureFile.h"

QImage PictureForFile(const QImage& picture) {
    QImage file = picture;
    file.setDotsPerMeterX(PictureDotsPerMeter);
    file.setDotsPerMeterY(PictureDotsPerMeter);
    return file;
}
