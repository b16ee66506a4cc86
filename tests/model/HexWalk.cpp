#include "HexWalk.h"

#include <cmath>

namespace {

std::int32_t Wrap(std::int32_t index, std::int32_t size) {
    if (index < 0)
        index = size - 1;
    if (index > size - 1)
        index = 0;
    return index;
}

// Halves to even, as the default rounding mode does.
std::int32_t Half(std::int32_t size) {
    return static_cast<std::int32_t>(std::nearbyint(static_cast<double>(size) / 2));
}

std::int32_t Grey(std::int32_t state, long double vapour) {
    if (state == 1)
        return static_cast<std::int32_t>(255u -
                                         static_cast<std::uint32_t>(std::llrint(vapour * 25)));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(std::llrint(vapour * 125)));
}

} // namespace

THexWalk::THexWalk(std::int32_t cols, std::int32_t rows, long double background)
    : Cols(cols), Rows(rows), Vapour(static_cast<std::size_t>(cols) * rows, background),
      State(Vapour.size(), 0), Brightness(Vapour.size(), 0) {
    const std::size_t seed = At(Half(cols), Half(rows));
    State[seed] = 1;
    Vapour[seed] = 1;
    Brightness[seed] = 255;
}

std::pair<std::int32_t, std::int32_t> THexWalk::Neighbour(std::int32_t x, std::int32_t y,
                                                          int k) const {
    const bool odd = y % 2 == 1;
    std::int32_t column = x;
    std::int32_t row = y;
    switch (k) {
    case 0: // right
        column = x + 1;
        break;
    case 1: // left
        column = x - 1;
        break;
    case 2: // upper right
        column = odd ? x + 1 : x;
        row = y - 1;
        break;
    case 3: // upper left
        column = odd ? x : x - 1;
        row = y - 1;
        break;
    case 4: // lower left
        column = odd ? x : x - 1;
        row = y + 1;
        break;
    default: // lower right
        column = odd ? x + 1 : x;
        row = y + 1;
        break;
    }
    return {Wrap(column, Cols), Wrap(row, Rows)};
}

std::int32_t THexWalk::Tick(long double supply) {
    constexpr long double weight = 1.0L / 6;
    const std::size_t cells = Vapour.size();
    std::vector<long double> free(cells);
    std::vector<long double> bound(cells);
    std::vector<long double> delta(cells);
    for (std::int32_t y = 0; y < Rows; ++y)
        for (std::int32_t x = 0; x < Cols; ++x) {
            std::int32_t frozen = 0;
            for (int k = 0; k < 6; ++k) {
                const auto [nx, ny] = Neighbour(x, y, k);
                frozen += State[At(nx, ny)];
            }
            const std::size_t i = At(x, y);
            const bool receptive = frozen > 0 || State[i] == 1;
            free[i] = receptive ? 0 : Vapour[i];
            bound[i] = receptive ? Vapour[i] : 0;
        }
    for (std::int32_t y = 0; y < Rows; ++y)
        for (std::int32_t x = 0; x < Cols; ++x) {
            const std::size_t i = At(x, y);
            delta[i] = 0;
            for (int k = 0; k < 6; ++k) {
                const auto [nx, ny] = Neighbour(x, y, k);
                if (nx == x && ny == y)
                    continue;
                const long double difference = free[At(nx, ny)] - free[i];
                const long double term = difference * weight;
                delta[i] = term + delta[i];
            }
        }
    for (std::size_t i = 0; i < cells; ++i) {
        free[i] = free[i] + delta[i];
        if (bound[i] > 0)
            bound[i] = supply + bound[i];
    }
    for (std::size_t i = 0; i < cells; ++i) {
        Vapour[i] = free[i] + bound[i];
        if (Vapour[i] >= 1)
            State[i] = 1;
    }
    std::int32_t developed = 0;
    for (std::size_t i = 0; i < cells; ++i) {
        if (State[i] > 0)
            ++developed;
        Brightness[i] = Grey(State[i], Vapour[i]);
    }
    return developed;
}
