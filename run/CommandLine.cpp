#include "CommandLine.h"

#include "EngineThreads.h"
#include "FloatErrors.h"
#include "GifMovie.h"
#include "Licence.h"
#include "MeshFile.h"
#include "NumberField.h"
#include "OptionParser.h"
#include "OptionReading.h"
#include "OutputIdentity.h"
#include "OutputOptions.h"
#include "ParameterSchedule.h"
#include "PngFile.h"
#include "Quoted.h"
#include "ResolvedPath.h"
#include "RunnerOptionSet.h"
#include "StateFile.h"
#include "Sweep.h"
#include "UsageError.h"
#include "ValueList.h"
#include "VideoMovie.h"
#include "Workers.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace OptionReading;

// The model --model names.
const TModelDescription& NamedModel(const TOptionParser& parser, const TRunnerOptionSet& set) {
    if (const TModelDescription* found = FindModel(parser.Value(set.Model.Name)))
        return *found;
    Refuse(set.Model, Quoted(parser.Value(set.Model.Name)) + " is none of " + ModelNamesText());
}

// The model and its arithmetic.
void ParseModel(const TOptionParser& parser, const TRunnerOptionSet& set, TRunnerOptions& options) {
    const TModelDescription& model = NamedModel(parser, set);
    options.Model = &model;
    options.Precision = model.DefaultPrecision;
    options.Reference = parser.IsSet(set.Reference.Name);
    if (parser.IsSet(set.Precision.Name)) {
        const std::optional<TPrecision> precision =
            PrecisionFromName(parser.Value(set.Precision.Name));
        if (!precision)
            Refuse(set.Precision,
                   Quoted(parser.Value(set.Precision.Name)) + " is neither extended nor double");
        options.Precision = *precision;
    }
    if (model.Sizing != TModelSizing::Lattice)
        for (const TOption* option : {&set.Lattice, &set.Cols, &set.Rows})
            if (parser.IsSet(option->Name))
                Refuse(*option, std::string("not with --model ") + model.Name +
                                    ", whose radius sizes its hex lattice");
}

// The model's parameters, each from its option, else from the preset, else from the model's
// table. A whole number (a radius, a seed) takes one value; one that sizes the lattice is held to
// its model's bounds here, before the lattice is sized from it.
void ParseParameters(const TOptionParser& parser, const TRunnerOptionSet& set,
                     TRunnerOptions& options) {
    const TModelDescription* model = options.Model;
    const auto optionNamed = [&](std::string_view name) -> const TOption& {
        for (const TOption* option : set.ParameterOptions())
            if (option->Name == name)
                return *option;
        throw std::logic_error("no option for the parameter " + std::string(name));
    };
    for (const TOption* option : set.ParameterOptions()) {
        const std::string name = option->Name;
        if (parser.IsSet(option->Name) && !model->ParameterIndex(name))
            Refuse(*option, std::string("the model ") + model->Name + " has no parameter " + name);
    }
    std::optional<std::vector<std::string>> preset;
    if (parser.IsSet(set.Preset.Name)) {
        preset = model->PresetValues(parser.Value(set.Preset.Name));
        if (!preset)
            Refuse(set.Preset,
                   model->PresetNames().empty()
                       ? std::string("the model ") + model->Name + " has no parameter sets"
                       : Quoted(parser.Value(set.Preset.Name)) +
                             " is none of the parameter sets of " + model->Name + ": " +
                             model->PresetNames());
    }
    const auto& parameters = model->Parameters;
    const TSweepAxes axes = model->SweepAxes;
    options.Values.clear();
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const TOption& option = optionNamed(parameters[i].Name);
        const std::string fallback = preset ? (*preset)[i] : parameters[i].Default;
        std::vector<TSweepValue> values;
        if (parameters[i].Whole) {
            const std::int32_t whole =
                parser.IsSet(option.Name) ? Integer(parser, option) : StrToIntField(fallback);
            if (whole < parameters[i].Least || whole > parameters[i].Most)
                Refuse(option, Quoted(std::to_string(whole)) + " is not from " +
                                   std::to_string(parameters[i].Least) + " to " +
                                   std::to_string(parameters[i].Most));
            values.push_back({std::to_string(whole), static_cast<long double>(whole)});
        } else {
            values =
                parser.IsSet(option.Name) ? Values(parser, option) : ValueList::Parse(fallback);
        }
        if (values.size() > 1 && i != axes.Row && i != axes.Column)
            Refuse(option, Quoted(parser.Value(option.Name)) +
                               " gives several values, but a sweep of " + model->Name +
                               " lays out --" + parameters[axes.Row].Name + " and --" +
                               parameters[axes.Column].Name + " only");
        options.Values.push_back(std::move(values));
    }
}

// A run that goes on from a state file: its model, arithmetic, lattice and parameters are the
// file's, so none of them may be given beside it.
void ParseResume(const TOptionParser& parser, const TRunnerOptionSet& set,
                 TRunnerOptions& options) {
    std::vector<const TOption*> fixed{&set.Model,   &set.Preset, &set.Precision,
                                      &set.Lattice, &set.Cols,   &set.Rows};
    for (const TOption* parameter : set.ParameterOptions())
        fixed.push_back(parameter);
    for (const TOption* option : fixed)
        if (parser.IsSet(option->Name))
            Refuse(*option, "not with --resume, whose state file holds it");
    const std::string path = Path(parser, set.Resume);
    try {
        options.Resume = std::make_shared<StateFile::TState>(StateFile::ReadSetup(path));
    } catch (const std::runtime_error& error) {
        Refuse(set.Resume, error.what());
    }
    const TCrystalSetup& setup = options.Resume->Setup;
    options.Model = setup.Model;
    options.Precision = setup.Precision;
    options.Lattice = setup.Lattice;
    options.Cols = setup.Cols;
    options.Rows = setup.Rows;
    options.Values.clear();
    for (const TParameterValue& value : setup.Values)
        options.Values.push_back({{value.Text, value.Value}});
}

// Every run's parameters as its model checks them, refused before any run, under the option of
// the parameter that the model's message names. The models check each value on its own, so each
// value of an axis is checked once, with the other axis at its first value: the first value the
// runs in their order would meet refused, in a time that grows with the axes, not their product.
void CheckModelParameters(const TRunnerOptionSet& set, const TRunnerOptions& options) {
    TCrystalSetup setup = options.Setup();
    const TSweepAxes axes = options.Model->SweepAxes;
    const auto check = [&](const TSweepValue& row, const TSweepValue& column) {
        setup.Values[axes.Row] = row;
        setup.Values[axes.Column] = column;
        try {
            CheckCrystalSetup(setup);
            for (const TParameterChange& change : setup.Schedule)
                try {
                    CheckCrystalSetup(SetupAfter(setup, change.Tick));
                } catch (const std::invalid_argument& error) {
                    Refuse(set.Then, Quoted(ParameterSchedule::Text(*options.Model, change)) +
                                         ": " + error.what());
                }
        } catch (const std::invalid_argument& error) {
            const std::string message = error.what();
            for (const TOption* option : set.ParameterOptions()) {
                const std::string name = option->Name;
                if (message.rfind(name + " ", 0) == 0)
                    Refuse(*option, message);
                // "beta: '1e4000' is out of range (...)" names the parameter as its option.
                if (message.rfind(name + ": ", 0) == 0)
                    Refuse(*option, message.substr(name.size() + 2));
            }
            throw EUsageError(message);
        } catch (const EConvertError& error) {
            // A text beyond the range of binary64, though within the extended one.
            throw EUsageError(error.what());
        }
    };
    const std::vector<TSweepValue>& rows = options.RowValues();
    const std::vector<TSweepValue>& columns = options.ColumnValues();
    for (const TSweepValue& column : columns)
        check(rows.front(), column);
    for (std::size_t i = 1; i < rows.size(); ++i)
        check(rows[i], columns.front());
}

void ParseShard(const TOptionParser& parser, const TRunnerOptionSet& set, TRunnerOptions& options) {
    const std::string text = parser.Value(set.Shard.Name);
    const std::size_t slash = text.find('/');
    const std::string reason = Quoted(text) + " is not K/N with 1 <= K <= N";
    if (slash == std::string::npos || text.find('/', slash + 1) != std::string::npos)
        Refuse(set.Shard, reason);
    try {
        options.ShardIndex = StrToIntField(text.substr(0, slash));
        options.ShardCount = StrToIntField(text.substr(slash + 1));
    } catch (const EConvertError&) {
        Refuse(set.Shard, reason);
    }
    if (options.ShardIndex < 1 || options.ShardIndex > options.ShardCount)
        Refuse(set.Shard, reason);
}

} // namespace

TRunnerOptions CommandLine::Parse(const std::vector<std::string>& givenArguments) {
    TOptionParser parser;
    const TRunnerOptionSet set;
    AddOptions(parser, set);
    parser.Parse(OutputOptions::SpellMovieOption(givenArguments));
    if (!parser.Positional().empty())
        throw EUsageError("unexpected argument " + Quoted(parser.Positional().front()));

    TRunnerOptions options;
    if (parser.IsSet(set.Help.Name)) {
        options.Mode = TRunnerOptions::TMode::Help;
        return options;
    }
    if (parser.IsSet(set.Version.Name)) {
        options.Mode = TRunnerOptions::TMode::Version;
        return options;
    }

    if (parser.IsSet(set.Sheet.Name)) {
        for (const std::string& name : parser.GivenNames())
            if (name != set.Sheet.Name)
                Refuse(set.Sheet,
                       "merges a sweep already run and takes no other option, not --" + name);
        options.Mode = TRunnerOptions::TMode::Sheet;
        options.SheetDir = Path(parser, set.Sheet);
        return options;
    }

    // Given twice, an option keeps its last value, but of two lists for one parameter neither
    // is the sweep meant.
    for (const TOption* option : set.ParameterOptions()) {
        const std::vector<std::string> values = parser.Values(option->Name);
        if (values.size() < 2)
            continue;
        for (const std::string& text : values) {
            std::size_t count = 1;
            try {
                count = ValueList::Parse(text).size();
            } catch (const EUsageError&) {
                // Refused with its reason below, where it is read.
            }
            if (count > 1)
                Refuse(*option, "given " + std::to_string(values.size()) +
                                    " times, with the list " + Quoted(text) +
                                    "; give one list for a sweep's parameter");
        }
    }

    options.PlanOnly = parser.IsSet(set.Plan.Name);
    if (parser.IsSet(set.Resume.Name)) {
        ParseResume(parser, set, options);
    } else {
        ParseModel(parser, set, options);
        const std::optional<TLatticeKind> lattice =
            LatticeKindFromName(parser.Value(set.Lattice.Name));
        if (!lattice)
            Refuse(set.Lattice,
                   Quoted(parser.Value(set.Lattice.Name)) + " is neither square nor hex");
        ParseParameters(parser, set, options);
        try {
            options.Schedule =
                ParameterSchedule::ParseAll(*options.Model, parser.Values(set.Then.Name));
        } catch (const EUsageError& error) {
            Refuse(set.Then, error.what());
        }
        const std::optional<TLatticeKind> fixed = options.Model->FixedLattice();
        options.Lattice = fixed.value_or(*lattice);
        const auto [defaultCols, defaultRows] = fixed ? options.Model->LatticeSize(options.Setup())
                                                      : DefaultLatticeSize(options.Lattice);
        options.Cols = parser.IsSet(set.Cols.Name) ? Integer(parser, set.Cols) : defaultCols;
        options.Rows = parser.IsSet(set.Rows.Name) ? Integer(parser, set.Rows) : defaultRows;
        if (const auto fault = LatticeSizeFault(options.Lattice, options.Cols, options.Rows)) {
            const TOption& side =
                fault->Side == TLatticeSizeFault::TSide::Cols ? set.Cols : set.Rows;
            Refuse(side, Quoted(parser.Value(side.Name)) + " " + fault->Why);
        }
    }
    options.Steps = parser.IsSet(set.Steps.Name) ? Integer(parser, set.Steps)
                                                 : static_cast<std::int32_t>(std::min<std::int64_t>(
                                                       options.Model->DefaultSteps, INT32_MAX));
    if (options.Steps < 0)
        Refuse(set.Steps, Quoted(parser.Value(set.Steps.Name)) + " is negative");
    if (options.Resume && static_cast<std::uint64_t>(options.Steps) < options.Resume->Tick)
        Refuse(set.Steps, Quoted(std::to_string(options.Steps)) + " is before the tick " +
                              std::to_string(options.Resume->Tick) + " of the --resume state");
    options.Jobs = Integer(parser, set.JobsOption);
    if (options.Jobs < 1)
        Refuse(set.JobsOption, Quoted(parser.Value(set.JobsOption.Name)) + " is below 1");
    if (options.Jobs > TSweep::MostJobs)
        Refuse(set.JobsOption, Quoted(parser.Value(set.JobsOption.Name)) + " is more than the " +
                                   std::to_string(TSweep::MostJobs) +
                                   " processors any machine has");
    ParseShard(parser, set, options);
    if (parser.IsSet(set.Threads.Name)) {
        options.Threads = Integer(parser, set.Threads);
        if (options.Threads < 1)
            Refuse(set.Threads, Quoted(parser.Value(set.Threads.Name)) + " is below 1");
    }

    // The parameters with their options, in the model's order.
    std::vector<std::pair<const TOption*, const std::vector<TSweepValue>*>> given;
    for (std::size_t i = 0; i < options.Values.size(); ++i)
        for (const TOption* option : set.ParameterOptions())
            if (option->Name == options.Model->Parameters[i].Name)
                given.emplace_back(option, &options.Values[i]);
    const bool sweep = options.RowValues().size() > 1 || options.ColumnValues().size() > 1 ||
                       parser.IsSet(set.Out.Name) || parser.IsSet(set.Shard.Name);
    if (sweep) {
        options.Mode = TRunnerOptions::TMode::Sweep;
        for (const TOption* single :
             {&set.Curve, &set.Field, &set.Png, &set.Mesh, &set.State, &set.Resume})
            if (parser.IsSet(single->Name))
                Refuse(*single, "only for a single run; a sweep writes its curves to "
                                "DIR/curves.csv and its pictures into DIR (--out)");
        if (!parser.IsSet(set.Out.Name)) {
            // "0,3" is a list of two here, not a decimal comma: say what made this a sweep.
            for (const auto& [option, values] : given)
                if (values->size() > 1)
                    Refuse(*option, Quoted(parser.Value(option->Name)) + " gives " +
                                        std::to_string(values->size()) +
                                        " values, a sweep, which needs --out DIR");
            Refuse(set.Shard, "makes a sweep, which needs --out DIR");
        }
        options.OutDir = Path(parser, set.Out);
        // No more threads than cores by default: the runs at the same time share them.
        if (!parser.IsSet(set.Threads.Name))
            options.Threads = EngineThreads::PerRunOfSweep(
                EngineThreads::ForSetup(options.Setup(), TWorkers::Cores()), options.Jobs,
                TWorkers::Cores());
        // Picture names hold both texts; keep them within the usual limit of a file name.
        for (const auto& [option, values] : given)
            for (const TSweepValue& value : *values)
                if (value.Text.size() > 100)
                    Refuse(*option, "'" + value.Text + "' is too long to name a file");
    } else {
        options.Mode = TRunnerOptions::TMode::Single;
        if (!parser.IsSet(set.Threads.Name))
            options.Threads = EngineThreads::ForSetup(options.Setup(), TWorkers::Cores());
        options.CurvePath = Path(parser, set.Curve);
        if (parser.IsSet(set.Field.Name))
            options.FieldPath = Path(parser, set.Field);
        if (parser.IsSet(set.Png.Name))
            options.PngPath = Path(parser, set.Png);
        if (parser.IsSet(set.State.Name))
            options.StatePath = Path(parser, set.State);
        if (parser.IsSet(set.Mesh.Name)) {
            options.MeshPath = Path(parser, set.Mesh);
            if (!MeshFormatOf(options.MeshPath))
                Refuse(set.Mesh, Quoted(options.MeshPath) + " ends in none of " + MeshExtensions());
        }
    }
    OutputOptions::ParseMovie(parser, set, options, sweep);
    OutputOptions::ParseRender(parser, set, options, sweep);
    if (parser.IsSet(set.Colours.Name)) {
        const std::string map = parser.Value(set.Colours.Name);
        const std::optional<TColourMap> colours = ColourMapFromName(map);
        if (!colours) {
            std::string names;
            for (const TColourMap known : RunnerColourMaps)
                names += (names.empty() ? "" : ", ") + std::string(ColourMapName(known));
            Refuse(set.Colours, Quoted(map) + " is none of " + names);
        }
        if (sweep)
            Refuse(set.Colours,
                   "only for the picture and movies of a single run (--png, --gif, --movie)");
        options.Colours = *colours;
    }
    if (!sweep)
        OutputOptions::CheckSingleOutputs(set, options);

    CheckModelParameters(set, options);
    OutputOptions::CheckPictureSize(set, options);
    return options;
}

std::string CommandLine::HelpText() {
    TOptionParser parser;
    const TRunnerOptionSet set;
    AddOptions(parser, set);
    return parser.HelpText("frostbloom-run", RunnerDescription + ModelTable());
}

std::string CommandLine::VersionText() {
    return std::string("frostbloom-run ") + FROSTBLOOM_VERSION + "\n" + LicenceNotice;
}
