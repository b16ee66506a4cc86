#include "RunnerOptionSet.h"

#include "Crystal.h"
#include "Workers.h"

#include <algorithm>

std::string CoresText() {
    return std::to_string(TWorkers::Cores());
}

std::string ModelHelp() {
    return "The model: " + ModelNamesText("", true, "or") +
           ", with the parameters listed below (default: " + DefaultModel().Name + ").";
}

std::string PresetHelp() {
    std::string sets;
    for (const TModelDescription* model : Models())
        if (!model->Presets.empty())
            sets += (sets.empty() ? "" : "; ") + model->Name + ": " + model->PresetNames();
    return "A named parameter set of the model (" + sets +
           "); options given beside it override its values (default: none).";
}

std::string PrecisionHelp() {
    const TModelDescription& first = DefaultModel();
    std::string defaults =
        std::string(PrecisionName(first.DefaultPrecision)) + " for " + first.Name;
    const auto models = Models();
    const bool othersAlike = std::ranges::all_of(models.subspan(1), [&](const auto* model) {
        return model->DefaultPrecision == models[1]->DefaultPrecision;
    });
    if (models.size() > 1 && othersAlike)
        defaults +=
            ", " + std::string(PrecisionName(models[1]->DefaultPrecision)) + " for the others";
    else
        for (const TModelDescription* model : models.subspan(1))
            defaults +=
                ", " + std::string(PrecisionName(model->DefaultPrecision)) + " for " + model->Name;
    return "The arithmetic: extended (80-bit) or double (binary64), each exact to the model's "
           "definition (default: " +
           defaults + ").";
}

std::string StepsHelp() {
    std::string others;
    for (const TModelDescription* model : Models().subspan(1))
        if (model->DefaultSteps != DefaultModel().DefaultSteps)
            others += std::string(others.empty() ? "; " : " and ") + model->Name +
                      (others.empty() ? "'s runs take " : "'s ") +
                      std::to_string(model->DefaultSteps);
    if (!others.empty())
        others += " unless given";
    const bool endEarly = std::ranges::any_of(
        Models(), [](const TModelDescription* model) { return model->EndsByItself; });
    return "Growth steps at most (default: " + std::to_string(DefaultModel().DefaultSteps) + ")" +
           others + (endEarly ? ", and end earlier once the crystal nears the rim." : ".");
}

std::vector<TOptionParser::TOption> ParameterOptionsOf() {
    std::vector<TOptionParser::TOption> options;
    for (const auto& [first, parameter] : EveryParameterName()) {
        // What the name means to each model that has it, with its default there.
        std::string description;
        bool swept = false;
        for (const TModelDescription* model : Models())
            if (const auto index = model->ParameterIndex(parameter->Name)) {
                const TModelParameter& own = model->Parameters[*index];
                description += std::string(description.empty() ? "" : "; ") + model->Name + ": " +
                               own.Meaning + " (default: " + own.Default + ")";
                swept =
                    swept || *index == model->SweepAxes.Row || *index == model->SweepAxes.Column;
            }
        description += ".";
        if (swept)
            description += " A list or a range sweeps it.";
        options.push_back({parameter->Name, 0, parameter->Whole ? "N" : "X", description, ""});
    }
    return options;
}

// The models, their parameters, what each means and its default, from the models' own tables.
std::string ModelTable() {
    std::string table = "Models and their parameters (option, meaning, default); a sweep lays "
                        "out the first two named along its rows and columns, each given as a "
                        "comma list (0.3,0.35,0.4) or an inclusive range START:STOP:STEP "
                        "(0.3:0.5:0.05):";
    for (const TModelDescription* model : Models()) {
        const TSweepAxes axes = model->SweepAxes;
        table += std::string("\n  ") + model->Name + " (sweeps: --" +
                 model->Parameters[axes.Row].Name + " x --" + model->Parameters[axes.Column].Name +
                 "):";
        for (const TModelParameter& p : model->Parameters)
            table += std::string("\n    --") + p.Name + "  " + p.Meaning + " (" + p.Default + ")";
    }
    return table;
}

const char* const RunnerDescription =
    "Grows a snow crystal on a lattice without a window and writes its curve, its vapour "
    "field and its picture; sweeps two of a model's parameters over lists and ranges.\n"
    "Numbers use \".\" as the decimal separator. Exit status: 0 done, 1 a run failed or an "
    "output could not be written, 2 a bad command line (nothing written). Interrupted by "
    "SIGINT or SIGTERM, it ends by that signal (130 or 143 in the shell). An option given "
    "twice keeps its last value, as in GNU tools, but a parameter given twice with a list is "
    "refused.\n\n";

void AddOptions(TOptionParser& parser, const TRunnerOptionSet& set) {
    using TOption = TOptionParser::TOption;
    for (const TOption* option : {&set.Help, &set.Version, &set.Model, &set.Preset, &set.Precision,
                                  &set.Reference, &set.Plan, &set.Lattice, &set.Cols, &set.Rows})
        parser.Add(*option);
    for (const TOption& option : set.Parameters)
        parser.Add(option);
    for (const TOption* option :
         {&set.Then,          &set.Steps,    &set.Curve,      &set.Field,   &set.Png,
          &set.Mesh,          &set.State,    &set.Resume,     &set.Colours, &set.Gif,
          &set.Movie,         &set.Lossless, &set.MovieView,  &set.Render,  &set.RenderSize,
          &set.RenderSamples, &set.Camera,   &set.Light,      &set.Svg,     &set.Every,
          &set.Fps,           &set.Out,      &set.JobsOption, &set.Threads, &set.Shard,
          &set.Sheet})
        parser.Add(*option);
}
