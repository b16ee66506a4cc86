#pragma once

#include <QImage>

class TOutputFile;

// A Qt picture through the program's one PNG encoder (see PngFile.h), with the resolution it
// states in dots per metre (0: the pictures' own 96 dots per inch).
bool WritePng(TOutputFile& file, const QImage& picture, int dotsPerMeter = 0);
