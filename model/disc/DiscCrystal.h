#pragma once

#include "CrystalParts.h"
#include "FloatErrors.h"
#include "TickFailure.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// The models grown in a disc on the six-neighbour lattice, whose radius sizes it: what a crystal
// asks of them is alike but for the count, the end and the fields, which each names.
template <class DiscModel, class Real> class TDiscCrystal : public TCrystal {
public:
    template <class Parameters>
    TDiscCrystal(const Parameters& p, int threads) : model_(p, threads) {}

    std::int32_t Grow() override { return model_.Tick(); }
    std::int32_t Cols() const override { return model_.Cols(); }
    std::int32_t Rows() const override { return model_.Rows(); }
    TLatticeKind Lattice() const override { return TLatticeKind::Hex; }
    void SetThreads(int threads) override { model_.SetThreads(threads); }
    void SetSupply(const TParameterValue& /*supply*/) override {}
    TPrecision Precision() const override { return PrecisionOf<Real>(); }
    // The model writes each tick into a second set of lattices and takes them over.
    bool ArraysStay() const override { return false; }
    const std::uint8_t* CrystalCellData() const override { return nullptr; }

protected:
    // The cell at sweep-order index at of the lattice.
    TCellPlace PlaceOf(std::size_t at) const {
        const auto cols = static_cast<std::size_t>(model_.Cols());
        return TCellPlace{static_cast<std::int32_t>(at % cols),
                          static_cast<std::int32_t>(at / cols), 0};
    }
    // Where a failed tick failed: the kernels leave the state as it was before the tick, so the
    // model's reference, loaded with it, ticks again and stops at the first cell in sweep order
    // whose arithmetic fails; nothing when it fails otherwise or not at all.
    template <class Reference>
    std::optional<TCellPlace> ReplayedFailure(Reference& reference, const EMathError& error) const {
        try {
            reference.Tick();
        } catch (const EMathError& found) {
            if (std::string_view(found.what()) == error.what())
                return PlaceOf(reference.LastCell());
        }
        return std::nullopt;
    }

    DiscModel model_;
};

// Every byte a disc model's crystal holds: its model's, by its radius and threads, and its own.
template <template <class> class Crystal, template <class> class Model>
std::optional<std::uint64_t> DiscMemoryNeed(const TCrystalSetup& setup) {
    return WithPrecision(setup.Precision, [&](auto zero) -> std::optional<std::uint64_t> {
        using Real = decltype(zero);
        const auto model = Model<Real>::MemoryNeed(WholeIn(setup.Value("radius")), setup.Threads);
        if (!model)
            return std::nullopt;
        return *model + sizeof(Crystal<Real>);
    });
}

// A disc model's lattice: the columns and rows that its radius gives.
std::pair<std::int32_t, std::int32_t> DiscLatticeSize(const TCrystalSetup& setup);
