/*
 * Writes single-line labels into a grey picture with FreeType, in fonts that fontconfig finds. The
 * constructor opens a regular and a bold face once; each Draw decodes its text, measures it,
 * shortens it to the box and blends the glyphs in. Without a usable face Draw leaves the picture
 * as it was. Draw is const but sets the size and loads glyphs in the shared faces, so calls on one
 * object must not overlap between threads.
 */
#include "SheetText.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The file of the best match for a font pattern, empty when fontconfig has none.
std::string FontFile(const char* pattern) {
    std::string file;
    // A configuration of its own, not the process's current one, which is why it is destroyed at
    // the end.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr)
        return file;
    FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
    if (wanted != nullptr) {
        // Both substitutions must come before the match, as FcFontMatch expects a completed
        // pattern. The match is the nearest font installed, which may be of another family than
        // the one asked for.
        FcConfigSubstitute(config, wanted, FcMatchPattern);
        FcDefaultSubstitute(wanted);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config, wanted, &result);
        FcChar8* path = nullptr;
        // The path belongs to the match, so it is copied into file before the match is destroyed.
        if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
            file = reinterpret_cast<const char*>(path);
        if (match != nullptr)
            FcPatternDestroy(match);
        FcPatternDestroy(wanted);
    }
    FcConfigDestroy(config);
    return file;
}

// The code points of UTF-8 text; a byte that starts no character stands for itself.
std::vector<char32_t> CodePoints(const std::string& text) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The high bits of the first byte give the length: 110 starts two bytes, 1110 three and
        // 11110 four.
        const int length = byte < 0x80         ? 1
                           : (byte >> 5) == 6  ? 2
                           : (byte >> 4) == 14 ? 3
                           : (byte >> 3) == 30 ? 4
                                               : 1;
        // The mask drops the length bits. For the bytes C3 A9, C3 & 1F leaves 3, and 3 shifted by
        // 6 with 29 from the second byte makes E9, the letter é.
        char32_t point = length == 1 ? byte : byte & (0x7F >> length);
        bool whole = i + static_cast<std::size_t>(length) <= text.size();
        for (int k = 1; whole && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            whole = (next & 0xC0) == 0x80;
            point = (point << 6) | (next & 0x3F);
        }
        points.push_back(whole ? point : byte);
        // After a broken or cut-off sequence only one byte is passed over, so that a good
        // character right behind it is still decoded.
        i += whole ? static_cast<std::size_t>(length) : 1;
    }
    return points;
}

} // namespace

struct TSheetText::TFaces {
    FT_Library Library = nullptr;
    FT_Face Regular = nullptr;
    FT_Face Bold = nullptr;

    // The faces go before the library, because FT_Done_FreeType also frees whatever faces it still
    // has. A null member was never opened and is passed over.
    ~TFaces() {
        if (Regular != nullptr)
            FT_Done_Face(Regular);
        if (Bold != nullptr)
            FT_Done_Face(Bold);
        if (Library != nullptr)
            FT_Done_FreeType(Library);
    }
};

TSheetText::TSheetText() : faces_(std::make_unique<TFaces>()) {
    if (FT_Init_FreeType(&faces_->Library) != 0) {
        // Null again after a failure, so that the destructor does not release a library that never
        // started.
        faces_->Library = nullptr;
        return;
    }
    const std::string regular = FontFile("DejaVu Sans");
    const std::string bold = FontFile("DejaVu Sans:bold");
    if (regular.empty() || FT_New_Face(faces_->Library, regular.c_str(), 0, &faces_->Regular) != 0)
        faces_->Regular = nullptr;
    if (bold.empty() || FT_New_Face(faces_->Library, bold.c_str(), 0, &faces_->Bold) != 0)
        faces_->Bold = nullptr; // the regular face stands in
}

// Defined here, where TFaces is complete, as the unique_ptr needs that to delete it.
TSheetText::~TSheetText() = default;

bool TSheetText::HasFont() const {
    return faces_->Regular != nullptr;
}

void TSheetText::Draw(TGreyPicture& picture, int x, int y, int w, int h, const std::string& text,
                      int pixelSize, bool bold, TAlign align) const {
    FT_Face face = bold && faces_->Bold != nullptr ? faces_->Bold : faces_->Regular;
    // A width of 0 tells FreeType to use the height for both.
    if (face == nullptr || w <= 0 || h <= 0 ||
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0)
        return;
    // Advances are in 64ths of a pixel, and adding 32 rounds to the nearest: 480 (7.5 pixels)
    // gives 8 and 470 gives 7. A character that cannot be loaded counts 0, just as the drawing
    // loop passes over it without moving the pen.
    const auto advance = [&](char32_t point) -> int {
        if (FT_Load_Char(face, point, FT_LOAD_DEFAULT) != 0)
            return 0;
        return static_cast<int>((face->glyph->advance.x + 32) >> 6);
    };
    std::vector<char32_t> points = CodePoints(text);
    const auto widthOf = [&](const std::vector<char32_t>& line) {
        int width = 0;
        for (const char32_t point : line)
            width += advance(point);
        return width;
    };
    int width = widthOf(points);
    if (width > w) {
        // Cut short: as many characters as fit before the ellipsis.
        constexpr char32_t ellipsisMark = 0x2026;
        const int ellipsis = advance(ellipsisMark);
        std::vector<char32_t> cut;
        int used = 0;
        for (const char32_t point : points) {
            const int next = advance(point);
            // Room for the ellipsis is kept at every step. In a box 50 wide with characters of 8
            // and an ellipsis of 10, five characters fit (40 + 10); a sixth would make 58. If not
            // even the first fits, the ellipsis stands alone and is clipped to the box.
            if (used + next + ellipsis > w)
                break;
            cut.push_back(point);
            used += next;
        }
        cut.push_back(ellipsisMark);
        points = std::move(cut);
        width = used + ellipsis;
    }

    const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
    const int descender = static_cast<int>(face->size->metrics.descender >> 6);
    // The descender is negative below the baseline, so the difference is the height of the line.
    // With h = 30, ascender 15 and descender -4, the line is 19 high, 5 pixels stay above it and
    // the baseline is at y + 20.
    const int baseline = y + (h - (ascender - descender)) / 2 + ascender;
    int penX = align == TAlign::Centre ? x + (w - width) / 2 : x;
    // Both limits are exclusive and take the nearer of the box's and the picture's edge; with the
    // tests against 0 below they keep every write inside the picture.
    const int right = std::min(x + w, picture.Width);
    const int bottom = std::min(y + h, picture.Height);
    for (const char32_t point : points) {
        if (FT_Load_Char(face, point, FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlotRec* glyph = face->glyph;
        const FT_Bitmap& bitmap = glyph->bitmap;
        const int left = penX + glyph->bitmap_left;
        // FreeType measures bitmap_top upwards from the baseline, while the picture's rows count
        // downwards.
        const int top = baseline - glyph->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const int py = top + static_cast<int>(row);
            if (py < std::max(y, 0) || py >= bottom)
                continue;
            // Rows are pitch bytes apart, which can differ from the glyph's width; the pitch is
            // signed, hence the signed offset.
            const unsigned char* coverage =
                bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
            std::uint8_t* line = picture.Row(py);
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const int px = left + static_cast<int>(column);
                if (px < std::max(x, 0) || px >= right)
                    continue;
                // Black ink over what is there, by its coverage.
                const unsigned cover = coverage[column];
                // Cover 0 leaves the pixel and 255 makes it black; the 127 rounds to the nearest.
                // A pixel of 200 under cover 128 becomes (200 * 127 + 127) / 255 = 100.
                line[px] = static_cast<std::uint8_t>((line[px] * (255 - cover) + 127) / 255);
            }
        }
        // Rounded as in advance, so that the drawn text is as wide as the measured one and
        // centring and shortening hold.
        penX += static_cast<int>((glyph->advance.x + 32) >> 6);
    }
}
