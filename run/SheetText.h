#pragma once

#include "GreyPicture.h"

#include <memory>
#include <string>

// Text drawn into a grey picture, for the captions of a sweep's sheet: DejaVu Sans (found
// through fontconfig) rendered by FreeType, antialiased, in black. Without the font the text is
// left out and the rest of the sheet is drawn all the same.
class TSheetText {
public:
    enum class TAlign { Left, Centre };

    TSheetText();
    ~TSheetText();
    TSheetText(const TSheetText&) = delete;
    TSheetText& operator=(const TSheetText&) = delete;

    // Whether the font was found, so that text is drawn.
    bool HasFont() const;

    // Draws text of that pixel size into the box of picture at x, y, width w and height h:
    // centred on the box's middle line, at its left or centred across it, and cut short with
    // "..." where it is wider than the box. Nothing is drawn outside the box.
    void Draw(TGreyPicture& picture, int x, int y, int w, int h, const std::string& text,
              int pixelSize, bool bold, TAlign align) const;

private:
    struct TFaces;
    std::unique_ptr<TFaces> faces_;
};
