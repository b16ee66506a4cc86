#include "FloatErrors.h"
#include "GravnerModel.h"
#include "GravnerPresets.h"
#include "GravnerReference.h"
#include "GravnerTestParts.h"
#include "LatticeGeometry.h"
#include "NoiseHash.h"
#include "RealBits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace GravnerTesting;

template <class Real> class GravnerPrecision : public ::testing::Test {};
using TReals = ::testing::Types<double, long double>;
TYPED_TEST_SUITE(GravnerPrecision, TReals);

TEST(GravnerNoise, SplitMix64Stream) {
    // The published first outputs of SplitMix64 from the state 1234567.
    EXPECT_EQ(NoiseBits(1234567, 0), 6457827717110365317u);
    EXPECT_EQ(NoiseBits(1234567, 1), 3203168211198807973u);
    EXPECT_NE(NoiseKey(1, 1), NoiseKey(1, 2));
    EXPECT_NE(NoiseKey(1, 1), NoiseKey(2, 1));
}

TYPED_TEST(GravnerPrecision, PresetsReadAsTheirDecimals) {
    using Real = TypeParam;
    const auto p = FindGravnerPreset<Real>("fig2br");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Rho, static_cast<Real>(std::is_same_v<Real, double> ? 0.64 : 0.64L));
    EXPECT_EQ(p->Theta, static_cast<Real>(std::is_same_v<Real, double> ? 0.0205 : 0.0205L));
    EXPECT_EQ(p->Radius, 200);
    EXPECT_EQ(FindGravnerPreset<Real>("fig15b")->Sigma, GravnerPresetValue<Real>("0.00005"));
    EXPECT_FALSE(FindGravnerPreset<Real>("fig3"));
    for (const auto& preset : GravnerPresets<Real>())
        EXPECT_NO_THROW(CheckGravnerParameters(preset.Parameters)) << preset.Name;
}

TYPED_TEST(GravnerPrecision, NoiseChangesTheRunAndFollowsTheSeed) {
    using Real = TypeParam;
    auto p = Preset<Real>("fig15b", 10);
    std::vector<std::unique_ptr<TGravnerModel<Real>>> models;
    for (const auto& [sigma, seed] : {std::pair{p.Sigma, 1}, {Real{0}, 1}, {p.Sigma, 2}}) {
        p.Sigma = sigma;
        p.Seed = static_cast<std::uint64_t>(seed);
        models.push_back(std::make_unique<TGravnerModel<Real>>(p, 2));
        for (int tick = 0; tick < 5; ++tick)
            models.back()->Tick();
    }
    EXPECT_FALSE(SameBits(models[0]->D(), models[1]->D()));
    EXPECT_FALSE(SameBits(models[0]->D(), models[2]->D()));
}

// Sums in extended precision with Neumaier's compensation, so that the total itself rounds
// once, not once per cell.
template <class Real, class Model> long double DiscMass(const Model& model) {
    long double sum = 0;
    long double compensation = 0;
    const auto add = [&](long double value) {
        const long double t = sum + value;
        compensation += std::fabs(sum) >= std::fabs(value) ? (sum - t) + value : (value - t) + sum;
        sum = t;
    };
    for (std::int32_t y = 0; y < model.Rows(); ++y)
        for (std::int32_t x = 0; x < model.Cols(); ++x)
            if (model.InDisc(x, y)) {
                const std::size_t i = static_cast<std::size_t>(y) * model.Cols() + x;
                add(model.B()[i]);
                add(model.C()[i]);
                add(model.D()[i]);
            }
    return sum + compensation;
}

// Without noise mass only moves, so the disc's total changes by rounding alone while what the
// crystal disturbs, at most one ring further each tick, has not reached the reservoir: for
// t + 2 rings below sqrt(0.75) R. A tick rounds each cell's masses a dozen times at most, each by
// a relative half unit, and the reservoir's exchange with the disc's edge adds no more than the
// rounding of its own diffused value: the bound is 16 t epsilon of the total.
TYPED_TEST(GravnerPrecision, MassIsConservedWithoutNoise) {
    using Real = TypeParam;
    const std::int32_t radius = 40;
    const int ticks = 32; // sqrt(0.75) 40 = 34.6
    for (const char* name : {"fig2tr", "fig2br", "fig4", "fig9a"}) {
        TGravnerModel<Real> model(Preset<Real>(name, radius), 2);
        const long double start = DiscMass<Real>(model);
        for (int t = 1; t <= ticks; ++t) {
            model.Tick();
            const long double bound = 16.0L * t * std::numeric_limits<Real>::epsilon() * start;
            EXPECT_LE(std::fabs(DiscMass<Real>(model) - start), bound) << name << " tick " << t;
        }
        EXPECT_GT(model.AttachedCount(), 1) << name;
    }
}

// The cell reached from (x, y) by a turn of 60 degrees about the seed: (q, r) -> (-r, q + r).
std::pair<std::int32_t, std::int32_t> Turned(const TReiterDisc& disc, std::int32_t x,
                                             std::int32_t y) {
    const auto [q, r] = disc.Axial(x, y);
    const std::int64_t ty = disc.SeedCell().second + (q + r);
    const std::int64_t tq = -r;
    const auto [seedQ, seedR] = disc.Axial(disc.SeedCell().first, disc.SeedCell().second);
    // Axial(x, ty).first is x plus a constant of the row.
    const std::int64_t rowQ0 = disc.Axial(0, static_cast<std::int32_t>(ty)).first;
    return {static_cast<std::int32_t>(tq + seedQ - rowQ0), static_cast<std::int32_t>(ty)};
}

// Without noise the rule has the lattice's six-fold symmetry. The attached set keeps it exactly;
// the masses do not, to the bit: a turned cell sums its neighbours in a turned order, and the
// sums round differently.
TYPED_TEST(GravnerPrecision, AttachedSetIsSixFold) {
    using Real = TypeParam;
    for (const char* name : {"fig2br", "fig4", "fig9c"}) {
        TGravnerModel<Real> model(Preset<Real>(name, 30), 2);
        const TReiterDisc disc(30);
        bool massesTurnToTheBit = true;
        while (!model.ReachedEnd() && model.Ticks() < 20000) {
            model.Tick();
            if (model.Ticks() % 50 != 0 && !model.ReachedEnd())
                continue;
            for (std::int32_t y = 0; y < model.Rows(); ++y)
                for (std::int32_t x = 0; x < model.Cols(); ++x) {
                    if (!model.InDisc(x, y))
                        continue;
                    const auto [tx, ty] = Turned(disc, x, y);
                    const std::size_t i = static_cast<std::size_t>(y) * model.Cols() + x;
                    const std::size_t j = static_cast<std::size_t>(ty) * model.Cols() + tx;
                    ASSERT_TRUE(model.InDisc(tx, ty));
                    ASSERT_EQ(model.A()[i], model.A()[j])
                        << name << " tick " << model.Ticks() << " at " << x << ", " << y;
                    massesTurnToTheBit = massesTurnToTheBit && model.C()[i] == model.C()[j] &&
                                         model.D()[i] == model.D()[j];
                }
        }
        EXPECT_TRUE(model.ReachedEnd()) << name;
        std::cout << name << ": masses six-fold to the bit: " << massesTurnToTheBit << "\n";
    }
}

// Every preset grows to two thirds of the way to the reservoir at radius 30 without an error.
TYPED_TEST(GravnerPrecision, PresetsGrowToTheirEnd) {
    using Real = TypeParam;
    for (const auto& preset : GravnerPresets<Real>()) {
        auto p = preset.Parameters;
        p.Radius = 30;
        TGravnerModel<Real> model(p, 2);
        while (!model.ReachedEnd() && model.Ticks() < 200000)
            model.Tick();
        EXPECT_TRUE(model.ReachedEnd()) << preset.Name;
        std::cout << preset.Name << ": " << model.Ticks() << " ticks, " << model.AttachedCount()
                  << " attached\n";
    }
}

TYPED_TEST(GravnerPrecision, RefusedParameters) {
    using Real = TypeParam;
    const Real inf = std::numeric_limits<Real>::infinity();
    const Real nan = std::numeric_limits<Real>::quiet_NaN();
    using TField = Real TGravnerParameters<Real>::*;
    const struct {
        TField Field;
        Real Value;
        std::string Message;
    } cases[] = {
        {&TGravnerParameters<Real>::Rho, -1, "rho must be a finite number of at least 0, not -1"},
        {&TGravnerParameters<Real>::Rho, inf, "rho must be a finite number of at least 0, not inf"},
        {&TGravnerParameters<Real>::Beta, nan,
         "beta must be a finite number of at least 0, not nan"},
        {&TGravnerParameters<Real>::Alpha, -0.5,
         "alpha must be a finite number of at least 0, not -0.5"},
        {&TGravnerParameters<Real>::Theta, -inf,
         "theta must be a finite number of at least 0, not -inf"},
        {&TGravnerParameters<Real>::Kappa, 1.5,
         "kappa must be a finite number from 0 to 1, not 1.5"},
        {&TGravnerParameters<Real>::Mu, -0.25, "mu must be a finite number from 0 to 1, not -0.25"},
        {&TGravnerParameters<Real>::Gamma, 2, "gamma must be a finite number from 0 to 1, not 2"},
        {&TGravnerParameters<Real>::Sigma, 1.25,
         "sigma must be a finite number from 0 to 1, not 1.25"},
    };
    const auto refused = [](const TGravnerParameters<Real>& p, const std::string& message) {
        for (const auto& build : std::initializer_list<std::function<void()>>{
                 [&] { TGravnerReference<Real>{p}; }, [&] { TGravnerModel<Real>(p, 1); }}) {
            try {
                build();
                ADD_FAILURE() << "accepted: " << message;
            } catch (const std::invalid_argument& e) {
                EXPECT_EQ(e.what(), message);
            }
        }
    };
    for (const auto& c : cases) {
        TGravnerParameters<Real> p;
        p.Radius = 10;
        p.*c.Field = c.Value;
        refused(p, c.Message);
    }
    for (const std::int32_t radius : {2, -5, 20001}) {
        TGravnerParameters<Real> p;
        p.Radius = radius;
        refused(p, "radius must be from 3 to 20000, not " + std::to_string(radius));
        EXPECT_FALSE(TGravnerModel<Real>::MemoryNeed(radius, 1));
    }
    EXPECT_FALSE(TGravnerModel<Real>::MemoryNeed(10, 0));
    EXPECT_THROW(TGravnerModel<Real>(TGravnerParameters<Real>{}, 0), std::invalid_argument);
    // The edges of the ranges are taken.
    TGravnerParameters<Real> edges;
    edges.Radius = 3;
    edges.Kappa = edges.Mu = edges.Gamma = edges.Sigma = 1;
    edges.Rho = edges.Beta = edges.Alpha = edges.Theta = 0;
    EXPECT_NO_THROW(TGravnerModel<Real>(edges, 1));
}

TYPED_TEST(GravnerPrecision, MemoryNeedCoversTheLattices) {
    using Real = TypeParam;
    for (const std::int32_t radius : {3, 200, 800}) {
        const TReiterDisc disc(radius);
        const auto cells = static_cast<std::uint64_t>(disc.Cols()) * disc.Rows();
        const auto need = TGravnerModel<Real>::MemoryNeed(radius, 2);
        ASSERT_TRUE(need);
        // Two lattices of each of b, c, d and of the flags, and a scratch byte, at the least.
        EXPECT_GE(*need, cells * (6 * sizeof(Real) + 3));
        EXPECT_LE(*need, cells * (6 * sizeof(Real) + 3) + (std::uint64_t{24} << 20));
    }
}

// Grey and Ice pictures of a growing crystal and of a state with huge masses: blocks of one
// index, black outside the disc and at the row ends, crystal brighter than any vapour, and the
// Ice picture the palette's colours of the Grey picture's indices.
TYPED_TEST(GravnerPrecision, Picture) {
    using Real = TypeParam;
    for (const Real rhoOfMax : {Real{0}, Real{0.125}}) {
        auto p = Preset<Real>("fig2br", 8);
        if (rhoOfMax != 0)
            p.Rho = std::numeric_limits<Real>::max() * rhoOfMax, p.Beta = 0;
        TGravnerModel<Real> model(p, 2);
        for (int tick = 0; tick < (rhoOfMax != 0 ? 2 : 60); ++tick)
            model.Tick();
        const std::int32_t width = model.PictureWidth();
        ASSERT_EQ(width, 8 * model.Cols() + 4);
        ASSERT_EQ(model.PictureHeight(), 7 * model.Rows());
        const std::ptrdiff_t greyStride = width + 3;
        const std::ptrdiff_t iceStride = 3 * width + 5;
        std::vector<std::uint8_t> grey(greyStride * model.PictureHeight(), 0xAB);
        std::vector<std::uint8_t> ice(iceStride * model.PictureHeight(), 0xAB);
        model.PaintPicture(grey.data(), greyStride, TColourMap::Grey);
        model.PaintPicture(ice.data(), iceStride, TColourMap::Ice);
        int darkestCrystal = 256;
        int lightestVapour = -1;
        for (std::int32_t y = 0; y < model.Rows(); ++y) {
            const std::uint8_t* line = &grey[static_cast<std::size_t>(7 * y) * greyStride];
            const std::uint8_t* iceLine = &ice[static_cast<std::size_t>(7 * y) * iceStride];
            const int shift = (y & 1) != 0 ? 4 : 0;
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(line[(shift != 0 ? 0 : width - 4) + i], 0);
            EXPECT_EQ(line[width], 0xAB);
            EXPECT_EQ(iceLine[3 * static_cast<std::ptrdiff_t>(width)], 0xAB);
            for (std::int32_t x = 0; x < model.Cols(); ++x) {
                const int index = line[shift + 8 * static_cast<std::ptrdiff_t>(x)];
                EXPECT_EQ(index, model.PictureIndex(x, y));
                for (int py = 0; py < 7; ++py)
                    for (int px = 0; px < 8; ++px) {
                        ASSERT_EQ(line[static_cast<std::ptrdiff_t>(py) * greyStride + shift +
                                       8 * static_cast<std::ptrdiff_t>(x) + px],
                                  index);
                        const std::uint8_t* rgb =
                            &iceLine[static_cast<std::ptrdiff_t>(py) * iceStride +
                                     3 * (shift + 8 * static_cast<std::ptrdiff_t>(x) + px)];
                        ASSERT_EQ(std::memcmp(rgb, IcePalette[index].data(), 3), 0);
                    }
                const std::size_t i = static_cast<std::size_t>(y) * model.Cols() + x;
                if (!model.InDisc(x, y))
                    EXPECT_EQ(index, 0);
                else if (model.A()[i] != 0)
                    darkestCrystal = std::min(darkestCrystal, index);
                else
                    lightestVapour = std::max(lightestVapour, index);
            }
        }
        EXPECT_GE(lightestVapour, 16);
        EXPECT_GT(darkestCrystal, lightestVapour);
    }
    EXPECT_EQ(IcePalette[0], (std::array<std::uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(IcePalette[255], (std::array<std::uint8_t, 3>{255, 255, 255}));
}

} // namespace
