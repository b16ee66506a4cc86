#pragma once

#include <cstdint>

class TCanvas;

// One lattice cell: its vapour, the grey it was last drawn in, and the place of its block.
class TCell {
public:
    TCell(std::int32_t positionX, std::int32_t positionY, std::int32_t size, std::int32_t fillColor)
        : positionX_(positionX), positionY_(positionY), size_(size), fillColor_(fillColor) {}

    long double Vapour = 0;
    std::int32_t Brightness = 0;

    std::int32_t PositionX() const { return positionX_; }
    std::int32_t PositionY() const { return positionY_; }
    std::int32_t Size() const { return size_; }
    std::int32_t FillColor() const { return fillColor_; }
    std::int32_t State() const { return state_; }

    // Writers store the value as given: no check, no redraw.
    void SetPositionX(std::int32_t value) { positionX_ = value; }
    void SetPositionY(std::int32_t value) { positionY_ = value; }
    void SetSize(std::int32_t value) { size_ = value; }
    void SetFillColor(std::int32_t value) { fillColor_ = value; }
    void SetState(std::int32_t value) { state_ = value; }

    // Paints the cell's block in its grey; lives with the picture code, which owns the canvas.
    void DrawOn(TCanvas& canvas) const;

private:
    std::int32_t positionX_;
    std::int32_t positionY_;
    std::int32_t size_;
    std::int32_t fillColor_;
    std::int32_t state_ = 0;
};
