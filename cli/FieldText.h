#pragma once

#include "GrowthModel.h"

#include <QByteArray>
#include <QIODevice>

#include <cstdint>

// The vapour of every cell as text: one line per row, row 0 first, the columns separated by
// commas, each value as printf's "%.20Le" writes it, whatever the locale. Twenty-one significant
// digits are enough to read back the same 80 bits.
namespace FieldText {

QByteArray Row(const TGrowthModel& model, std::int32_t y);
// Returns false when the device refuses a write.
bool Write(const TGrowthModel& model, QIODevice& device);

} // namespace FieldText
