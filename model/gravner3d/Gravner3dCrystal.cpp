#include "CrystalParts.h"
#include "DiscCrystal.h"
#include "Gravner3dModel.h"
#include "Gravner3dPresets.h"
#include "Gravner3dReference.h"
#include "ParameterRange.h"

#include <algorithm>
#include <stdexcept>

const TModelDescription& Gravner3dDescription();

namespace {

TGravner3dParameters Gravner3dParametersOf(const TCrystalSetup& setup) {
    if (setup.Precision != TPrecision::Double)
        throw std::invalid_argument("the model gravner-griffeath-3d computes in double only");
    TGravner3dParameters p;
    double* const reals[] = {&p.Rho,    &p.Beta10, &p.Beta20, &p.Beta30, &p.Beta01, &p.Beta11,
                             &p.Beta21, &p.Beta31, &p.Kappa,  &p.Mu,     &p.Gamma,  &p.Sigma};
    for (std::size_t i = 0; i < std::size(reals); ++i)
        *reals[i] = ValueIn<double>(setup.Values.at(i));
    p.Radius = WholeIn(setup.Value("radius"));
    p.Height = WholeIn(setup.Value("height"));
    p.Seed = static_cast<std::uint64_t>(static_cast<std::uint32_t>(WholeIn(setup.Value("seed"))));
    return p;
}

// The three-dimensional model: the wedge the kernel holds, unfolded into the whole domain only
// where a front end asks for a field.
class TGravner3dCrystal : public TCrystal {
public:
    explicit TGravner3dCrystal(const TCrystalSetup& setup)
        : model_(Gravner3dParametersOf(setup), setup.Threads) {}

    std::int32_t Grow() override {
        unfolded_ = false;
        return model_.Tick();
    }
    std::int32_t Count() const override { return model_.AttachedCount(); }
    bool Ended() const override { return model_.ReachedEnd(); }
    const TModelDescription* Model() const override { return &Gravner3dDescription(); }
    std::int32_t Cols() const override { return model_.Cols(); }
    std::int32_t Rows() const override { return model_.Rows(); }
    std::int32_t Layers() const override { return model_.Layers(); }
    TLatticeKind Lattice() const override { return TLatticeKind::Hex; }
    void SetThreads(int threads) override { model_.SetThreads(threads); }
    void SetSupply(const TParameterValue& /*supply*/) override {}
    TPrecision Precision() const override { return TPrecision::Double; }
    std::string FieldRow(std::int32_t y) const override {
        Unfold();
        return FieldRowOf<double>(d_, Cols(), y);
    }
    const void* ValueData() const override { return Unfold().d_.data(); }
    const void* BoundaryData() const override { return Unfold().b_.data(); }
    const void* CrystalMassData() const override { return Unfold().c_.data(); }
    bool ArraysStay() const override { return false; }
    const std::uint8_t* CrystalCellData() const override { return nullptr; }
    void WriteCrystalCells(std::uint8_t* cells) const override {
        // Kept whole from call to call, so that a frame unfolds only the columns that grew.
        flags_.resize(model_.Cells());
        model_.UpdateFlags(flags_.data(), flagsSeen_);
        std::copy(flags_.begin(), flags_.end(), cells);
    }
    // Straight from the wedge, without unfolding the whole domain.
    void WriteRows(TCrystalField field, std::int64_t first, std::int64_t count,
                   void* out) const override {
        auto* reals = static_cast<double*>(out);
        if (field == TCrystalField::Greys)
            throw std::invalid_argument("the model gravner-griffeath-3d has no greys");
        model_.WriteRows(first, count, nullptr, field == TCrystalField::Boundary ? reals : nullptr,
                         field == TCrystalField::CrystalMass ? reals : nullptr,
                         field == TCrystalField::Values ? reals : nullptr);
    }
    bool WriteCellRows(std::int64_t first, std::int64_t count, std::uint8_t* cells) const override {
        model_.WriteRows(first, count, cells, nullptr, nullptr, nullptr);
        return true;
    }
    bool WriteCut(bool horizontal, std::int32_t at, double* boundary,
                  double* vapour) const override {
        model_.WriteCut(horizontal, at, boundary, vapour);
        return true;
    }
    std::int32_t PictureWidth() const override { return model_.ViewsWidth(); }
    std::int32_t PictureHeight() const override { return model_.ViewsHeight(); }
    void PaintPicture(std::uint8_t* pixels, std::ptrdiff_t bytesPerLine) const override {
        model_.PaintViews(pixels, bytesPerLine);
    }

protected:
    void ChangeParameters(const TCrystalSetup& setup) override {
        model_.SetParameters(Gravner3dParametersOf(setup));
        unfolded_ = false; // the reservoir's vapour may have changed
    }
    // The whole domain's masses, written from the wedge at most once a tick.
    const TGravner3dCrystal& Unfold() const {
        if (!unfolded_) {
            b_.resize(model_.Cells());
            c_.resize(model_.Cells());
            d_.resize(model_.Cells());
            model_.WriteFields(nullptr, b_.data(), c_.data(), d_.data());
            unfolded_ = true;
        }
        return *this;
    }
    void LoadState(const TCrystalState& state) override {
        const std::size_t cells = model_.Cells();
        unfolded_ = false;
        model_.Load(std::span(state.Crystal, cells),
                    std::span(static_cast<const double*>(state.Boundary), cells),
                    std::span(static_cast<const double*>(state.CrystalMass), cells),
                    std::span(static_cast<const double*>(state.Values), cells), state.Tick);
    }
    // Its only picture is the two views (PaintPicture); it has no growth rings.
    void PaintLevels(const TPictureGeometry& /*geometry*/, std::uint8_t* pixels,
                     std::ptrdiff_t bytesPerLine) const override {
        model_.PaintViews(pixels, bytesPerLine);
    }
    void NoteFrozen(std::span<std::int32_t> /*ticks*/, std::int32_t /*tick*/) const override {}

    TGravner3dModel model_;
    mutable bool unfolded_ = false;
    mutable std::vector<double> b_;
    mutable std::vector<double> c_;
    mutable std::vector<double> d_;
    mutable std::vector<std::uint8_t> flags_;
    mutable TGravner3dModel::TFlagsSeen flagsSeen_;
};

// The same crystal grown by the plain loops of the definition over the whole domain; the kernel is
// handed each tick's fields to show and write them as it shows its own.
class TGravner3dReferenceCrystal final : public TGravner3dCrystal {
public:
    explicit TGravner3dReferenceCrystal(const TCrystalSetup& setup)
        : TGravner3dCrystal(setup), reference_(Gravner3dParametersOf(setup)) {}

    std::int32_t Grow() override {
        const std::int32_t attached = reference_.Tick();
        unfolded_ = false;
        model_.Load(reference_.A(), reference_.B(), reference_.C(), reference_.D(),
                    reference_.Ticks());
        return attached;
    }
    std::int32_t Count() const override { return reference_.AttachedCount(); }
    bool Ended() const override { return reference_.ReachedEnd(); }

private:
    void ChangeParameters(const TCrystalSetup& setup) override {
        const TGravner3dParameters p = Gravner3dParametersOf(setup);
        reference_.SetParameters(p);
        TGravner3dCrystal::ChangeParameters(setup);
    }
    void LoadState(const TCrystalState& state) override {
        TGravner3dCrystal::LoadState(state);
        const std::size_t cells = model_.Cells();
        std::vector<std::uint8_t> a(cells);
        std::vector<double> b(cells);
        std::vector<double> c(cells);
        std::vector<double> d(cells);
        model_.WriteFields(a.data(), b.data(), c.data(), d.data());
        reference_.Load(a, b, c, d, model_.Ticks());
    }

    TGravner3dReference reference_;
};

std::unique_ptr<TCrystal> MakeGravner3d(const TCrystalSetup& setup) {
    return std::make_unique<TGravner3dCrystal>(setup);
}

std::unique_ptr<TCrystal> MakeGravner3dReference(const TCrystalSetup& setup) {
    return std::make_unique<TGravner3dReferenceCrystal>(setup);
}

void CheckGravner3d(const TCrystalSetup& setup) {
    if (setup.Rings)
        throw std::invalid_argument("the model gravner-griffeath-3d has no growth rings");
    CheckReadable(setup);
    CheckGravner3dParameters(Gravner3dParametersOf(setup));
}

// The model and the whole-domain flags it keeps for the front ends that read the crystal's cells
// (a mesh, a state, a render, the studio's 3D view): counted always, as a run cannot tell here
// whether one will.
std::optional<std::uint64_t> Gravner3dMemoryNeed(const TCrystalSetup& setup) {
    const std::int32_t radius = WholeIn(setup.Value("radius"));
    const std::int32_t height = WholeIn(setup.Value("height"));
    const auto model = TGravner3dModel::MemoryNeed(radius, height, setup.Threads);
    const auto flags = TGravner3dModel::UpdatedFlagsBytes(radius, height);
    if (!model || !flags)
        return std::nullopt;
    return *model + *flags + sizeof(TGravner3dCrystal);
}

std::int32_t Gravner3dLayers(const TCrystalSetup& setup) {
    return 2 * WholeIn(setup.Value("height")) - 1;
}

std::pair<std::int64_t, std::int64_t> Gravner3dPictureSides(const TCrystalSetup& setup) {
    const auto [cols, rows] = DiscLatticeSize(setup);
    return TGravner3dModel::ViewsSides(cols, rows, Gravner3dLayers(setup));
}

std::vector<TModelPreset> Gravner3dPresets() {
    static constexpr const char* names[] = {"rho",    "beta10", "beta20", "beta30",
                                            "beta01", "beta11", "beta21", "beta31",
                                            "kappa",  "mu",     "gamma",  "sigma"};
    std::vector<TModelPreset> presets;
    for (const TGravner3dPresetText& text : Gravner3dPresetTexts) {
        std::string title(text.Name);
        std::ranges::replace(title, '-', ' ');
        title[0] = static_cast<char>(title[0] - 'a' + 'A');
        TModelPreset preset{std::string(text.Name),
                            title,
                            std::string(text.Sentence),
                            std::string(text.Source),
                            {}};
        for (std::size_t k = 0; k < text.Values.size(); ++k)
            preset.Values.emplace_back(names[k], std::string(text.Values[k]));
        preset.Values.emplace_back("radius", std::to_string(text.Radius));
        preset.Values.emplace_back("height", std::to_string(text.Height));
        presets.push_back(std::move(preset));
    }
    return presets;
}

} // namespace

const TModelDescription& Gravner3dDescription() {
    static const TModelDescription description = [] {
        const TGravner3dParameters defaults;
        const auto text = [](double value) { return Gravner3dNumberText(value); };
        static const std::vector<std::string> texts = {text(defaults.Rho),
                                                       text(defaults.Beta10),
                                                       text(defaults.Beta20),
                                                       text(defaults.Beta30),
                                                       text(defaults.Beta01),
                                                       text(defaults.Beta11),
                                                       text(defaults.Beta21),
                                                       text(defaults.Beta31),
                                                       text(defaults.Kappa),
                                                       text(defaults.Mu),
                                                       text(defaults.Gamma),
                                                       text(defaults.Sigma),
                                                       std::to_string(defaults.Radius),
                                                       std::to_string(defaults.Height),
                                                       std::to_string(defaults.Seed)};
        TModelDescription d;
        d.Name = "gravner-griffeath-3d";
        d.Aliases = {"gg3d"};
        d.Title = "Gravner-Griffeath 3D";
        d.Summary = "A three-dimensional mesoscopic rule on hexagonal prisms in the style of "
                    "Gravner and Griffeath: plates, columns, needles and dendrites.";
        d.HowItWorks =
            "Hexagonal prisms (q, r, z) with six in-plane and two vertical neighbours, in the "
            "domain q^2 + q r + r^2 < 3 R^2 / 4 and |z| < H; the cells outside are a reservoir of "
            "vapour rho. Each cell has a flag a (attached) and masses b (boundary), c (crystal) "
            "and d (vapour); the seed is attached with c = 1, every other cell has d = rho. A "
            "tick: d diffuses off the crystal in the plane, over the three sorted sums of "
            "opposite neighbours (d + ((lo + mid) + hi)) / 7, then along z, (8 e + 3 (u + w)) / "
            "14, an attached neighbour counting as the cell; boundary cells freeze (b += (1 - "
            "kappa) d, c += kappa d, d = 0); a boundary cell with i attached in-plane and j "
            "vertical neighbours attaches when i >= 4, j = 2, or b >= beta(min(i, 3), min(j, "
            "1)); the boundary melts (d += mu b + gamma c); with sigma > 0 the vapour takes a "
            "noise of 1 +/- sigma that keeps the 24 symmetries. The run ends after the tick "
            "that attaches a cell a third of the way from the rim or from the top and bottom.";
        const auto real = [&](const char* name, const char* meaning, std::size_t i, double low,
                              double high) {
            return TModelParameter{name, meaning, texts[i].c_str(), false, false, low, high};
        };
        d.Parameters = {
            real("rho", "vapour density of the reservoir and at the start", 0, 0.05, 1),
            real("beta10", "attachment threshold, one in-plane attached neighbour", 1, 0.5, 10),
            real("beta20", "attachment threshold, two in-plane neighbours", 2, 0.5, 10),
            real("beta30", "attachment threshold, three in-plane neighbours", 3, 0.5, 10),
            real("beta01", "attachment threshold, one vertical neighbour", 4, 0.5, 10),
            real("beta11", "attachment threshold, one in-plane and one vertical", 5, 0.5, 10),
            real("beta21", "attachment threshold, two in-plane and one vertical", 6, 0.5, 10),
            real("beta31", "attachment threshold, three in-plane and one vertical", 7, 0.5, 10),
            real("kappa", "share of boundary vapour that freezes to crystal", 8, 1e-5, 1),
            real("mu", "melting rate of boundary mass", 9, 1e-5, 1),
            real("gamma", "melting rate of crystal mass", 10, 1e-6, 1),
            real("sigma", "noise: vapour multiplied by 1 +/- sigma", 11, 0, 0.1),
            {"radius", "radius of the domain in the plane, in cells", texts[12].c_str(), true,
             false, 10, 300, true, Gravner3dLeastRadius, Gravner3dMaxRadius},
            {"height", "half the domain's height, in layers", texts[13].c_str(), true, false, 5,
             200, true},
            {"seed", "seed of the noise", texts[14].c_str(), true, false, 1, 1000},
        };
        d.Presets = Gravner3dPresets();
        // The vertical threshold against the tip's: column against plate.
        d.SweepAxes = {4, 1};
        d.Sizing = TModelSizing::Radius;
        d.DefaultPrecision = TPrecision::Double;
        d.DefaultSteps = 100000;
        d.EndsByItself = true;
        d.EndReason = "the crystal reached a third of the way from the rim, or from the top or "
                      "the bottom";
        d.PictureBands = {
            {0, 0, "no attached cell along the view"},
            {1, 255, "attached cells along the view, top and side: 1 + 254 n / the most"},
        };
        d.Thumbnail = {30, 3000};
        d.CountName = "attached";
        d.Dimensions = 3;
        d.Rings = false;
        d.CellRows = true;
        d.Fields = {"attached", "boundary", "crystal", "vapour"};
        d.Views = {"vapour", "attached", "boundary", "crystal"};
        d.Make = MakeGravner3d;
        d.MakeReference = MakeGravner3dReference;
        d.Check = CheckGravner3d;
        d.MemoryNeed = Gravner3dMemoryNeed;
        d.LatticeSize = DiscLatticeSize;
        d.Layers = Gravner3dLayers;
        d.PictureSides = Gravner3dPictureSides;
        return d;
    }();
    return description;
}
