#include "FloatErrors.h"
#include "RealBits.h"
#include "ReiterModel.h"
#include "ReiterReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// The fast model against the reference from states that a run from the seed never reaches: values
// below zero, vapour a hair below the ice far from any ice, ice scattered over the disc, and the
// supply changed during the run. Each asks the model for another way through its ticks, or for
// a change from one way to another; every tick must still give the reference's bits.

namespace {

template <class Real> class ReiterLoaded : public ::testing::Test {};
using TReals = ::testing::Types<double, long double>;
TYPED_TEST_SUITE(ReiterLoaded, TReals);

// Ice from 1 - 2^-44 on; the largest value below it.
template <class Real> Real BelowIce() {
    return std::nextafter(ReiterIceFrom<Real>, Real{0});
}

// A value from 0.3 to 0.9 that depends on the cell alone.
template <class Real> Real Vapour(std::int32_t x, std::int32_t y) {
    const auto h = static_cast<std::uint32_t>(x * 73856093 ^ y * 19349663) * 2654435761u;
    return Real{0.3} + Real{0.6} * static_cast<Real>(h >> 8) / Real{16777216};
}

template <class Real> struct TLoadedCase {
    std::string Name;
    Real Beta = 0.4;
    Real Gamma = 0.001;
    // The value of disc cell (x, y) given the seed (sx, sy); nothing keeps the state of a start.
    std::function<Real(std::int32_t x, std::int32_t y, std::int32_t sx, std::int32_t sy)> Value;
    int Ticks = 40;
    // A tick after which both take this supply; 0 for none.
    int ChangeAt = 0;
    Real ChangedGamma = 0;
};

template <class Real> std::vector<TLoadedCase<Real>> Cases() {
    const auto scattered = [](std::int32_t x, std::int32_t y, std::int32_t sx, std::int32_t sy) {
        // Ice at the seed, in a line from it to the rim, and in a few cells here and there.
        if ((y == sy && x >= sx && x <= sx + 8) || (x * 7 + y * 3) % 23 == 0)
            return Real{1} + Vapour<Real>(x, y) / 4;
        return Vapour<Real>(x, y);
    };
    return {
        {"scattered ice reaching the rim", 0.4, 0.001, scattered},
        {"scattered ice without supply", 0.4, 0, scattered},
        {"one value below zero", 0.4, 0.001,
         [=](std::int32_t x, std::int32_t y, std::int32_t sx, std::int32_t sy) {
             return x == sx + 2 && y == sy - 3 ? Real{-0.01} : scattered(x, y, sx, sy);
         }},
        {"one negative zero", 0.4, 0.001,
         [=](std::int32_t x, std::int32_t y, std::int32_t sx, std::int32_t sy) {
             return x == sx - 4 && y == sy + 1 ? -Real{0} : scattered(x, y, sx, sy);
         }},
        // Cells of vapour that diffusion alone can round up to the ice, away from receptive
        // cells: only the seed is ice.
        {"vapour a hair below the ice", 0.4, 0.001,
         [](std::int32_t x, std::int32_t y, std::int32_t sx, std::int32_t sy) {
             if (x == sx && y == sy)
                 return Real{1};
             return std::abs(y - sy) >= 3 && (x + y) % 3 != 0 ? BelowIce<Real>()
                                                              : Vapour<Real>(x, y);
         }},
        {"the background a hair below the ice", BelowIce<Real>(), 0.001,
         [](std::int32_t x, std::int32_t y, std::int32_t sx, std::int32_t sy) {
             return x == sx && y == sy ? Real{1} : BelowIce<Real>();
         }},
        {"the supply changed during the run", 0.4, 0.001, scattered, 60, 20, 0.05},
        {"zero vapour and ice", 0, 0.05,
         [](std::int32_t x, std::int32_t y, std::int32_t sx, std::int32_t sy) {
             return (x - sx) % 4 == 0 && y == sy ? Real{1} : Real{0};
         }},
    };
}

TYPED_TEST(ReiterLoaded, EveryTickEqualsTheReference) {
    using Real = TypeParam;
    for (const TLoadedCase<Real>& c : Cases<Real>()) {
        TReiterParameters<Real> p;
        p.Radius = 10;
        p.Beta = c.Beta;
        p.Gamma = c.Gamma;
        TReiterReference<Real> reference(p);
        const auto [sx, sy] = reference.SeedCell();
        std::vector<Real> state(reference.Values().size(), p.Beta);
        for (std::int32_t y = 0; y < reference.Rows(); ++y)
            for (std::int32_t x = 0; x < reference.Cols(); ++x)
                if (reference.InDisc(x, y))
                    state[static_cast<std::size_t>(y) * reference.Cols() + x] =
                        c.Value(x, y, sx, sy);
        reference.Load(state);
        std::vector<std::unique_ptr<TReiterModel<Real>>> models;
        for (int threads = 1; threads <= 3; ++threads) {
            models.push_back(std::make_unique<TReiterModel<Real>>(p, threads));
            models.back()->Load(state);
        }
        bool iceGrew = false;
        const std::int32_t iceAtStart = reference.IceCount();
        for (int tick = 1; tick <= c.Ticks; ++tick) {
            if (tick == c.ChangeAt + 1 && c.ChangeAt != 0) {
                p.Gamma = c.ChangedGamma;
                reference.SetParameters(p);
                for (const auto& model : models)
                    model->SetParameters(p);
            }
            reference.Tick();
            iceGrew = iceGrew || reference.IceCount() > iceAtStart;
            for (const auto& model : models) {
                const std::string where = c.Name + ", tick " + std::to_string(tick) + ", threads " +
                                          std::to_string(model->Threads());
                EXPECT_EQ(model->Tick(), reference.IceCount()) << where;
                const auto values = model->Values();
                const auto expected = reference.Values();
                std::size_t differing = 0;
                for (std::size_t i = 0; i < values.size(); ++i)
                    differing += SameBits(values[i], expected[i]) ? 0 : 1;
                ASSERT_EQ(differing, 0u) << where;
                EXPECT_EQ(model->ReachedRim(), reference.ReachedRim()) << where;
            }
        }
        // Each case grows: a state that froze nothing would not test the new ice.
        EXPECT_TRUE(iceGrew) << c.Name;
    }
}

} // namespace
