#include "LatticeModel.h"

#include "FloatErrors.h"
#include "GravnerModel.h"
#include "GrowthModel.h"
#include "ReiterModel.h"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace {

template <class Real> constexpr TPrecision PrecisionOf() {
    return std::is_same_v<Real, double> ? TPrecision::Double : TPrecision::Extended;
}

// The frostbloom model: the background at the reset, a supply for each step.
template <class Real> class TFrostbloomLattice final : public TLatticeModel {
public:
    explicit TFrostbloomLattice(const TCrystalSetup& setup)
        : model_(setup.Cols, setup.Rows, setup.Lattice, setup.Threads),
          supply_(static_cast<Real>(setup.Values.at(1).Value)) {
        const auto background = static_cast<Real>(setup.Values.at(0).Value);
        model_.ResetGrid([background] { return background; });
    }

    TModelKind Model() const override { return TModelKind::Frostbloom; }
    TPrecision Precision() const override { return PrecisionOf<Real>(); }
    std::int32_t Cols() const override { return model_.GridCols(); }
    std::size_t GridCols() const { return static_cast<std::size_t>(model_.GridCols()); }
    std::int32_t Rows() const override { return model_.GridRows(); }
    TLatticeKind Kind() const override { return model_.Kind(); }
    void SetSupply(long double supply) override { supply_ = static_cast<Real>(supply); }
    const std::int32_t* GreyData() const override { return model_.Brightnesses().data(); }
    void Load(const TModelState& state) override {
        const std::size_t cells = model_.Vapours().size();
        const std::span vapour(static_cast<const Real*>(state.Values), cells);
        const std::span cellStates(state.Crystal, cells);
        std::vector<std::int32_t> greys(cells);
        if (state.Greys != nullptr)
            std::copy_n(state.Greys, cells, greys.begin());
        else
            for (std::size_t i = 0; i < cells; ++i)
                try {
                    greys[i] = state.Tick == 0 ? (cellStates[i] != 0 ? 255 : 0)
                                               : GrowthBrightness(cellStates[i], vapour[i]);
                } catch (const EMathError& error) {
                    throw std::invalid_argument(
                        "vapour: the cell at row " + std::to_string(i / GridCols()) + ", column " +
                        std::to_string(i % GridCols()) + " has no grey (" + error.what() + ")");
                }
        model_.Load(vapour, cellStates, greys);
    }
    std::int32_t Tick() override {
        const Real supply = supply_;
        return model_.Tick([supply] { return supply; });
    }
    std::int32_t Count() const override { return model_.CountDeveloped(); }
    bool Ended() const override { return false; }
    const void* ValueData() const override { return model_.Vapours().data(); }
    bool ArraysStay() const override { return true; }
    const std::uint8_t* CrystalCellData() const override { return model_.States().data(); }
    void WriteCrystalCells(std::uint8_t* cells) const override {
        std::ranges::copy(model_.States(), cells);
    }
    void PaintPicture(std::uint8_t* pixels, std::ptrdiff_t bytesPerLine) const override {
        model_.PaintPicture(pixels, bytesPerLine);
    }

private:
    TGrowthModelOf<Real> model_;
    Real supply_;
};

template <class Real> TReiterParameters<Real> ReiterParametersOf(const TCrystalSetup& setup) {
    TReiterParameters<Real> p;
    p.Alpha = static_cast<Real>(setup.Values.at(0).Value);
    p.Beta = static_cast<Real>(setup.Values.at(1).Value);
    p.Gamma = static_cast<Real>(setup.Values.at(2).Value);
    p.Radius = static_cast<std::int32_t>(setup.Values.at(3).Value);
    return p;
}

// Reiter's model: its parameters set at the start, ended once ice nears the rim.
template <class Real> class TReiterLattice final : public TLatticeModel {
public:
    explicit TReiterLattice(const TCrystalSetup& setup)
        : model_(ReiterParametersOf<Real>(setup), setup.Threads) {}

    TModelKind Model() const override { return TModelKind::Reiter; }
    TPrecision Precision() const override { return PrecisionOf<Real>(); }
    std::int32_t Cols() const override { return model_.Cols(); }
    std::int32_t Rows() const override { return model_.Rows(); }
    TLatticeKind Kind() const override { return TLatticeKind::Hex; }
    void SetSupply(long double /*supply*/) override {}
    std::int32_t Tick() override { return model_.Tick(); }
    void Load(const TModelState& state) override {
        model_.Load(std::span(static_cast<const Real*>(state.Values), model_.Values().size()));
    }
    std::int32_t Count() const override { return model_.IceCount(); }
    bool Ended() const override { return model_.ReachedRim(); }
    const void* ValueData() const override { return model_.Values().data(); }
    // The model writes each tick into a second lattice and swaps the two.
    bool ArraysStay() const override { return false; }
    const std::uint8_t* CrystalCellData() const override { return nullptr; }
    void WriteCrystalCells(std::uint8_t* cells) const override {
        std::ranges::transform(model_.Values(), cells,
                               [](Real s) -> std::uint8_t { return IsIce(s) ? 1 : 0; });
    }
    void PaintPicture(std::uint8_t* pixels, std::ptrdiff_t bytesPerLine) const override {
        model_.PaintPicture(pixels, bytesPerLine);
    }

private:
    TReiterModel<Real> model_;
};

template <class Real> TGravnerParameters<Real> GravnerParametersOf(const TCrystalSetup& setup) {
    TGravnerParameters<Real> p;
    Real* const reals[] = {&p.Rho,   &p.Beta, &p.Alpha, &p.Theta,
                           &p.Kappa, &p.Mu,   &p.Gamma, &p.Sigma};
    for (std::size_t i = 0; i < std::size(reals); ++i)
        *reals[i] = static_cast<Real>(setup.Values.at(i).Value);
    p.Radius = static_cast<std::int32_t>(setup.Values.at(8).Value);
    // The runner reads the seed as an int and keys the noise with its 32 bits.
    p.Seed = static_cast<std::uint64_t>(
        static_cast<std::uint32_t>(static_cast<std::int32_t>(setup.Values.at(9).Value)));
    return p;
}

// Gravner and Griffeath's model: its parameters set at the start, ended once the crystal is two
// thirds of the way to the reservoir.
template <class Real> class TGravnerLattice final : public TLatticeModel {
public:
    explicit TGravnerLattice(const TCrystalSetup& setup)
        : model_(GravnerParametersOf<Real>(setup), setup.Threads) {}

    TModelKind Model() const override { return TModelKind::GravnerGriffeath; }
    TPrecision Precision() const override { return PrecisionOf<Real>(); }
    std::int32_t Cols() const override { return model_.Cols(); }
    std::int32_t Rows() const override { return model_.Rows(); }
    TLatticeKind Kind() const override { return TLatticeKind::Hex; }
    void SetSupply(long double /*supply*/) override {}
    std::int32_t Tick() override { return model_.Tick(); }
    void Load(const TModelState& state) override {
        const std::size_t cells = model_.A().size();
        model_.Load(std::span(state.Crystal, cells),
                    std::span(static_cast<const Real*>(state.Boundary), cells),
                    std::span(static_cast<const Real*>(state.CrystalMass), cells),
                    std::span(static_cast<const Real*>(state.Values), cells), state.Tick);
    }
    std::int32_t Count() const override { return model_.AttachedCount(); }
    bool Ended() const override { return model_.ReachedEnd(); }
    const void* ValueData() const override { return model_.D().data(); }
    const void* BoundaryData() const override { return model_.B().data(); }
    const void* CrystalMassData() const override { return model_.C().data(); }
    // A tick writes a second set of lattices and takes them over once it has succeeded.
    bool ArraysStay() const override { return false; }
    const std::uint8_t* CrystalCellData() const override { return nullptr; }
    void WriteCrystalCells(std::uint8_t* cells) const override {
        std::ranges::transform(model_.A(), cells,
                               [](std::uint8_t a) -> std::uint8_t { return a != 0 ? 1 : 0; });
    }
    void PaintPicture(std::uint8_t* pixels, std::ptrdiff_t bytesPerLine) const override {
        model_.PaintPicture(pixels, bytesPerLine);
    }

private:
    TGravnerModel<Real> model_;
};

} // namespace

std::int32_t TLatticeModel::PictureWidth() const {
    return static_cast<std::int32_t>(PictureGeometryOf(Kind()).Width(Cols(), Rows()));
}

std::int32_t TLatticeModel::PictureHeight() const {
    return static_cast<std::int32_t>(PictureGeometryOf(Kind()).Height(Rows()));
}

std::unique_ptr<TLatticeModel> MakeLatticeModel(const TCrystalSetup& setup) {
    return WithPrecision(setup.Precision, [&](auto zero) -> std::unique_ptr<TLatticeModel> {
        using Real = decltype(zero);
        if (setup.Model == TModelKind::Reiter)
            return std::make_unique<TReiterLattice<Real>>(setup);
        if (setup.Model == TModelKind::GravnerGriffeath)
            return std::make_unique<TGravnerLattice<Real>>(setup);
        return std::make_unique<TFrostbloomLattice<Real>>(setup);
    });
}
