#pragma once

#include "StudioWindow.h"

#include <QJsonObject>

// The run both studio benchmarks time: the described model on 1001 x 1001 cells in binary64, as
// fast as it goes.
inline constexpr int LargeRunSide = 1001;

inline void ChooseLargeRun(TStudioWindow& window) {
    QJsonObject settings = window.Settings();
    settings["model"] = "frostbloom";
    settings["cols"] = LargeRunSide;
    settings["rows"] = LargeRunSide;
    settings["precision"] = "double";
    settings["speed"] = 0;
    window.ApplySettings(settings);
}
