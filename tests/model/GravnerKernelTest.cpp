#include "FloatErrors.h"
#include "GravnerModel.h"
#include "GravnerReference.h"
#include "GravnerTestParts.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace GravnerTesting;

template <class Real> class GravnerKernel : public ::testing::Test {};
using TReals = ::testing::Types<double, long double>;
TYPED_TEST_SUITE(GravnerKernel, TReals);

struct TSmallCase {
    const char* Preset; // or nullptr for the fields below
    int Radius;
    int Ticks;
    long double Rho = 0, Beta = 0, Kappa = 0, Sigma = 0;
    long double RhoOfMax = 0; // a multiple of the format's largest value, for overflows
    bool Overflows = false;
};

template <class Real> TGravnerParameters<Real> ParametersOf(const TSmallCase& c) {
    if (c.Preset != nullptr)
        return Preset<Real>(c.Preset, c.Radius);
    TGravnerParameters<Real> p;
    p.Radius = c.Radius;
    p.Rho = c.RhoOfMax != 0 ? std::numeric_limits<Real>::max() * static_cast<Real>(c.RhoOfMax)
                            : static_cast<Real>(c.Rho);
    p.Beta = static_cast<Real>(c.Beta);
    p.Kappa = static_cast<Real>(c.Kappa);
    p.Sigma = static_cast<Real>(c.Sigma);
    p.Alpha = 0.05;
    p.Theta = 0.3;
    p.Seed = 7;
    return p;
}

// The kernel on 1 to 4 threads, 7, and more threads than rows (chunks of one row each), against
// the reference, tick by tick: all four fields' bits, the attached count, the end test, and a
// failing tick's error and the state it leaves. In ticks of lists each chunk of rows takes its
// share of the boundary and reads the rows beside from the lattices before the tick, so the
// crystal crossing the chunks' seams is what these cases must show.
TYPED_TEST(GravnerKernel, EqualsReference) {
    using Real = TypeParam;
    const TSmallCase cases[] = {
        {"fig2br", 8, 150},
        {"fig9c", 6, 150},
        {"fig4", 7, 120},
        {"fig15b", 10, 150},
        // Rows of up to 29 cells in the vector steps, ticks of the boundary's list throughout;
        // the crystals of the small lattices here outgrow their lists' room and go on in the
        // passes over every cell.
        {"fig6b", 16, 400},
        // A crystal that stays well inside its lists' room for the whole run, so that every
        // tick is one of lists, across the seams of every split.
        {"fig2br", 40, 300},
        {"fig9c", 24, 200},
        // beta 0 attaches every boundary cell: the crystal crosses into the reservoir.
        {nullptr, 6, 12, 0.5, 0, 0.1},
        // Knife edges decided at the disc's edge, where the reservoir's vapour enters the sum.
        {nullptr, 6, 200, 0.5, 0.6, 0.1},
        {nullptr, 7, 300, 0.35, 0.4, 0.3},
        // Knife edges and strong noise.
        {nullptr, 12, 60, 0.9, 1.2, 0.2, 0.5},
        // Seven times rho overflows in the first diffusion; an eighth of the largest value
        // overflows the boundary mass that piles up without attaching.
        {nullptr, 6, 3, 0, 0, 0, 0, 0.5L, true},
        {nullptr, 6, 40, 0, 1e300L, 0, 1, 0.125L, true},
    };
    bool endSeen = false;
    for (const TSmallCase& c : cases) {
        const TGravnerParameters<Real> p = ParametersOf<Real>(c);
        TGravnerReference<Real> reference(p);
        std::vector<std::unique_ptr<TGravnerModel<Real>>> models;
        for (const int threads : {1, 2, 3, 4, 7, 200})
            models.push_back(std::make_unique<TGravnerModel<Real>>(p, threads));
        bool overflowed = false;
        for (int tick = 1; tick <= c.Ticks && !overflowed; ++tick) {
            const std::vector<Real> before(reference.D().begin(), reference.D().end());
            try {
                reference.Tick();
            } catch (const EOverflow&) {
                overflowed = true;
                EXPECT_TRUE(SameBits<Real>(reference.D(), before));
            }
            for (const auto& model : models) {
                const std::string where = std::string(c.Preset ? c.Preset : "custom") +
                                          ", radius " + std::to_string(c.Radius) + ", tick " +
                                          std::to_string(tick) + ", threads " +
                                          std::to_string(model->Threads());
                if (overflowed)
                    EXPECT_THROW(model->Tick(), EOverflow) << where;
                else
                    EXPECT_EQ(model->Tick(), reference.AttachedCount()) << where;
                ASSERT_TRUE(SameState<Real>(*model, reference)) << where;
                EXPECT_EQ(model->AttachedCount(), reference.AttachedCount()) << where;
                EXPECT_EQ(model->ReachedEnd(), reference.ReachedEnd()) << where;
                EXPECT_EQ(model->Ticks(), reference.Ticks()) << where;
            }
            endSeen = endSeen || reference.ReachedEnd();
        }
        EXPECT_EQ(overflowed, c.Overflows) << c.Radius;
    }
    EXPECT_TRUE(endSeen);
}

// A tick of lists that finds its lists outgrowing their room halfway (here in melting, as every
// dot of a sparse crystal attaches its ring at once) gives the tick to the passes over every
// cell, whatever it has written by then: the same state as the reference, on every split. The
// dots' boundary starts below a tenth of the cells, within the lists' room of an eighth.
TYPED_TEST(GravnerKernel, ListsOutgrowingTheirRoomMidTick) {
    using Real = TypeParam;
    TGravnerParameters<Real> p = Preset<Real>("fig2br", 24);
    p.Beta = 0; // every boundary cell attaches
    TGravnerReference<Real> reference(p);
    const std::size_t cells = reference.A().size();
    std::vector<std::uint8_t> a(cells, 0);
    std::vector<Real> b(cells, 0);
    std::vector<Real> c(cells, 0);
    std::vector<Real> d(reference.D().begin(), reference.D().end());
    std::size_t dots = 0;
    for (std::int32_t y = 3; y < reference.Rows(); y += 6)
        for (std::int32_t x = 3; x < reference.Cols(); x += 7)
            if (reference.InDisc(x, y)) {
                const std::size_t i = static_cast<std::size_t>(y) * reference.Cols() + x;
                a[i] = 1;
                c[i] = 1;
                d[i] = 0;
                ++dots;
            }
    // Six boundary cells a dot, twelve after a tick.
    ASSERT_LT(6 * dots, cells / 10);
    ASSERT_GT(12 * dots, cells / 8);
    reference.Load(a, b, c, d, 0);
    std::vector<std::unique_ptr<TGravnerModel<Real>>> models;
    for (const int threads : {1, 2, 3, 7, 200}) {
        models.push_back(std::make_unique<TGravnerModel<Real>>(p, threads));
        models.back()->Load(a, b, c, d, 0);
    }
    for (int tick = 1; tick <= 6; ++tick) {
        reference.Tick();
        for (const auto& model : models) {
            const std::string where =
                "tick " + std::to_string(tick) + ", threads " + std::to_string(model->Threads());
            EXPECT_EQ(model->Tick(), reference.AttachedCount()) << where;
            ASSERT_TRUE(SameState<Real>(*model, reference)) << where;
            EXPECT_EQ(model->ReachedEnd(), reference.ReachedEnd()) << where;
        }
    }
}

// Threads changed between ticks split the rows and the boundary's lists anew: still the
// reference's ticks.
TYPED_TEST(GravnerKernel, ThreadsChangedBetweenTicks) {
    using Real = TypeParam;
    const TGravnerParameters<Real> p = Preset<Real>("fig2br", 30);
    TGravnerReference<Real> reference(p);
    TGravnerModel<Real> model(p, 1);
    const int threads[] = {2, 5, 1, 3, 8, 2};
    for (int tick = 1; tick <= 180; ++tick) {
        if (tick % 30 == 0)
            model.SetThreads(threads[tick / 30 - 1]);
        reference.Tick();
        const std::string where =
            "tick " + std::to_string(tick) + ", threads " + std::to_string(model.Threads());
        EXPECT_EQ(model.Tick(), reference.AttachedCount()) << where;
        ASSERT_TRUE(SameState<Real>(model, reference)) << where;
    }
    EXPECT_GT(model.AttachedCount(), 7);
}

} // namespace
