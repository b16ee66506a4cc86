#include "DiscCrystal.h"
#include "ParameterRange.h"
#include "ReiterModel.h"
#include "ReiterReference.h"

#include <algorithm>
#include <limits>

const TModelDescription& ReiterDescription();

namespace {

template <class Real> TReiterParameters<Real> ReiterParametersOf(const TCrystalSetup& setup) {
    TReiterParameters<Real> p;
    p.Alpha = ValueIn<Real>(setup.Value("alpha"));
    p.Beta = ValueIn<Real>(setup.Value("beta"));
    p.Gamma = ValueIn<Real>(setup.Value("gamma"));
    p.Radius = WholeIn(setup.Value("radius"));
    return p;
}

// Reiter's model: its parameters set at the start, the run ended once ice nears the rim.
template <class Real> class TReiterCrystal : public TDiscCrystal<TReiterModel<Real>, Real> {
public:
    explicit TReiterCrystal(const TCrystalSetup& setup)
        : TDiscCrystal<TReiterModel<Real>, Real>(ReiterParametersOf<Real>(setup), setup.Threads),
          parameters_(ReiterParametersOf<Real>(setup)) {}

    std::int32_t Count() const override { return this->model_.IceCount(); }
    bool Ended() const override { return this->model_.ReachedRim(); }
    const TModelDescription* Model() const override { return &ReiterDescription(); }
    std::string FieldRow(std::int32_t y) const override {
        return FieldRowOf<Real>(this->model_.Values(), this->model_.Cols(), y);
    }
    const void* ValueData() const override { return this->model_.Values().data(); }
    void WriteCrystalCells(std::uint8_t* cells) const override {
        std::ranges::transform(this->model_.Values(), cells,
                               [](Real s) -> std::uint8_t { return IsIce(s) ? 1 : 0; });
    }

protected:
    void ChangeParameters(const TCrystalSetup& setup) override {
        const TReiterParameters<Real> p = ReiterParametersOf<Real>(setup);
        this->model_.SetParameters(p);
        parameters_ = p;
    }
    // The failed tick left every value as it was: the reference's tick from them fails at the
    // cell.
    std::optional<TCellPlace> FailedCell(const EMathError& error) const override {
        TReiterReference<Real> reference(parameters_);
        reference.Load(this->model_.Values());
        return this->ReplayedFailure(reference, error);
    }
    void LoadState(const TCrystalState& state) override {
        this->model_.Load(
            std::span(static_cast<const Real*>(state.Values), this->model_.Values().size()));
    }
    void PaintLevels(const TPictureGeometry& geometry, std::uint8_t* pixels,
                     std::ptrdiff_t bytesPerLine) const override {
        this->model_.PaintPicture(pixels, bytesPerLine, geometry);
    }
    void NoteFrozen(std::span<std::int32_t> ticks, std::int32_t tick) const override {
        const std::span<const Real> values = this->model_.Values();
        for (std::size_t i = 0; i < ticks.size(); ++i)
            if (ticks[i] == TCrystal::NotFrozen && IsIce(values[i]))
                ticks[i] = tick;
    }

private:
    TReiterParameters<Real> parameters_;
};

// The same crystal grown by the plain loops of the definition; the fast model is handed each
// tick's values to show and write them as it shows its own.
template <class Real> class TReiterReferenceCrystal final : public TReiterCrystal<Real> {
public:
    explicit TReiterReferenceCrystal(const TCrystalSetup& setup)
        : TReiterCrystal<Real>(setup), reference_(ReiterParametersOf<Real>(setup)) {}

    std::int32_t Grow() override {
        const std::int32_t ice = reference_.Tick();
        this->model_.Load(reference_.Values());
        return ice;
    }
    std::int32_t Count() const override { return reference_.IceCount(); }
    bool Ended() const override { return reference_.ReachedRim(); }

private:
    void ChangeParameters(const TCrystalSetup& setup) override {
        const TReiterParameters<Real> p = ReiterParametersOf<Real>(setup);
        reference_.SetParameters(p);
        this->model_.SetParameters(p);
    }
    void LoadState(const TCrystalState& state) override {
        TReiterCrystal<Real>::LoadState(state);
        reference_.Load(this->model_.Values());
    }
    std::optional<TCellPlace> FailedCell(const EMathError& /*error*/) const override {
        return this->PlaceOf(reference_.LastCell());
    }

    TReiterReference<Real> reference_;
};

void CheckReiter(const TCrystalSetup& setup) {
    CheckReadable(setup);
    WithPrecision(setup.Precision, [&](auto zero) {
        CheckReiterParameters(ReiterParametersOf<decltype(zero)>(setup));
    });
    // The first tick sums six values up to the background and adds the supply to one: with the
    // background at most an eighth of the largest number and the supply a quarter, none overflows.
    const auto infinity = std::numeric_limits<long double>::infinity();
    const std::string why = "the first tick's sums must stay finite";
    CheckWithin(setup, "beta", -infinity, LargestShare(setup.Precision, 8), why);
    CheckWithin(setup, "gamma", -infinity, LargestShare(setup.Precision, 4), why);
}

// The (beta, gamma) settings of Reiter's figures, each at the default alpha and radius.
// Reiter's classic settings, each named by what our run of it grows (seen at radius 80).
TModelPreset Classic(const char* name, const char* title, const char* grows, const char* beta,
                     const char* gamma) {
    return {name,
            title,
            std::string(grows) + "; background vapour " + beta + ", supply " + gamma + ".",
            "Reiter (2005)",
            {{"beta", beta}, {"gamma", gamma}}};
}

} // namespace

const TModelDescription& ReiterDescription() {
    static const TModelDescription description = [] {
        TModelDescription d;
        d.Name = "reiter";
        d.Title = "Reiter";
        d.Summary = "Reiter's local model (2005): diffusion among non-receptive hexagonal cells "
                    "of a disc, with a constant supply to receptive ones.";
        d.HowItWorks =
            "On six-neighbour cells in a disc of the given radius, every cell starts at beta, the "
            "centre at 1; a cell is ice from 1 - 2^-44 on. A tick: a cell is receptive when it is "
            "ice or has an ice neighbour; receptive cells keep their value v, the others diffuse "
            "theirs u: u' = u + (alpha / 2) * (sum of the six neighbours' u / 6 - u); s' = (v + "
            "gamma) + u' on receptive cells and u' elsewhere; cells outside the disc are set back "
            "to beta. The run ends after the tick that leaves ice at squared distance >= 0.75 "
            "(radius - 2)^2 (the rim).";
        d.Parameters = {
            {"alpha", "diffusion weight", "1", false, false, 0, 2},
            {"beta", "background vapour", "0.4", false, false, 0, 1, true},
            {"gamma", "vapour supply per step to receptive cells", "0.001", false, false, 1e-6, 1},
            {"radius", "radius of the disc, in cells", "100", true, false, 10, 1000, true,
             ReiterLeastRadius, ReiterMaxRadius},
        };
        d.Presets = {
            Classic("b0.4-g0.001", "Stellar dendrite", "Six long arms with short side branches",
                    "0.4", "0.001"),
            Classic("b0.4-g0.002", "Broad stellar dendrite",
                    "Six arms, broader and more densely branched", "0.4", "0.002"),
            Classic("b0.8-g0.002", "Six-pointed star", "Six smooth, pointed arms with no branches",
                    "0.8", "0.002"),
            Classic("b0.35-g0", "Fernlike dendrite", "Six narrow arms, fringed like fern fronds",
                    "0.35", "0"),
            Classic("b0.95-g0", "Lacy plate",
                    "A hexagonal plate of lace-like rings, branching at its corners", "0.95", "0"),
            Classic("b0-g1", "Solid hexagon", "A solid hexagonal plate", "0", "1"),
        };
        d.SweepAxes = {1, 2};
        d.Sizing = TModelSizing::Radius;
        d.DefaultPrecision = TPrecision::Double;
        d.DefaultSteps = 10000;
        d.EndsByItself = true;
        d.EndReason = "the ice reached the rim of its disc";
        d.PictureBands = {
            {0, 0, "outside the disc"},
            {32, 160, "vapour s from 0 to 1 (water per cell): 32 + 128 min(s, 1)"},
            {200, 255, "ice, s from 1 to 2: 200 + 55 min(s - 1, 1)"},
        };
        d.Thumbnail = {40, 3000};
        d.StepTable = true;
        d.Fields = {"values"};
        d.Views = {"values", "ice", "", ""};
        d.Make = MakeInPrecision<TReiterCrystal>;
        d.MakeReference = MakeInPrecision<TReiterReferenceCrystal>;
        d.Check = CheckReiter;
        d.MemoryNeed = DiscMemoryNeed<TReiterCrystal, TReiterModel>;
        d.LatticeSize = DiscLatticeSize;
        return d;
    }();
    return description;
}
