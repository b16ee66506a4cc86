#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// The six-neighbour lattice grown the plain way, cell by cell in sweep order, straight from its
// definition: odd rows sit half a cell to the right, the six neighbours in their fixed order,
// every weight 1/6. Kept apart from the model so the two can be compared bit for bit.
struct THexWalk {
    std::int32_t Cols = 0;
    std::int32_t Rows = 0;
    // Per cell, in sweep order.
    std::vector<long double> Vapour;
    std::vector<std::int32_t> State;
    std::vector<std::int32_t> Brightness;

    // The reset: every cell the background, the centre seeded with 1, greys from State.
    THexWalk(std::int32_t cols, std::int32_t rows, long double background);

    // Neighbour k (0 to 5) of (x, y), each index wrapped on its own.
    std::pair<std::int32_t, std::int32_t> Neighbour(std::int32_t x, std::int32_t y, int k) const;

    // One tick: classification, diffusion, supply, freezing, greys. Returns the developed cells.
    // Only for values that stay in range: it checks no arithmetic.
    std::int32_t Tick(long double supply);

    std::size_t At(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(Cols) +
               static_cast<std::size_t>(x);
    }
};
