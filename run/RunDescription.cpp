#include "RunDescription.h"

#include "FloatErrors.h"
#include "LatticeGeometry.h"
#include "NumberField.h"
#include "ParameterSchedule.h"
#include "Precision.h"
#include "UsageError.h"
#include "ValueList.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

namespace {

// A parameter's text as the runner keeps it from its option: without the blanks around it, and
// a whole number in decimals, so that a picture of the studio and one of the runner say the same.
std::string RunnerText(const TModelParameter& parameter, std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (parameter.Whole)
        try {
            return std::to_string(StrToIntField(text));
        } catch (const EConvertError&) {
            // Kept as it is, for the reader to refuse.
        }
    return std::string(text);
}

nlohmann::json SetupObject(const TCrystalSetup& setup) {
    nlohmann::json parameters = nlohmann::json::object();
    const auto& table = setup.Model->Parameters;
    for (std::size_t i = 0; i < table.size() && i < setup.Values.size(); ++i)
        parameters[table[i].Name] = RunnerText(table[i], setup.Values[i].Text);
    nlohmann::json object{{"model", setup.Model->Name},
                          {"precision", PrecisionName(setup.Precision)},
                          {"parameters", parameters}};
    if (setup.Model->Sizing == TModelSizing::Lattice) {
        object["lattice"] = LatticeKindName(setup.Lattice);
        object["cols"] = setup.Cols;
        object["rows"] = setup.Rows;
    }
    return object;
}

// Only printable ASCII: every text of a description is a name or a number's.
bool Printable(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return c >= ' ' && c < 127; });
}

// A text from outside as a one-line message quotes it: at most 40 characters, anything but
// printable ASCII as "?".
std::string Shown(std::string_view text) {
    std::string shown(text.substr(0, 40));
    std::ranges::replace_if(
        shown, [](char c) { return c < ' ' || c >= 127; }, '?');
    return shown;
}

[[noreturn]] void Refuse(const std::string& key, const std::string& why) {
    throw std::runtime_error("its \"" + key + "\" " + why);
}

const nlohmann::json& Required(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end())
        throw std::runtime_error(std::string("it has no \"") + key + "\"");
    return *found;
}

std::string Name(const nlohmann::json& object, const char* key) {
    const nlohmann::json& value = Required(object, key);
    if (!value.is_string() || value.get_ref<const std::string&>().size() > 100 ||
        !Printable(value.get_ref<const std::string&>()))
        Refuse(key, "is not a name");
    return value.get<std::string>();
}

std::int64_t Whole(const nlohmann::json& value, const std::string& key, std::int64_t least,
                   std::int64_t most) {
    if (!value.is_number_integer())
        Refuse(key, "is not a whole number");
    // An unsigned number beyond the signed range is beyond most too.
    const bool above = value.is_number_unsigned() &&
                       value.get<std::uint64_t>() >
                           static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const std::int64_t number = above ? most : value.get<std::int64_t>();
    if (above || number < least || number > most)
        Refuse(key, "is not a whole number from " + std::to_string(least) + " to " +
                        std::to_string(most));
    return number;
}

// A parameter's text as the runner's option takes it: a real by the number-field rule with ".",
// a whole number within the model's bounds; no blanks around it.
TParameterValue Value(const TModelParameter& parameter, const nlohmann::json& value) {
    const auto refuse = [&](const std::string& why) {
        throw std::runtime_error(std::string("its parameter \"") + parameter.Name + "\" " + why);
    };
    const bool string = value.is_string();
    const std::string text = string ? value.get<std::string>() : value.dump();
    if (!string || text.empty() || text.size() > 100 || text.front() == ' ' || text.back() == ' ' ||
        !Printable(text))
        refuse("is " + Shown(string ? "'" + text + "'" : text) + ", not a number's text");
    long double number = 0;
    try {
        // As the runner keeps an option's value; the model's check reads it in the run's
        // arithmetic.
        number = parameter.Whole ? StrToIntField(text) : StrToFloatField(text, ".");
    } catch (const EConvertError&) {
        refuse("is '" + text + "', not a number's text");
    }
    if (parameter.Whole && (number < parameter.Least || number > parameter.Most))
        refuse("is '" + text + "', not from " + std::to_string(parameter.Least) + " to " +
               std::to_string(parameter.Most));
    return {text, number};
}

void ReadParameters(const nlohmann::json& object, TCrystalSetup& setup) {
    const nlohmann::json& parameters = Required(object, "parameters");
    if (!parameters.is_object())
        Refuse("parameters", "is not an object");
    for (const auto& item : parameters.items())
        if (!setup.Model->ParameterIndex(item.key()))
            Refuse("parameters",
                   "names '" + Shown(item.key()) + "', which " + setup.Model->Name + " has not");
    setup.Values.clear();
    for (const TModelParameter& parameter : setup.Model->Parameters) {
        const auto found = parameters.find(parameter.Name);
        if (found == parameters.end())
            Refuse("parameters", std::string("has no ") + parameter.Name);
        setup.Values.push_back(Value(parameter, *found));
    }
}

void ReadLattice(const nlohmann::json& object, TCrystalSetup& setup) {
    if (setup.Model->Sizing != TModelSizing::Lattice) {
        for (const char* key : {"lattice", "cols", "rows"})
            if (object.contains(key))
                Refuse(key, "is not a setting of " + setup.Model->Name +
                                ", whose radius sizes its lattice");
        setup.Lattice = *setup.Model->FixedLattice();
        return;
    }
    const std::optional<TLatticeKind> lattice = LatticeKindFromName(Name(object, "lattice"));
    if (!lattice)
        Refuse("lattice", R"(is neither "square" nor "hex")");
    setup.Lattice = *lattice;
    constexpr std::int64_t most = std::numeric_limits<std::int32_t>::max();
    setup.Cols = static_cast<std::int32_t>(Whole(Required(object, "cols"), "cols", 1, most));
    setup.Rows = static_cast<std::int32_t>(Whole(Required(object, "rows"), "rows", 1, most));
    if (const auto fault = LatticeSizeFault(setup.Lattice, setup.Cols, setup.Rows))
        throw std::runtime_error("its " + fault->Message());
}

void ReadSchedule(const nlohmann::json& object, TCrystalSetup& setup) {
    if (!object.contains("then"))
        return;
    const nlohmann::json& changes = object["then"];
    if (!changes.is_array() || changes.empty() || changes.size() > ValueList::MaxValues)
        Refuse("then", "is not a list of changes");
    std::vector<std::string> texts;
    for (const auto& change : changes) {
        if (!change.is_string() || change.get_ref<const std::string&>().size() > 200 ||
            !Printable(change.get_ref<const std::string&>()))
            Refuse("then", "holds something other than a change's text");
        texts.push_back(change.get<std::string>());
    }
    try {
        setup.Schedule = ParameterSchedule::ParseAll(*setup.Model, texts);
        CheckSchedule(setup);
        for (const TParameterChange& change : setup.Schedule)
            CheckCrystalSetup(SetupAfter(setup, change.Tick));
    } catch (const std::runtime_error& error) {
        Refuse("then", std::string("is refused: ") + error.what());
    } catch (const std::invalid_argument& error) {
        Refuse("then", std::string("is refused: ") + error.what());
    }
}

constexpr std::array Keys{"model",   "precision", "parameters", "lattice", "cols",      "rows",
                          "colours", "tick",      "preset",     "then",    "resumedAt", "version"};

} // namespace

namespace RunDescription {

std::string SetupText(const TCrystalSetup& setup) {
    return SetupObject(setup).dump(-1, ' ', true);
}

std::string PresetOf(const TCrystalSetup& setup) {
    const auto& table = setup.Model->Parameters;
    for (const TModelPreset& preset : setup.Model->Presets) {
        const std::optional<std::vector<std::string>> values =
            setup.Model->PresetValues(preset.Name);
        if (!values || values->size() != setup.Values.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < values->size() && same; ++i)
            same = RunnerText(table[i], (*values)[i]) == RunnerText(table[i], setup.Values[i].Text);
        if (same)
            return preset.Name;
    }
    return {};
}

std::string Text(const TCrystalSetup& setup, TColourMap colours, std::int64_t tick,
                 std::optional<std::int64_t> resumedAt) {
    nlohmann::json object = SetupObject(setup);
    object["colours"] = std::string(ColourMapName(colours));
    object["tick"] = tick;
    if (const std::string preset = PresetOf(setup); !preset.empty())
        object["preset"] = preset;
    if (!setup.Schedule.empty()) {
        nlohmann::json changes = nlohmann::json::array();
        for (const TParameterChange& change : setup.Schedule)
            changes.push_back(ParameterSchedule::Text(*setup.Model, change));
        object["then"] = changes;
    }
    if (resumedAt)
        object["resumedAt"] = *resumedAt;
    object["version"] = FROSTBLOOM_VERSION;
    return object.dump(-1, ' ', true);
}

TPicturedRun Read(std::string_view text) {
    if (text.size() > MostBytes)
        throw std::runtime_error("it is " + std::to_string(text.size()) + " bytes, more than the " +
                                 std::to_string(MostBytes) + " a run description may be");
    const nlohmann::json object = nlohmann::json::parse(text, nullptr, false);
    if (object.is_discarded() || !object.is_object())
        throw std::runtime_error("it is not a JSON object");
    for (const auto& item : object.items())
        if (std::ranges::find(Keys, item.key()) == Keys.end())
            throw std::runtime_error("it holds '" + Shown(item.key()) +
                                     "', which is not a key of a run description");
    TPicturedRun run;
    TCrystalSetup& setup = run.Setup;
    setup.Model = FindModel(Name(object, "model"));
    if (setup.Model == nullptr)
        Refuse("model", "is none of " + ModelNamesText("\""));
    const std::optional<TPrecision> precision = PrecisionFromName(Name(object, "precision"));
    if (!precision)
        Refuse("precision", R"(is neither "extended" nor "double")");
    setup.Precision = *precision;
    ReadLattice(object, setup);
    ReadParameters(object, setup);
    try {
        CheckCrystalSetup(setup);
    } catch (const std::invalid_argument& error) {
        Refuse("parameters", std::string("are refused: ") + error.what());
    } catch (const EConvertError& error) {
        Refuse("parameters", std::string("are refused: ") + error.what());
    }
    ReadSchedule(object, setup);

    const std::optional<TColourMap> colours = ColourMapFromName(Name(object, "colours"));
    if (!colours || (*colours == TColourMap::Rings && !setup.Model->Rings))
        Refuse("colours", "is none of the colours of " + setup.Model->Name + "'s pictures");
    run.Colours = *colours;
    setup.Rings = run.Colours == TColourMap::Rings;
    constexpr std::int64_t mostTick = std::numeric_limits<std::int32_t>::max();
    run.Tick = static_cast<std::int32_t>(Whole(Required(object, "tick"), "tick", 0, mostTick));
    if (object.contains("resumedAt"))
        run.ResumedAt = Whole(object["resumedAt"], "resumedAt", 0, run.Tick);
    if (object.contains("preset")) {
        run.Preset = Name(object, "preset");
        if (run.Preset != PresetOf(setup))
            Refuse("preset", "is '" + Shown(run.Preset) + "', whose values are not the " +
                                 "run's parameters");
    }
    run.Version = Name(object, "version");
    if (run.Version.size() > 40 || run.Version.find(' ') != std::string::npos)
        Refuse("version", "is not a version");
    return run;
}

} // namespace RunDescription
