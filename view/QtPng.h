#pragma once

#include <QImage>

#include <string>

class TOutputFile;

// A Qt picture through the program's one PNG encoder (see PngFile.h), with the resolution it
// states in dots per metre (0: the pictures' own 96 dots per inch) and the description of the
// run it shows (empty: none).
bool WritePng(TOutputFile& file, const QImage& picture, int dotsPerMeter = 0,
              const std::string& description = {});
