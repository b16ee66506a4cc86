#include "StateFile.h"

#include "Quoted.h"
#include "StateFileParts.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

using namespace StateFileParts;

namespace {

// The plugin's open file, closed on every way out.
class TOpenState {
public:
    TOpenState(const std::string& path, THdf5Image& image, std::string& error)
        : file_(Hdf5().Open(path.c_str(), image, error)) {}
    ~TOpenState() {
        if (file_ != nullptr)
            Hdf5().Close(file_);
    }
    TOpenState(const TOpenState&) = delete;
    TOpenState& operator=(const TOpenState&) = delete;
    void* operator*() const { return file_; }

private:
    void* file_;
};

[[noreturn]] void Refuse(const std::string& path, const std::string& why) {
    throw std::runtime_error(Quoted(path) + " " + why);
}

const std::string& Text(const THdf5Image& image, const std::string& path, const char* name) {
    for (const auto& [key, text] : image.Texts)
        if (key == name)
            return text;
    Refuse(path, std::string("has no text attribute ") + name);
}

std::int64_t Number(const THdf5Image& image, const std::string& path, const char* name) {
    for (const auto& [key, value] : image.Numbers)
        if (key == name)
            return value;
    Refuse(path, std::string("has no whole-number attribute ") + name);
}

// The dataset of that name, of the type and shape the model's state has.
const THdf5Dataset& Field(const THdf5Image& image, const std::string& path, const std::string& name,
                          THdf5Dataset::TType type, const std::vector<std::uint64_t>& dims) {
    const auto found = std::ranges::find(image.Datasets, name, &THdf5Dataset::Name);
    if (found == image.Datasets.end())
        Refuse(path, "has no dataset " + name);
    if (found->Dims != dims) {
        std::string want;
        for (const std::uint64_t side : dims)
            want += (want.empty() ? "" : " x ") + std::to_string(side);
        Refuse(path, "has a dataset " + name + " of another shape than " + want);
    }
    if (found->Type != type)
        Refuse(path, "has a dataset " + name + " of another type than its model's");
    return *found;
}

// The dataset's elements straight into out, which holds them.
void ReadInto(const TOpenState& file, const std::string& path, const THdf5Dataset& set, void* out,
              std::size_t bytes) {
    std::string error;
    if (bytes > 0 && !Hdf5().ReadData(*file, set, out, error))
        Refuse(path, error);
}

template <class Element>
void ReadField(const TOpenState& file, const std::string& path, const THdf5Dataset& set,
               std::vector<Element>& out, std::size_t elementSize) {
    std::uint64_t count = 1;
    for (const std::uint64_t side : set.Dims)
        count *= side;
    out.resize(static_cast<std::size_t>(count * elementSize / sizeof(Element)));
    ReadInto(file, path, set, out.data(), out.size() * sizeof(Element));
}

} // namespace

namespace StateFile {

TCrystalState TState::Cells() const {
    TCrystalState cells;
    cells.Values = Values.empty() ? nullptr : Values.data();
    cells.Crystal = Crystal.empty() ? nullptr : Crystal.data();
    cells.Boundary = Boundary.empty() ? nullptr : Boundary.data();
    cells.CrystalMass = CrystalMass.empty() ? nullptr : CrystalMass.data();
    cells.Greys = Greys.empty() ? nullptr : Greys.data();
    cells.Tick = Tick;
    return cells;
}

void TState::DropCells() {
    for (std::vector<std::uint8_t>* cells : {&Values, &Crystal, &Boundary, &CrystalMass})
        std::vector<std::uint8_t>().swap(*cells);
    std::vector<std::int32_t>().swap(Greys);
}

TState ReadSetup(const std::string& path) {
    THdf5Image image;
    std::string error;
    const auto file = std::make_shared<TOpenState>(path, image, error);
    if (**file == nullptr)
        Refuse(path, error);
    if (std::ranges::find(image.Texts, std::pair<std::string, std::string>("format", Format)) ==
        image.Texts.end())
        Refuse(path, "is not a frostbloom state");
    const std::int64_t version = Number(image, path, "version");
    if (version > Version)
        Refuse(path, "is a state of version " + std::to_string(version) +
                         ", written by a later frostbloom; this one reads up to version " +
                         std::to_string(Version));

    TState state;
    TCrystalSetup& setup = state.Setup;
    const std::string& modelName = Text(image, path, "model");
    setup.Model = FindModel(modelName);
    if (setup.Model == nullptr)
        Refuse(path, "holds a state of the model " + Quoted(modelName) + ", which is none of " +
                         ModelNamesText());
    const TModelDescription& model = *setup.Model;
    const std::string& precision = Text(image, path, "precision");
    const auto chosen = PrecisionFromName(precision);
    if (!chosen)
        Refuse(path, "holds the precision " + Quoted(precision) + ", neither extended nor double");
    setup.Precision = *chosen;
    const std::string& lattice = Text(image, path, "lattice");
    const auto kind = LatticeKindFromName(lattice);
    if (!kind)
        Refuse(path, "holds the lattice " + Quoted(lattice) + ", neither square nor hex");
    setup.Lattice = model.FixedLattice().value_or(*kind);
    for (const TModelParameter& parameter : model.Parameters) {
        const std::string& text = Text(image, path, parameter.Name);
        try {
            setup.Values.push_back({text, std::stold(text)});
        } catch (const std::exception&) {
            Refuse(path, std::string("holds ") + parameter.Name + " " + Quoted(text) +
                             ", which is no number");
        }
    }
    const std::int64_t tick = Number(image, path, "tick");
    if (tick < 0)
        Refuse(path, "holds the tick " + std::to_string(tick) + ", which is negative");
    state.Tick = static_cast<std::uint64_t>(tick);

    // A lattice the parameters do not size is as large as the first field.
    if (model.Sizing == TModelSizing::Lattice) {
        const std::string& first = model.Fields.front();
        const auto found = std::ranges::find(image.Datasets, first, &THdf5Dataset::Name);
        if (found == image.Datasets.end())
            Refuse(path, "has no dataset " + first);
        constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
        if (found->Dims.size() != 2 || found->Dims[0] > most || found->Dims[1] > most)
            Refuse(path, "has a dataset " + first + " that is not rows x cols");
        setup.Rows = static_cast<std::int32_t>(found->Dims[0]);
        setup.Cols = static_cast<std::int32_t>(found->Dims[1]);
    }
    try {
        if (model.Sizing != TModelSizing::Lattice)
            std::tie(setup.Cols, setup.Rows) = model.LatticeSize(setup);
        else if (const auto fault = LatticeSizeFault(setup.Lattice, setup.Cols, setup.Rows))
            throw std::invalid_argument(fault->Message());
        CheckCrystalSetup(setup);
    } catch (const std::exception& failure) {
        Refuse(path, std::string("holds a state its model refuses: ") + failure.what());
    }

    const std::vector<std::uint64_t> dims =
        FieldShape(model.Layers != nullptr ? model.Layers(setup) : 1, setup.Rows, setup.Cols);
    const THdf5Dataset::TType real = RealType(setup.Precision);
    const std::size_t realSize = RealSize(setup.Precision);
    // Each field's dataset, checked now and read by ReadCells.
    std::vector<std::pair<THdf5Dataset, std::vector<std::uint8_t> TState::*>> fields;
    for (const std::string& name : model.Fields) {
        const bool flags = name == model.Views.Cells;
        const THdf5Dataset& set =
            Field(image, path, name, flags ? THdf5Dataset::TType::UInt8 : real, dims);
        std::vector<std::uint8_t> TState::*into = flags                          ? &TState::Crystal
                                                  : name == model.Views.Values   ? &TState::Values
                                                  : name == model.Views.Boundary ? &TState::Boundary
                                                  : name == model.Views.CrystalMass
                                                      ? &TState::CrystalMass
                                                      : nullptr;
        if (into != nullptr)
            fields.emplace_back(set, into);
    }
    std::optional<THdf5Dataset> greys;
    if (std::ranges::find(image.Datasets, "greys", &THdf5Dataset::Name) != image.Datasets.end())
        greys = Field(image, path, "greys", THdf5Dataset::TType::Int32, dims);
    ReadField(*file, path, Field(image, path, "curve", THdf5Dataset::TType::Int64, {state.Tick}),
              state.Curve, sizeof(std::int64_t));
    state.readCells_ = [file, path, fields = std::move(fields), greys = std::move(greys),
                        realSize](TState& into) {
        for (const auto& [set, member] : fields)
            ReadField(*file, path, set, into.*member,
                      set.Type == THdf5Dataset::TType::UInt8 ? 1 : realSize);
        if (greys)
            ReadField(*file, path, *greys, into.Greys, sizeof(std::int32_t));
    };
    return state;
}

void TState::ReadCells() {
    if (!readCells_)
        return;
    const std::function<void(TState&)> read = std::move(readCells_);
    readCells_ = nullptr;
    read(*this);
}

TState Read(const std::string& path) {
    TState state = ReadSetup(path);
    state.ReadCells();
    return state;
}

} // namespace StateFile
