#include "Gravner3dModel.h"
#include "Gravner3dPresets.h"
#include "Gravner3dReference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The four whole-domain fields, as the fast kernel unfolds them.
struct TFields {
    std::vector<std::uint8_t> A;
    std::vector<double> B, C, D;
};

TFields FieldsOf(const TGravner3dModel& m) {
    TFields f{std::vector<std::uint8_t>(m.Cells()), std::vector<double>(m.Cells()),
              std::vector<double>(m.Cells()), std::vector<double>(m.Cells())};
    m.WriteFields(f.A.data(), f.B.data(), f.C.data(), f.D.data());
    return f;
}

template <class T> bool SameBytes(std::span<const T> x, std::span<const T> y) {
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size_bytes()) == 0;
}

bool SameState(const TFields& f, const TGravner3dReference& r) {
    return SameBytes<std::uint8_t>(f.A, r.A()) && SameBytes<double>(f.B, r.B()) &&
           SameBytes<double>(f.C, r.C()) && SameBytes<double>(f.D, r.D());
}

// Parameter sets for the tables: plate-like (in-plane attachment easy), column-like (vertical
// easy), everything at once (every boundary cell attaches: the crystal reaches the reservoir).
TGravner3dParameters Set(const std::string& kind, std::int32_t radius, std::int32_t height,
                         double sigma = 0) {
    TGravner3dParameters p;
    p.Radius = radius;
    p.Height = height;
    p.Sigma = sigma;
    p.Seed = 11;
    if (kind == "plate") {
        p.Rho = 0.5, p.Beta10 = 1.2, p.Beta20 = 1.0, p.Beta30 = 0.5;
        p.Beta01 = 4.0, p.Beta11 = 3.0, p.Beta21 = 1.0, p.Beta31 = 0.5;
    } else if (kind == "column") {
        p.Rho = 0.5, p.Beta10 = 4.0, p.Beta20 = 3.0, p.Beta30 = 1.0;
        p.Beta01 = 0.6, p.Beta11 = 0.8, p.Beta21 = 0.5, p.Beta31 = 0.5;
    } else if (kind == "all") {
        p.Beta10 = p.Beta20 = p.Beta30 = p.Beta01 = p.Beta11 = p.Beta21 = p.Beta31 = 1e-300;
    }
    return p;
}

struct TCase {
    std::string Kind;
    std::int32_t Radius, Height;
    int Ticks;
    double Sigma = 0;
    bool PastEnd = false; // go on after the end
    int ThenTick = 0;     // from this tick on, the parameters of ThenKind
    std::string ThenKind = "";
};

// The fast kernel on 1, 2, 3, 4 and 8 threads against the whole-domain reference, tick by tick:
// every field's bits, the attached count and the end test.
TEST(Gravner3d, KernelEqualsReference) {
    std::vector<TCase> cases;
    for (std::int32_t radius = 1; radius <= 6; ++radius)
        for (std::int32_t height = 1; height <= 3; ++height)
            cases.push_back({radius % 2 != 0 ? "plate" : "column", radius, height, 120});
    const std::vector<TCase> more = {
        {"default", 9, 5, 400},
        {"plate", 12, 3, 400},
        {"column", 7, 12, 400},
        {"plate", 9, 4, 300, 0.3},
        {"column", 6, 8, 300, 0.5},
        {"default", 8, 6, 200, 0.05},
        // Every boundary cell attaches: the crystal fills the seams and meets the reservoir.
        {"all", 5, 3, 8, 0, true},
        {"all", 6, 2, 10, 0.2, true},
        // Larger crystals, with seams and tips in both directions.
        {"default", 14, 8, 300},
        {"plate", 16, 4, 300, 0.02},
        // A schedule: grown as a column, then capped as a plate, with another rho.
        {"column", 10, 10, 300, 0, false, 12, "plate"},
    };
    cases.insert(cases.end(), more.begin(), more.end());
    int ended = 0;
    for (const TCase& c : cases) {
        const TGravner3dParameters p = Set(c.Kind, c.Radius, c.Height, c.Sigma);
        TGravner3dReference reference(p);
        std::vector<std::unique_ptr<TGravner3dModel>> models;
        for (const int threads : {1, 2, 3, 4, 8})
            models.push_back(std::make_unique<TGravner3dModel>(p, threads));
        for (const auto& m : models)
            ASSERT_TRUE(SameState(FieldsOf(*m), reference));
        for (int tick = 1; tick <= c.Ticks && (c.PastEnd || !reference.ReachedEnd()); ++tick) {
            if (tick == c.ThenTick) {
                TGravner3dParameters then = Set(c.ThenKind, c.Radius, c.Height, c.Sigma);
                then.Rho = 0.65;
                reference.SetParameters(then);
                for (const auto& m : models)
                    m->SetParameters(then);
            }
            reference.Tick();
            for (const auto& m : models) {
                const std::string where =
                    c.Kind + " R " + std::to_string(c.Radius) + " H " + std::to_string(c.Height) +
                    " sigma " + std::to_string(c.Sigma) + " tick " + std::to_string(tick) +
                    " threads " + std::to_string(m->Threads());
                ASSERT_EQ(m->Tick(), reference.AttachedCount()) << where;
                ASSERT_TRUE(SameState(FieldsOf(*m), reference)) << where;
                ASSERT_EQ(m->ReachedEnd(), reference.ReachedEnd()) << where;
                ASSERT_EQ(m->Diameter(), reference.Diameter()) << where;
                ASSERT_EQ(m->Thickness(), reference.Thickness()) << where;
            }
        }
        ended += reference.ReachedEnd() ? 1 : 0;
        std::cout << c.Kind << " R " << c.Radius << " H " << c.Height << ": " << reference.Ticks()
                  << " ticks, " << reference.AttachedCount() << " attached, diameter "
                  << models[0]->Diameter() << ", thickness " << models[0]->Thickness() << "\n";
    }
    EXPECT_GE(ended, 6);
}

TEST(Gravner3d, SeedStartAndReservoir) {
    const TGravner3dParameters p = Set("plate", 5, 3);
    TGravner3dModel model(p, 2);
    const TGravner3dDomain& domain = model.Domain();
    const auto seed = static_cast<std::size_t>(domain.IndexOf({0, 0, 0}));
    for (int tick = 0; tick <= 30; tick += 30) {
        const TFields f = FieldsOf(model);
        for (std::size_t i = 0; i < model.Cells(); ++i) {
            const auto x = static_cast<std::int32_t>(i % model.Cols());
            const auto y = static_cast<std::int32_t>(i / model.Cols() % model.Rows());
            const auto layer = static_cast<std::int32_t>(i / model.Cols() / model.Rows());
            const bool inside = domain.InDomain(domain.CellAt(x, y, layer));
            if (tick == 0 || !inside) {
                const bool isSeed = i == seed;
                ASSERT_EQ(f.A[i], isSeed ? 1 : 0) << i;
                ASSERT_EQ(f.B[i], 0) << i;
                ASSERT_EQ(f.C[i], isSeed ? 1 : 0) << i;
                ASSERT_EQ(f.D[i], isSeed ? 0 : p.Rho) << i;
            }
        }
        for (int k = 0; k < 30; ++k)
            model.Tick();
    }
    EXPECT_EQ(TGravner3dModel(p, 1).AttachedCount(), 1);
    EXPECT_EQ(TGravner3dModel(p, 1).Diameter(), 1);
    EXPECT_EQ(TGravner3dModel(p, 1).Thickness(), 1);
}

// Every boundary cell attaching, the crystal is the ball of hex steps and layers: 9 cells after
// one tick. At radius 6 and height 20 the end (3 d2 >= 36) comes with the fourth ring.
TEST(Gravner3d, EndRule) {
    TGravner3dModel model(Set("all", 6, 20), 1);
    EXPECT_EQ(model.Tick(), 9);
    EXPECT_EQ(model.Diameter(), 3);
    EXPECT_EQ(model.Thickness(), 3);
    for (int tick = 2; tick <= 4; ++tick) {
        EXPECT_FALSE(model.ReachedEnd()) << tick;
        model.Tick();
    }
    EXPECT_TRUE(model.ReachedEnd());
    // Through the layers: 3 |z| >= 2 H = 6 at the second tick.
    TGravner3dModel flat(Set("all", 20, 3), 1);
    flat.Tick();
    EXPECT_FALSE(flat.ReachedEnd());
    flat.Tick();
    EXPECT_TRUE(flat.ReachedEnd());
    // A domain of one column never ends.
    TGravner3dModel one(Set("all", 1, 2), 1);
    for (int tick = 0; tick < 5; ++tick)
        EXPECT_EQ(one.Tick(), 3);
    EXPECT_FALSE(one.ReachedEnd());
}

// The reference's state loads into a kernel (how a run of the reference gets its pictures), and
// the kernel goes on from it as the reference does.
TEST(Gravner3d, ReferenceStateLoads) {
    const TGravner3dParameters p = Set("plate", 9, 4, 0.1);
    TGravner3dReference reference(p);
    for (int tick = 0; tick < 25; ++tick)
        reference.Tick();
    TGravner3dModel model(p, 2);
    model.Load(reference.A(), reference.B(), reference.C(), reference.D(), reference.Ticks());
    EXPECT_EQ(model.AttachedCount(), reference.AttachedCount());
    for (int tick = 0; tick < 25; ++tick) {
        reference.Tick();
        model.Tick();
        ASSERT_TRUE(SameState(FieldsOf(model), reference)) << tick;
    }
}

TEST(Gravner3d, LoadRoundTrip) {
    const TGravner3dParameters p = Set("default", 8, 5, 0.1);
    TGravner3dModel model(p, 2);
    for (int tick = 0; tick < 60; ++tick)
        model.Tick();
    TFields f = FieldsOf(model);
    TGravner3dModel loaded(p, 3);
    loaded.Load(f.A, f.B, f.C, f.D, model.Ticks());
    EXPECT_EQ(loaded.AttachedCount(), model.AttachedCount());
    EXPECT_EQ(loaded.Diameter(), model.Diameter());
    for (int tick = 0; tick < 60; ++tick)
        ASSERT_EQ(loaded.Tick(), model.Tick());
    const TFields after = FieldsOf(model);
    const TFields afterLoaded = FieldsOf(loaded);
    EXPECT_TRUE(SameBytes<double>(after.D, afterLoaded.D));
    EXPECT_TRUE(SameBytes<double>(after.C, afterLoaded.C));

    const auto refused = [&](TFields g, const std::string& message) {
        try {
            loaded.Load(g.A, g.B, g.C, g.D, 1);
            ADD_FAILURE() << "accepted: " << message;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    };
    const TGravner3dDomain& domain = model.Domain();
    const auto at = [&](const TCell3d& c) { return static_cast<std::size_t>(domain.IndexOf(c)); };
    TFields g = f;
    g.D[at({2, 1, 1})] += 0.25;
    refused(g, "field d lacks the 24-fold symmetry");
    g = f;
    g.A[at({0, 0, -2})] = 1 - g.A[at({0, 0, -2})];
    refused(g, "field a lacks the 24-fold symmetry");
    g = f;
    g.B[0] = -1;
    refused(g, "field b holds -1");
    g = f;
    g.A[0] = 2;
    refused(g, "field a holds 2");
    g = f;
    g.D[0] = 0;
    refused(g, "not the reservoir");
    g = f;
    g.C.pop_back();
    refused(g, "field c has");
}

// MemoryNeed is what the model holds, to the byte, before and after a run and on other threads.
TEST(Gravner3d, MemoryNeedIsWhatTheModelHolds) {
    for (const auto& [radius, height, threads] :
         {std::tuple{1, 1, 1}, {3, 2, 4}, {17, 9, 3}, {60, 30, 2}}) {
        TGravner3dModel model(Set("all", radius, height), threads);
        EXPECT_EQ(model.HeldBytes(), TGravner3dModel::MemoryNeed(radius, height, threads));
        for (int tick = 0; tick < 40 && !model.ReachedEnd(); ++tick)
            model.Tick();
        EXPECT_EQ(model.HeldBytes(), TGravner3dModel::MemoryNeed(radius, height, threads));
        model.SetThreads(5);
        EXPECT_EQ(model.HeldBytes(), TGravner3dModel::MemoryNeed(radius, height, 5));
    }
}

TEST(Gravner3d, MemoryNeedHoldsAWedge) {
    for (const auto& [radius, height] : {std::pair{6, 3}, {120, 60}, {400, 200}}) {
        const auto need = TGravner3dModel::MemoryNeed(radius, height, 4);
        ASSERT_TRUE(need);
        const std::uint64_t whole = Gravner3dWholeCells(radius, height);
        // The whole domain at its four doubles and a flag a cell (what the reference holds, less
        // its copies) against the wedge.
        if (radius >= 120) {
            EXPECT_LT(*need, whole * 33 / 12) << radius;
        }
        EXPECT_GT(*need, whole * 33 / 60) << radius;
        std::cout << "radius " << radius << ", height " << height << ": " << *need << " bytes, "
                  << static_cast<double>(*need) / static_cast<double>(whole)
                  << " a cell of the whole domain's arrays\n";
    }
    EXPECT_TRUE(TGravner3dModel::MemoryNeed(120, 60, 1) < TGravner3dModel::MemoryNeed(120, 60, 8));
    EXPECT_FALSE(TGravner3dModel::MemoryNeed(0, 3, 1));
    EXPECT_FALSE(TGravner3dModel::MemoryNeed(5, 0, 1));
    EXPECT_FALSE(TGravner3dModel::MemoryNeed(5, 3, 0));
    EXPECT_FALSE(TGravner3dModel::MemoryNeed(20000, 20000, 1));
}

TEST(Gravner3d, RefusedParameters) {
    const auto refused = [](TGravner3dParameters p, const std::string& message) {
        try {
            TGravner3dModel model(p, 1);
            ADD_FAILURE() << "accepted: " << message;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), message);
        }
        EXPECT_THROW(TGravner3dReference{p}, std::invalid_argument);
    };
    TGravner3dParameters p;
    p.Radius = 0;
    refused(p, "radius must be from 1 to 20000, not 0");
    p = {};
    p.Height = 0;
    refused(p, "height must be from 1 to 20000, not 0");
    p = {};
    p.Rho = -0.5;
    refused(p, "rho must be a number from 0 to 100, not -0.5");
    p = {};
    p.Beta21 = 0;
    refused(p, "beta21 must be a finite number above 0, not 0");
    p = {};
    p.Beta01 = std::numeric_limits<double>::infinity();
    refused(p, "beta01 must be a finite number above 0, not inf");
    p = {};
    p.Kappa = 1.5;
    refused(p, "kappa must be a number from 0 to 1, not 1.5");
    p = {};
    p.Sigma = std::numeric_limits<double>::quiet_NaN();
    refused(p, "sigma must be a number from 0 to 1, not nan");
    p = {};
    p.Radius = 2000;
    p.Height = 2000;
    refused(p, "radius 2000 and height 2000 make 55605399174 cells, more than 2147483647");
    EXPECT_THROW(TGravner3dModel(TGravner3dParameters{}, 0), std::invalid_argument);
}

TEST(Gravner3d, ViewsAreTheSameOnAnyThreads) {
    std::vector<std::vector<std::uint8_t>> pictures;
    for (const int threads : {1, 4}) {
        TGravner3dModel model(Set("default", 10, 6), threads);
        while (!model.ReachedEnd() && model.Ticks() < 3000)
            model.Tick();
        const std::ptrdiff_t stride = model.ViewsWidth() + 5;
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * model.ViewsHeight(),
                                         0xAB);
        model.PaintViews(pixels.data(), stride);
        int most = 0;
        for (std::int32_t y = 0; y < model.ViewsHeight(); ++y) {
            EXPECT_EQ(pixels[static_cast<std::size_t>(y * stride + model.ViewsWidth())], 0xAB);
            for (std::int32_t x = 0; x < model.ViewsWidth(); ++x)
                most = std::max<int>(most, pixels[static_cast<std::size_t>(y * stride + x)]);
        }
        EXPECT_EQ(most, 255);
        pictures.push_back(std::move(pixels));
    }
    EXPECT_EQ(pictures[0], pictures[1]);
}

// Each preset grows to its end at its size with its habit by the sweep's measures
// (bench/gravner3d_sweep.py): plates D >= 4 T (filled for the plate, ribbed for the sectored
// plate), dendrites the same with fill below 0.5, columns
// T >= 1.5 D, needles T >= 5 D, hollow columns fewer attached cells along the axis than their
// thickness; the capped column by its schedule, plates wider than the column at both ends.
TEST(Gravner3d, PresetsGrowTheirHabits) {
    for (const TGravner3dPresetText& text : Gravner3dPresetTexts) {
        const std::string name(text.Name);
        const TGravner3dParameters p = Gravner3dPresetOf(text);
        ASSERT_NO_THROW(CheckGravner3dParameters(p)) << name;
        if (name == "capped-column-cap")
            continue;
        TGravner3dModel model(p, 2);
        while (!model.ReachedEnd() && model.Ticks() < 20000) {
            if (name == "capped-column" && model.Ticks() == 1200) {
                TGravner3dParameters cap = *FindGravner3dPreset("capped-column-cap");
                model.SetParameters(cap);
            }
            model.Tick();
        }
        ASSERT_TRUE(model.ReachedEnd()) << name;
        const TFields f = FieldsOf(model);
        int axis = 0;
        for (std::int32_t z = 1 - model.Height(); z < model.Height(); ++z)
            axis += f.A[static_cast<std::size_t>(model.Domain().IndexOf({0, 0, z}))];
        const double d = model.Diameter();
        const double t = model.Thickness();
        const std::int64_t k = (model.Diameter() - 1) / 2;
        const double fill = model.AttachedCount() / (t * static_cast<double>(3 * k * (k + 1) + 1));
        std::cout << name << ": " << model.Ticks() << " ticks, D " << d << ", T " << t << ", fill "
                  << fill << ", axis " << axis << "\n";
        if (name == "plate")
            EXPECT_TRUE(d >= 4 * t && fill > 0.85) << name;
        else if (name == "sectored-plate")
            EXPECT_TRUE(d >= 4 * t && fill > 0.3 && fill < 0.85) << name;
        else if (name.find("dendrite") != std::string::npos)
            EXPECT_TRUE(d >= 4 * t && fill < 0.5) << name;
        else if (name == "column")
            EXPECT_TRUE(t >= 1.5 * d && fill > 0.6 && axis >= 0.9 * t) << name;
        else if (name == "hollow-column")
            EXPECT_TRUE(t >= 1.5 * d && axis < 0.8 * t) << name;
        else if (name == "needle")
            EXPECT_TRUE(t >= 5 * d) << name;
        else if (name == "capped-column")
            EXPECT_TRUE(d >= 4 * 9 && t >= 25) << name;
        else
            ADD_FAILURE() << "no habit test for " << name;
    }
}

} // namespace
