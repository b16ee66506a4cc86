#pragma once

#include "FloatErrors.h"
#include "GrowthModel.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// The growth rule written out once more, one cell at a time in sweep order through the wrapped
// eight-neighbour walk, with its three scratch lattices and every failure where the sweep meets
// it: the model under test must agree with it bit for bit, on any number of threads.
class TLiteralWalk {
public:
    explicit TLiteralWalk(const TGrowthModel& model)
        : cols(model.GridCols()), rows(model.GridRows()), vapour(Size()), state(Size()),
          brightness(Size()), free(Size()), bound(Size()), delta(Size()) {
        for (std::size_t i = 0; i < Size(); ++i) {
            vapour[i] = model.Vapours()[i];
            state[i] = model.States()[i];
            brightness[i] = model.Brightnesses()[i];
        }
    }

    std::size_t Size() const { return static_cast<std::size_t>(cols) * rows; }
    std::size_t At(int x, int y) const { return static_cast<std::size_t>(y) * cols + x; }

    static int Wrap(int i, int n) {
        if (i < 0)
            i = n - 1;
        if (i > n - 1)
            i = 0;
        return i;
    }

    // The supply is read at every cell that qualifies, as the rule is written.
    void Substep(const VapourReader& supply) {
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) {
                int n = 0;
                for (const auto& [dx, dy] : NeighbourOffsets)
                    n += state[At(Wrap(x + dx, cols), Wrap(y + dy, rows))];
                const std::size_t i = At(x, y);
                const bool receptive = n > 0 || state[i] == 1;
                free[i] = receptive ? 0 : vapour[i];
                bound[i] = receptive ? vapour[i] : 0;
            }
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) {
                const std::size_t i = At(x, y);
                delta[i] = 0;
                for (int k = 0; k < 8; ++k) {
                    const int nx = Wrap(x + NeighbourOffsets[k].first, cols);
                    const int ny = Wrap(y + NeighbourOffsets[k].second, rows);
                    if (nx == x && ny == y)
                        continue;
                    const long double difference = free[At(nx, ny)] - free[i];
                    const long double term = difference * (k < 4 ? 1.0L / 12 : 1.0L / 6);
                    delta[i] = term + delta[i];
                    Check(term);
                    Check(delta[i]);
                }
            }
        for (std::size_t i = 0; i < Size(); ++i) {
            free[i] = free[i] + delta[i];
            Check(free[i]);
            if (bound[i] > 0) {
                bound[i] = supply() + bound[i];
                Check(bound[i]);
            }
        }
    }

    void Freeze() {
        for (std::size_t i = 0; i < Size(); ++i) {
            const long double v = free[i] + bound[i];
            Check(v);
            vapour[i] = v;
            if (vapour[i] >= 1)
                state[i] = 1;
        }
    }

    std::int32_t Greys() {
        std::int32_t count = 0;
        for (std::size_t i = 0; i < Size(); ++i) {
            if (state[i] > 0)
                ++count;
            const long double product = vapour[i] * (state[i] == 1 ? 25 : 125);
            Check(product);
            if (!(product >= -0x1p63L && product < 0x1p63L - 0.5L))
                throw EInvalidOp();
            const auto low = static_cast<std::uint32_t>(std::llrintl(product));
            brightness[i] = static_cast<std::int32_t>(state[i] == 1 ? 255u - low : low);
        }
        return count;
    }

    static void Check(long double v) {
        if (!std::isfinite(v))
            throw EOverflow();
    }

    int cols;
    int rows;
    std::vector<long double> vapour;
    std::vector<std::int32_t> state;
    std::vector<std::int32_t> brightness;
    std::vector<long double> free;
    std::vector<long double> bound;
    std::vector<long double> delta;
};

// The ten significant bytes of two extended values are the same.
inline bool SameBits(long double a, long double b) {
    return std::memcmp(&a, &b, 10) == 0;
}
