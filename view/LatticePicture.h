#pragma once

#include "Canvas.h"
#include "GrowthModel.h"

#include <cstdint>

// The canvas size that holds every cell's block of the model.
int PictureWidth(const TGrowthModel& model);
int PictureHeight(const TGrowthModel& model);

// Draws every cell in the grey of its current Brightness, as the model paints its picture.
void DrawAllCells(const TGrowthModel& model, TCanvas& canvas);

// The model's grey pass, then every cell drawn: returns the number of developed cells. A failing
// grey ends the pass at that cell: it and the cells after it keep their Brightness and picture.
std::int32_t DrawGrowth(TGrowthModel& model, TCanvas& canvas);
