#pragma once

#include "Crystal.h"
#include "Hdf5Image.h"

#include <cstdint>
#include <vector>

// What writing and reading a state share: the plugin, the format's name and the fields' types and
// shapes.
namespace StateFileParts {

inline constexpr const char* Format = "frostbloom-state";

// HDF5 through the plugin that links it, loaded at the first state a run writes or reads.
struct THdf5Plugin {
    THdf5Write Write = nullptr;
    THdf5Open Open = nullptr;
    THdf5ReadData ReadData = nullptr;
    THdf5Close Close = nullptr;
};
const THdf5Plugin& Hdf5();

inline THdf5Dataset::TType RealType(TPrecision precision) {
    return precision == TPrecision::Double ? THdf5Dataset::TType::Double
                                           : THdf5Dataset::TType::LongDouble;
}

inline std::size_t RealSize(TPrecision precision) {
    return precision == TPrecision::Double ? sizeof(double) : sizeof(long double);
}

// A field's dataset: rows x cols, or layers x rows x cols for a model of layers.
inline std::vector<std::uint64_t> FieldShape(std::int32_t layers, std::int32_t rows,
                                             std::int32_t cols) {
    if (layers == 1)
        return {static_cast<std::uint64_t>(rows), static_cast<std::uint64_t>(cols)};
    return {static_cast<std::uint64_t>(layers), static_cast<std::uint64_t>(rows),
            static_cast<std::uint64_t>(cols)};
}

} // namespace StateFileParts
