#include "DiscCrystal.h"
#include "GravnerModel.h"
#include "GravnerPresets.h"
#include "GravnerReference.h"
#include "ParameterRange.h"

#include <algorithm>
#include <limits>

const TModelDescription& GravnerDescription();

namespace {

template <class Real> TGravnerParameters<Real> GravnerParametersOf(const TCrystalSetup& setup) {
    TGravnerParameters<Real> p;
    p.Rho = ValueIn<Real>(setup.Value("rho"));
    p.Beta = ValueIn<Real>(setup.Value("beta"));
    p.Alpha = ValueIn<Real>(setup.Value("alpha"));
    p.Theta = ValueIn<Real>(setup.Value("theta"));
    p.Kappa = ValueIn<Real>(setup.Value("kappa"));
    p.Mu = ValueIn<Real>(setup.Value("mu"));
    p.Gamma = ValueIn<Real>(setup.Value("gamma"));
    p.Sigma = ValueIn<Real>(setup.Value("sigma"));
    p.Radius = WholeIn(setup.Value("radius"));
    p.Seed = static_cast<std::uint64_t>(static_cast<std::uint32_t>(WholeIn(setup.Value("seed"))));
    return p;
}

// Gravner and Griffeath's model: its parameters set at the start, the run ended once the crystal
// is two thirds of the way to the reservoir.
template <class Real> class TGravnerCrystal : public TDiscCrystal<TGravnerModel<Real>, Real> {
public:
    explicit TGravnerCrystal(const TCrystalSetup& setup)
        : TDiscCrystal<TGravnerModel<Real>, Real>(GravnerParametersOf<Real>(setup), setup.Threads),
          parameters_(GravnerParametersOf<Real>(setup)) {}

    std::int32_t Count() const override { return this->model_.AttachedCount(); }
    bool Ended() const override { return this->model_.ReachedEnd(); }
    const TModelDescription* Model() const override { return &GravnerDescription(); }
    // The diffusive vapour d of each cell.
    std::string FieldRow(std::int32_t y) const override {
        return FieldRowOf<Real>(this->model_.D(), this->model_.Cols(), y);
    }
    const void* ValueData() const override { return this->model_.D().data(); }
    const void* BoundaryData() const override { return this->model_.B().data(); }
    const void* CrystalMassData() const override { return this->model_.C().data(); }
    void WriteCrystalCells(std::uint8_t* cells) const override {
        std::ranges::transform(this->model_.A(), cells,
                               [](std::uint8_t a) -> std::uint8_t { return a != 0 ? 1 : 0; });
    }

protected:
    void ChangeParameters(const TCrystalSetup& setup) override {
        const TGravnerParameters<Real> p = GravnerParametersOf<Real>(setup);
        this->model_.SetParameters(p);
        parameters_ = p;
    }
    // The failed tick left the state as it was: the reference's tick from it fails at the cell.
    std::optional<TCellPlace> FailedCell(const EMathError& error) const override {
        TGravnerReference<Real> reference(parameters_);
        reference.Load(this->model_.A(), this->model_.B(), this->model_.C(), this->model_.D(),
                       this->model_.Ticks());
        return this->ReplayedFailure(reference, error);
    }
    void LoadState(const TCrystalState& state) override {
        const std::size_t cells = this->model_.A().size();
        this->model_.Load(std::span(state.Crystal, cells),
                          std::span(static_cast<const Real*>(state.Boundary), cells),
                          std::span(static_cast<const Real*>(state.CrystalMass), cells),
                          std::span(static_cast<const Real*>(state.Values), cells), state.Tick);
    }
    void PaintLevels(const TPictureGeometry& geometry, std::uint8_t* pixels,
                     std::ptrdiff_t bytesPerLine) const override {
        this->model_.PaintPicture(pixels, bytesPerLine, TColourMap::Grey, geometry);
    }
    void NoteFrozen(std::span<std::int32_t> ticks, std::int32_t tick) const override {
        const std::span<const std::uint8_t> attached = this->model_.A();
        for (std::size_t i = 0; i < ticks.size(); ++i)
            if (ticks[i] == TCrystal::NotFrozen && attached[i] != 0)
                ticks[i] = tick;
    }

private:
    TGravnerParameters<Real> parameters_;
};

// The same crystal grown by the plain loops of the definition; the fast model is handed each
// tick's fields to show and write them as it shows its own.
template <class Real> class TGravnerReferenceCrystal final : public TGravnerCrystal<Real> {
public:
    explicit TGravnerReferenceCrystal(const TCrystalSetup& setup)
        : TGravnerCrystal<Real>(setup), reference_(GravnerParametersOf<Real>(setup)) {}

    std::int32_t Grow() override {
        const std::int32_t attached = reference_.Tick();
        this->model_.Load(reference_.A(), reference_.B(), reference_.C(), reference_.D(),
                          reference_.Ticks());
        return attached;
    }
    std::int32_t Count() const override { return reference_.AttachedCount(); }
    bool Ended() const override { return reference_.ReachedEnd(); }

private:
    void ChangeParameters(const TCrystalSetup& setup) override {
        const TGravnerParameters<Real> p = GravnerParametersOf<Real>(setup);
        reference_.SetParameters(p);
        this->model_.SetParameters(p);
    }
    void LoadState(const TCrystalState& state) override {
        TGravnerCrystal<Real>::LoadState(state);
        reference_.Load(this->model_.A(), this->model_.B(), this->model_.C(), this->model_.D(),
                        this->model_.Ticks());
    }
    std::optional<TCellPlace> FailedCell(const EMathError& /*error*/) const override {
        return this->PlaceOf(reference_.LastCell());
    }

    TGravnerReference<Real> reference_;
};

void CheckGravner(const TCrystalSetup& setup) {
    CheckReadable(setup);
    WithPrecision(setup.Precision, [&](auto zero) {
        CheckGravnerParameters(GravnerParametersOf<decltype(zero)>(setup));
    });
    // Diffusion sums seven vapours up to rho: at most an eighth of the largest number keeps the sum
    // finite. The thresholds are only compared with, so any finite one is taken.
    CheckWithin(setup, "rho", -std::numeric_limits<long double>::infinity(),
                LargestShare(setup.Precision, 8), "the first tick's sum of seven must stay finite");
}

// The published figures' sets, each naming the eight parameters of the rule.
std::vector<TModelPreset> GravnerFigures() {
    static constexpr const char* names[] = {"rho",   "beta", "alpha", "theta",
                                            "kappa", "mu",   "gamma", "sigma"};
    std::vector<TModelPreset> presets;
    for (const TGravnerPresetText& figure : GravnerPresetTexts) {
        TModelPreset preset{std::string(figure.Name),
                            std::string(figure.Title),
                            std::string(figure.Sentence),
                            "Gravner and Griffeath (2008), Physica D 237, " +
                                std::string(figure.Figure),
                            {}};
        for (std::size_t k = 0; k < figure.Values.size(); ++k)
            preset.Values.emplace_back(names[k], std::string(figure.Values[k]));
        presets.push_back(std::move(preset));
    }
    return presets;
}

} // namespace

const TModelDescription& GravnerDescription() {
    static const TModelDescription description = [] {
        TModelDescription d;
        d.Name = "gravner-griffeath";
        d.Aliases = {"gg"};
        d.Title = "Gravner-Griffeath";
        d.Summary = "Gravner and Griffeath's mesoscopic lattice map (2008): boundary, crystal and "
                    "diffusive mass on hexagonal cells of a disc.";
        d.HowItWorks =
            "Six-neighbour cells in a disc of the given radius, those further out a reservoir of "
            "vapour rho; each cell has a flag a (attached) and masses b (boundary), c (crystal) "
            "and d (vapour); at the start the centre is attached with c = 1, every other cell has "
            "d = rho. A tick: d diffuses off the crystal (the cell and its six neighbours / 7, an "
            "attached neighbour counting as the cell); boundary cells freeze (b += (1 - kappa) d, "
            "c += kappa d, d = 0); they attach with one or two attached neighbours when b >= "
            "beta, three when b >= 1 or the vapour around is below theta and b >= alpha, four or "
            "more always; the boundary melts (d += mu b + gamma c, b *= 1 - mu, c *= 1 - gamma); "
            "with sigma > 0 each free vapour is multiplied by 1 +/- sigma as (seed, tick, cell) "
            "draw it. The run ends after the tick that attaches a cell two thirds of the way to "
            "the reservoir.";
        // The defaults are the parameter set of Gravner and Griffeath's figure 2, top right.
        d.Parameters = {
            {"rho", "vapour density of the reservoir and at the start", "0.8", false, false, 0.05,
             1},
            {"beta", "attachment threshold at tips (one or two attached neighbours)", "2.9", false,
             false, 1, 4},
            {"alpha", "knife-edge attachment threshold (three attached neighbours)", "0.006", false,
             false, 1e-5, 1},
            {"theta", "vapour below which a knife edge may attach", "0.004", false, false, 1e-4,
             0.1},
            {"kappa", "share of boundary vapour that freezes to crystal", "0.05", false, false,
             1e-5, 1},
            {"mu", "melting rate of boundary mass", "0.015", false, false, 1e-5, 1},
            {"gamma", "melting rate of crystal mass", "0.0001", false, false, 1e-6, 1},
            {"sigma", "noise: vapour multiplied by 1 +/- sigma", "0", false, false, 0, 0.1},
            {"radius", "radius of the disc, in cells", "200", true, false, 10, 1000, true,
             GravnerLeastRadius, GravnerMaxRadius},
            {"seed", "seed of the noise", "1", true, false, 1, 1000},
        };
        d.Presets = GravnerFigures();
        // rho and beta: the vapour and the tip threshold, which Gravner and Griffeath vary most.
        d.SweepAxes = {0, 1};
        d.Sizing = TModelSizing::Radius;
        d.DefaultPrecision = TPrecision::Double;
        d.DefaultSteps = 100000;
        d.EndsByItself = true;
        d.EndReason = "the crystal reached two thirds of the way to the reservoir";
        d.PictureBands = {
            {0, 0, "outside the disc"},
            {16, 112, "vapour d off the crystal, 0 to rho: 16 + 96 min(d / rho, 1)"},
            {128, 255, "crystal mass c of attached cells, 0 to 2: 128 + 127 min(c, 2) / 2"},
        };
        d.Thumbnail = {40, 3000};
        d.Fields = {"attached", "boundary", "crystal", "vapour"};
        d.Views = {"vapour", "attached", "boundary", "crystal"};
        d.Make = MakeInPrecision<TGravnerCrystal>;
        d.MakeReference = MakeInPrecision<TGravnerReferenceCrystal>;
        d.Check = CheckGravner;
        d.MemoryNeed = DiscMemoryNeed<TGravnerCrystal, TGravnerModel>;
        d.LatticeSize = DiscLatticeSize;
        return d;
    }();
    return description;
}
