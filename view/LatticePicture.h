#pragma once

#include "Canvas.h"
#include "GrowthModel.h"

#include <cstdint>

// The grey a cell is drawn in after a growth step: 255 - R(Vapour x 25) when frozen, otherwise
// R(Vapour x 125), R rounding halves to even. Not clamped: the 32-bit result wraps, and only its
// low 8 bits reach the picture. Throws EInvalidOp when R leaves the 64-bit range.
std::int32_t GrowthBrightness(const TCell& cell);

// The canvas size that holds every cell's block of the model.
int PictureWidth(const TGrowthModel& model);
int PictureHeight(const TGrowthModel& model);

// Draws every cell with its current Brightness, as the reset leaves it.
void DrawAllCells(const TGrowthModel& model, TCanvas& canvas);

// Gives every cell its growth grey, draws it and returns the number of developed cells. A failing
// grey ends the pass at that cell: it and the cells after it keep their Brightness and picture.
std::int32_t DrawGrowth(TGrowthModel& model, TCanvas& canvas);
