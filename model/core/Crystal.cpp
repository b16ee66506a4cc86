#include "Crystal.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

// A setup holds one value per parameter of its model, in the table's order.
void CheckValueCount(const TCrystalSetup& setup) {
    if (setup.Values.size() != setup.Model->Parameters.size())
        throw std::invalid_argument("the model " + setup.Model->Name + " takes " +
                                    std::to_string(setup.Model->Parameters.size()) + " parameters");
}

} // namespace

const TParameterValue& TCrystalSetup::Value(std::string_view name) const {
    const std::optional<std::size_t> index = Model->ParameterIndex(name);
    if (!index || *index >= Values.size())
        throw std::out_of_range("the model " + Model->Name + " has no parameter " +
                                std::string(name));
    return Values[*index];
}

TParameterValue& TCrystalSetup::Value(std::string_view name) {
    return const_cast<TParameterValue&>(std::as_const(*this).Value(name));
}

std::vector<TParameterValue> TCrystalSetup::DefaultValues(const TModelDescription& model) {
    std::vector<TParameterValue> values;
    for (const TModelParameter& parameter : model.Parameters)
        values.push_back({parameter.Default, std::stold(parameter.Default)});
    return values;
}

std::pair<std::int64_t, std::int64_t> PictureSidesOf(const TCrystalSetup& setup) {
    if (setup.Model->PictureSides != nullptr)
        return setup.Model->PictureSides(setup);
    const TPictureGeometry geometry = PictureGeometryOf(setup.Lattice);
    return {geometry.Width(setup.Cols, setup.Rows), geometry.Height(setup.Rows)};
}

std::optional<std::string> PictureSidesFault(const TCrystalSetup& setup) {
    if (setup.Model->PictureSides == nullptr)
        return PictureSidesFault(setup.Lattice, setup.Cols, setup.Rows);
    const auto [width, height] = PictureSidesOf(setup);
    constexpr std::int64_t most = std::numeric_limits<std::int32_t>::max();
    if (width <= most && height <= most)
        return std::nullopt;
    return "its picture would be " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, more than " + std::to_string(most) + " on a side";
}

std::unique_ptr<TCrystal> MakeCrystal(const TCrystalSetup& setup) {
    CheckValueCount(setup);
    if (setup.Rings && !setup.Model->Rings)
        throw std::invalid_argument("the model " + setup.Model->Name + " has no growth rings");
    // Every front end's crystal passes the one check of its model's values.
    setup.Model->Check(setup);
    std::unique_ptr<TCrystal> crystal =
        setup.Reference ? setup.Model->MakeReference(setup) : setup.Model->Make(setup);
    crystal->ShowRings(setup.Rings);
    return crystal;
}

void TCrystal::SetParameters(const TCrystalSetup& setup) {
    if (setup.Model != Model())
        throw std::invalid_argument("a crystal of " + Model()->Name +
                                    " cannot take the parameters of " + setup.Model->Name);
    CheckValueCount(setup);
    ChangeParameters(setup);
}

TCrystalSetup SetupAfter(const TCrystalSetup& setup, std::int64_t tick) {
    TCrystalSetup after = setup;
    for (const TParameterChange& change : setup.Schedule)
        if (change.Tick <= tick && change.Parameter < after.Values.size())
            after.Values[change.Parameter] = change.Value;
    return after;
}

void CheckSchedule(const TCrystalSetup& setup) {
    std::int64_t last = 0;
    for (const TParameterChange& change : setup.Schedule) {
        if (change.Tick < last)
            throw std::invalid_argument("the changes of a schedule go in the order of their ticks");
        last = change.Tick;
        if (change.Parameter >= setup.Model->Parameters.size())
            throw std::invalid_argument("the model " + setup.Model->Name + " has no parameter " +
                                        std::to_string(change.Parameter));
        const TModelParameter& parameter = setup.Model->Parameters[change.Parameter];
        if (parameter.Fixed)
            throw std::invalid_argument(std::string(parameter.Name) + " of " + setup.Model->Name +
                                        " is kept for the whole run and cannot change at a tick");
    }
}

void CheckCrystalSetup(const TCrystalSetup& setup) {
    CheckValueCount(setup);
    setup.Model->Check(setup);
}

std::optional<std::uint64_t> CrystalMemoryNeed(const TCrystalSetup& setup) {
    const std::optional<std::uint64_t> need = setup.Model->MemoryNeed(setup);
    if (!need)
        return std::nullopt;
    return *need + RingsMemoryNeed(setup);
}

std::uint64_t RingsMemoryNeed(const TCrystalSetup& setup) {
    if (!setup.Rings)
        return 0;
    const auto [cols, rows] = setup.Model->LatticeSize(setup);
    // The ticks, and the levels of a picture while it is painted.
    return static_cast<std::uint64_t>(cols) * static_cast<std::uint64_t>(rows) *
           (sizeof(std::int32_t) + 1);
}

bool TCrystal::WriteCut(bool horizontal, std::int32_t at, double* boundary, double* vapour) const {
    const auto* b = static_cast<const double*>(BoundaryData());
    if (b == nullptr || Precision() != TPrecision::Double)
        return false;
    const auto* d = static_cast<const double*>(ValueData());
    const auto cols = static_cast<std::size_t>(Cols());
    const std::size_t plane = cols * static_cast<std::size_t>(Rows());
    const std::int32_t lines = horizontal ? Rows() : Layers();
    for (std::int32_t k = 0; k < lines; ++k) {
        const std::size_t from = horizontal ? plane * static_cast<std::size_t>(at) + cols * k
                                            : plane * static_cast<std::size_t>(k) + cols * at;
        std::copy(b + from, b + from + cols, boundary + cols * k);
        std::copy(d + from, d + from + cols, vapour + cols * k);
    }
    return true;
}

void TCrystal::WriteRows(TCrystalField field, std::int64_t first, std::int64_t count,
                         void* out) const {
    const void* data = field == TCrystalField::Values        ? ValueData()
                       : field == TCrystalField::Boundary    ? BoundaryData()
                       : field == TCrystalField::CrystalMass ? CrystalMassData()
                                                             : GreyData();
    if (data == nullptr)
        throw std::invalid_argument("the model has no such field");
    const std::size_t element = field == TCrystalField::Greys       ? sizeof(std::int32_t)
                                : Precision() == TPrecision::Double ? sizeof(double)
                                                                    : sizeof(long double);
    const std::size_t row = element * static_cast<std::size_t>(Cols());
    std::memcpy(out, static_cast<const std::uint8_t*>(data) + row * static_cast<std::size_t>(first),
                row * static_cast<std::size_t>(count));
}

bool TCrystal::WriteCellRows(std::int64_t first, std::int64_t count, std::uint8_t* cells) const {
    const std::uint8_t* data = CrystalCellData();
    if (data == nullptr)
        return false;
    const auto cols = static_cast<std::size_t>(Cols());
    std::memcpy(cells, data + cols * static_cast<std::size_t>(first),
                cols * static_cast<std::size_t>(count));
    return true;
}
