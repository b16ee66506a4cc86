#include "SolidFrame.h"
#include "Crystal.h"
#include "IceRender.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The studio's plate of a flat crystal is the one the runner's --render shows: the crystal's
// cells, each as thick as the render's body over it, on either lattice; a crystal of layers is
// no plate.
TEST(PlateFrame, IsTheRendersPlate) {
    struct TCase {
        const char* Model;
        TLatticeKind Lattice;
        std::int32_t Ticks;
    };
    for (const TCase& c :
         {TCase{"frostbloom", TLatticeKind::Square, 60}, TCase{"frostbloom", TLatticeKind::Hex, 60},
          TCase{"reiter", TLatticeKind::Hex, 120}, TCase{"gg", TLatticeKind::Hex, 200}}) {
        SCOPED_TRACE(std::string(c.Model) + (c.Lattice == TLatticeKind::Hex ? " hex" : " square"));
        TCrystalSetup setup;
        setup.Model = FindModel(c.Model);
        setup.Precision = setup.Model->DefaultPrecision;
        setup.Values = TCrystalSetup::DefaultValues(*setup.Model);
        setup.Lattice = c.Lattice;
        setup.Cols = setup.Rows = 42;
        if (const auto radius = setup.Model->ParameterIndex("radius"))
            setup.Values[*radius] = {"20", 0};
        const std::unique_ptr<TCrystal> crystal = MakeCrystal(setup);
        for (std::int32_t tick = 0; tick < c.Ticks; ++tick)
            crystal->Tick();
        const auto frame = PlateFrameOf(*crystal);
        const TIceBody body = TIceBody::Of(*crystal);
        ASSERT_TRUE(frame->Plate);
        ASSERT_EQ(frame->Layers, 1);
        ASSERT_EQ(frame->Lattice, c.Lattice);
        ASSERT_EQ(frame->Attached.size(), body.Spans.size());
        ASSERT_EQ(frame->HalfThickness.size(), body.Spans.size());
        EXPECT_EQ(frame->LayerHeight, TIceBody::PlateThickness);
        std::size_t cells = 0;
        for (std::size_t i = 0; i < body.Spans.size(); ++i) {
            ASSERT_EQ(frame->Attached[i] != 0, !body.Spans[i].empty()) << "cell " << i;
            if (body.Spans[i].empty()) {
                EXPECT_EQ(frame->HalfThickness[i], 0.0F);
                continue;
            }
            ++cells;
            EXPECT_EQ(frame->HalfThickness[i], body.Spans[i].front().Top) << "cell " << i;
        }
        EXPECT_EQ(cells, static_cast<std::size_t>(crystal->Count()));
        EXPECT_GT(cells, 10U);
    }
    TCrystalSetup layers;
    layers.Model = FindModel("gg3d");
    layers.Precision = layers.Model->DefaultPrecision;
    layers.Values = TCrystalSetup::DefaultValues(*layers.Model);
    layers.Value("radius") = {"8", 0};
    layers.Value("height") = {"4", 0};
    EXPECT_FALSE(SolidFrameOf(*MakeCrystal(layers), false)->Plate);
}

} // namespace
