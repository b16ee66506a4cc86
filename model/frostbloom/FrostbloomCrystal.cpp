#include "CrystalParts.h"
#include "DescribedReference.h"
#include "FailedTickFinder.h"
#include "FloatErrors.h"
#include "GrowthModel.h"
#include "ParameterRange.h"

#include <algorithm>
#include <vector>

const TModelDescription& FrostbloomDescription();

namespace {

// Frostbloom's model: the background at the reset, the supply at every tick.
template <class Real> class TFrostbloomCrystal : public TCrystal {
public:
    explicit TFrostbloomCrystal(const TCrystalSetup& setup)
        : model_(setup.Cols, setup.Rows, setup.Lattice, setup.Threads),
          supply_(ValueIn<Real>(setup.Value("alpha"))), liveSupply_(setup.LiveSupply),
          background_(ValueIn<Real>(setup.Value("beta"))) {
        const Real background = background_;
        model_.ResetGrid([background] { return background; });
    }

    std::int32_t Grow() override {
        const Real supply = SupplyNow();
        finder_.Before(model_.Vapours(), model_.States(), supply);
        const std::int32_t developed = model_.Tick([supply] { return supply; });
        finder_.Completed();
        return developed;
    }
    std::int32_t Count() const override { return model_.CountDeveloped(); }
    const TModelDescription* Model() const override { return &FrostbloomDescription(); }
    std::int32_t Cols() const override { return model_.GridCols(); }
    std::int32_t Rows() const override { return model_.GridRows(); }
    TLatticeKind Lattice() const override { return model_.Kind(); }
    void SetThreads(int threads) override { model_.SetThreads(threads); }
    void SetSupply(const TParameterValue& supply) override { supply_ = ValueIn<Real>(supply); }
    TPrecision Precision() const override { return PrecisionOf<Real>(); }
    std::string FieldRow(std::int32_t y) const override {
        return FieldRowOf<Real>(model_.Vapours(), model_.GridCols(), y);
    }
    const void* ValueData() const override { return model_.Vapours().data(); }
    bool ArraysStay() const override { return true; }
    const std::uint8_t* CrystalCellData() const override { return model_.States().data(); }
    void WriteCrystalCells(std::uint8_t* cells) const override {
        std::ranges::copy(model_.States(), cells);
    }
    const std::int32_t* GreyData() const override { return model_.Brightnesses().data(); }

protected:
    void ChangeParameters(const TCrystalSetup& setup) override {
        const Real supply = ValueIn<Real>(setup.Value("alpha"));
        if (!(ValueIn<Real>(setup.Value("beta")) == background_))
            throw std::invalid_argument("beta is the background of the reset and cannot change "
                                        "during a run");
        supply_ = supply;
    }
    // The supply of this tick's every cell: read once per tick, so that all get the same value.
    Real SupplyNow() const {
        return liveSupply_ ? StrToRealField<Real>(liveSupply_(), ".") : supply_;
    }
    TValueReader<Real> Supply() const {
        const Real supply = SupplyNow();
        return [supply] { return supply; };
    }
    std::optional<TCellPlace> FailedCell(const EMathError& error) const override {
        const std::optional<std::size_t> at =
            finder_.FailedCell(model_.GridCols(), model_.GridRows(), model_.Kind(),
                               model_.Vapours(), model_.States(), error);
        return PlaceOf(at);
    }
    // A cell by its index in sweep order.
    std::optional<TCellPlace> PlaceOf(std::optional<std::size_t> at) const {
        if (!at)
            return std::nullopt;
        const auto cols = static_cast<std::size_t>(model_.GridCols());
        return TCellPlace{static_cast<std::int32_t>(*at % cols),
                          static_cast<std::int32_t>(*at / cols), 0};
    }

    void LoadState(const TCrystalState& state) override {
        const std::size_t cells = model_.Vapours().size();
        const auto cols = static_cast<std::size_t>(model_.GridCols());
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
                        "vapour: the cell at row " + std::to_string(i / cols) + ", column " +
                        std::to_string(i % cols) + " has no grey (" + error.what() + ")");
                }
        model_.Load(vapour, cellStates, greys);
        finder_.Forget();
    }
    void PaintLevels(const TPictureGeometry& geometry, std::uint8_t* pixels,
                     std::ptrdiff_t bytesPerLine) const override {
        model_.PaintPicture(pixels, bytesPerLine, geometry);
    }
    void NoteFrozen(std::span<std::int32_t> ticks, std::int32_t tick) const override {
        const std::span<const std::uint8_t> states = model_.States();
        for (std::size_t i = 0; i < ticks.size(); ++i)
            if (ticks[i] == NotFrozen && states[i] > 0)
                ticks[i] = tick;
    }

    TGrowthModelOf<Real> model_;
    TFailedTickFinder<Real> finder_;
    Real supply_;
    std::function<std::string()> liveSupply_;
    Real background_;
};

// The same crystal grown by the plain passes of the definition: each tick's cells are handed to
// the fast model, which shows and writes them as it shows its own.
template <class Real> class TFrostbloomReferenceCrystal final : public TFrostbloomCrystal<Real> {
public:
    explicit TFrostbloomReferenceCrystal(const TCrystalSetup& setup)
        : TFrostbloomCrystal<Real>(setup), reference_(setup.Cols, setup.Rows, setup.Lattice),
          states_(reference_.State.size()) {
        const Real background = ValueIn<Real>(setup.Value("beta"));
        reference_.ResetGrid([background] { return background; });
    }

    std::int32_t Grow() override {
        const std::int32_t developed = reference_.Tick(this->Supply());
        std::ranges::transform(reference_.State, states_.begin(),
                               [](std::int32_t state) -> std::uint8_t { return state > 0; });
        this->model_.Load(reference_.Vapour, states_, reference_.Brightness);
        return developed;
    }

private:
    std::optional<TCellPlace> FailedCell(const EMathError& /*error*/) const override {
        return this->PlaceOf(reference_.LastCell());
    }
    void LoadState(const TCrystalState& state) override {
        TFrostbloomCrystal<Real>::LoadState(state);
        const auto vapours = this->model_.Vapours();
        const auto states = this->model_.States();
        const auto greys = this->model_.Brightnesses();
        std::ranges::copy(vapours, reference_.Vapour.begin());
        std::ranges::copy(states, reference_.State.begin());
        std::ranges::copy(greys, reference_.Brightness.begin());
    }

    TDescribedReference<Real> reference_;
    std::vector<std::uint8_t> states_;
};

// The described rule takes any value its precision holds: one beyond that is refused here, and one
// whose grey or sum cannot be counted fails at the tick where the window fails.
void CheckFrostbloom(const TCrystalSetup& setup) {
    CheckReadable(setup);
    WithPrecision(setup.Precision, [&](auto zero) {
        for (const TParameterValue& value : setup.Values)
            ValueIn<decltype(zero)>(value);
    });
}

std::optional<std::uint64_t> FrostbloomMemoryNeed(const TCrystalSetup& setup) {
    return WithPrecision(setup.Precision, [&](auto zero) {
        return TGrowthModelOf<decltype(zero)>::MemoryNeed(setup.Cols, setup.Rows, setup.Threads);
    });
}

std::pair<std::int32_t, std::int32_t> FrostbloomLatticeSize(const TCrystalSetup& setup) {
    return {setup.Cols, setup.Rows};
}

} // namespace

const TModelDescription& FrostbloomDescription() {
    static const TModelDescription description = [] {
        TModelDescription d;
        d.Name = "frostbloom";
        d.Title = "Frostbloom (described)";
        d.Summary = "The described window's rule: vapour diffuses among cells that are not "
                    "receptive, receptive cells take a supply, and a cell whose vapour reaches 1 "
                    "freezes.";
        d.HowItWorks =
            "Every cell starts at beta, the centre cell frozen at 1; the lattice is a torus. A "
            "tick: a cell is receptive when it is frozen or has a frozen neighbour; receptive "
            "cells keep their vapour (bound), the others' is free: each cell's free vapour gains "
            "the sum over its neighbours of weight x (the neighbour's free - its own) (square "
            "lattice: 1/6 diagonal, 1/12 side; hex: 1/6 each); bound vapour above 0 gains "
            "alpha; free and bound add up again, and a cell whose vapour reaches 1 freezes for "
            "good.";
        d.Parameters = {
            {"beta", "background vapour of every cell at the reset", "0.3", false, false, 0, 1,
             true},
            {"alpha", "vapour supply per step to receptive cells", "0.002", false, true, 1e-5, 1},
        };
        d.SweepAxes = {0, 1};
        d.Sizing = TModelSizing::Lattice;
        d.DefaultPrecision = TPrecision::Extended;
        d.DefaultSteps = 500;
        d.PictureBands = {
            {0, 255, "a cell not frozen, by its vapour v (1 freezes it): 125 v, wrapping past 255"},
            {0, 230, "a frozen cell (v >= 1): 255 - 25 v"},
        };
        d.Thumbnail = {61, 300};
        d.Fields = {"vapour", "frozen"};
        d.OptionalFields = {"greys"};
        d.Views = {"vapour", "frozen", "", ""};
        d.Make = MakeInPrecision<TFrostbloomCrystal>;
        d.MakeReference = MakeInPrecision<TFrostbloomReferenceCrystal>;
        d.Check = CheckFrostbloom;
        d.MemoryNeed = FrostbloomMemoryNeed;
        d.LatticeSize = FrostbloomLatticeSize;
        return d;
    }();
    return description;
}
