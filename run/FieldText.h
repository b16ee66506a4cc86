#pragma once

#include "Crystal.h"

#include <cstdint>
#include <string>

class TOutputFile;

// The value of every cell as text: one line per row, row 0 first, the columns separated by
// commas, each value as printf's "%.20Le" (80-bit) or "%.16e" (binary64) writes it, whatever the
// locale: enough digits to read back the same bits.
namespace FieldText {

std::string Row(const TCrystal& crystal, std::int32_t y);
// Returns false when the file refuses a write.
bool Write(const TCrystal& crystal, TOutputFile& file);

} // namespace FieldText
