#pragma once

#include "RunnerOptions.h"

#include <cstdint>
#include <optional>

// Refuses, before anything is allocated, work whose lattices would not fit in this machine's
// memory, rather than letting an allocation fail half-way.
class TMemoryBudget {
public:
    // Bytes one run holds at once: the cells, the scratch lattices and, when drawn, the picture.
    // Empty when the count overflows.
    static std::optional<std::uint64_t> RunBytes(std::int32_t cols, std::int32_t rows,
                                                 bool withPicture);

    static std::uint64_t PhysicalBytes();

    // Throws EUsageError naming --cols and --rows when the work does not fit in physicalBytes.
    static void Check(const TRunnerOptions& options, std::uint64_t physicalBytes);
};
