#include "MemoryBudget.h"

#include "MemoryBytes.h"

#include <limits>
#include <string>

// The plan said to the person who starts the work: in full for --plan, briefly on a terminal's
// progress line.

std::string MemoryBudget::PlanText(const TRunnerOptions& options, const TPlan& plan,
                                   const TLimits& limits) {
    const bool sweep = options.Mode == TRunnerOptions::TMode::Sweep;
    const TBytes total = Need(options, plan.Workers);
    std::string text = std::string(sweep ? "the sweep needs " : "the run needs ") +
                       (total ? "about " + ReadableBytes(*total) : "more bytes than count");
    if (sweep) {
        // What each run at once adds to the sweep's own.
        const TBytes one = Need(options, 1);
        const TBytes none = Need(options, 0);
        text += " (" + std::to_string(plan.Workers) +
                (plan.Workers == 1 ? " run at a time" : " runs at once");
        if (one && none)
            text += ", " + ReadableBytes(*one - *none) + " each";
        text += ")";
    }
    text += ", " +
            (plan.EngineThreads == 0 ? std::string("no") : std::to_string(plan.EngineThreads)) +
            " worker thread" + (plan.EngineThreads == 1 ? "" : "s") + " for the ticks beside " +
            (sweep ? "the runs'" : "the run's") + ", of ";
    if (limits.Memory == std::numeric_limits<std::uint64_t>::max())
        text += "memory whose limit is not known here";
    else
        text += "the " + ReadableBytes(limits.Memory) + " of memory free here";
    return text;
}

std::string MemoryBudget::NeedText(const TRunnerOptions& options, const TPlan& plan) {
    const TBytes total = Need(options, plan.Workers);
    std::string text = total ? "about " + ReadableBytes(*total) : "more bytes than count";
    if (options.Mode == TRunnerOptions::TMode::Sweep)
        text += " for " + std::to_string(plan.Workers) +
                (plan.Workers == 1 ? " run at a time" : " runs at once");
    return text;
}

std::string MemoryBudget::BriefPlanText(const TRunnerOptions& options, const TPlan& plan,
                                        const TLimits& limits) {
    std::string text =
        std::string(options.Mode == TRunnerOptions::TMode::Sweep ? "the sweep needs "
                                                                 : "the run needs ") +
        NeedText(options, plan);
    if (limits.Memory != std::numeric_limits<std::uint64_t>::max())
        text += " of " + ReadableBytes(limits.Memory) + " free";
    return text;
}

std::string MemoryBudget::PlanText(const TRunnerOptions& options) {
    const TLimits limits = Limits();
    return PlanText(options, Plan(options, limits), limits);
}
