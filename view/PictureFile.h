#pragma once

#include <QImage>

// 96 dots per inch, the screen the picture is made for.
inline constexpr int PictureDotsPerMeter = 3780;

// The picture as its files hold it: the resolution is fixed, so that the bytes do not depend on
// the screen or on which Qt application object made the picture.
QImage PictureForFile(const QImage& picture);
