#include "RunFilesBinding.h"

#include "CommandLine.h"
#include "RunFiles.h"
#include "UsageError.h"

#include <pybind11/stl.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace py = pybind11;

namespace {

// The runner's command line given as its words (without the program's name): the same reading,
// the same checks and messages, the same files. Refusals raise ValueError with the runner's
// message; failed runs or outputs raise RuntimeError with its messages, one a line; Ctrl-C stops
// the work between ticks and raises KeyboardInterrupt. Notes of work that succeeded (a sheet too
// large to draw, fewer threads than asked) come as warnings.
void RunFilesOf(const std::vector<std::string>& words) {
    std::vector<std::string> arguments{"frostbloom-run"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    TRunnerOptions options;
    try {
        options = CommandLine::Parse(arguments);
    } catch (const EUsageError& error) {
        throw py::value_error(error.what());
    }
    if (options.Mode == TRunnerOptions::TMode::Help ||
        options.Mode == TRunnerOptions::TMode::Version)
        throw py::value_error("--help and --version are for the command line; help(frostbloom) "
                              "and frostbloom.__version__ tell the same here");

    std::mutex said;
    std::vector<std::string> messages;
    std::atomic<bool> stop{false};
    bool interrupted = false;
    auto lastCheck = std::chrono::steady_clock::now();
    TRunContext context;
    context.Say = [&](const std::string& message) {
        const std::lock_guard lock(said);
        messages.push_back(message);
    };
    context.StopRequested = [&] { return stop.load(std::memory_order_relaxed); };
    // Ctrl-C is seen only by this thread, with the interpreter held: looked for now and then.
    context.OnProgress = [&](std::int64_t, std::int64_t) {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastCheck < std::chrono::milliseconds(50) || stop)
            return;
        lastCheck = now;
        const py::gil_scoped_acquire hold;
        if (PyErr_CheckSignals() != 0) {
            interrupted = true;
            stop = true;
        }
    };

    TFilesOutcome outcome = TFilesOutcome::Failed;
    try {
        const py::gil_scoped_release release;
        switch (options.Mode) {
        case TRunnerOptions::TMode::Sweep:
            outcome = RunFiles::Sweep(options, context);
            break;
        case TRunnerOptions::TMode::Sheet:
            outcome = RunFiles::Merge(options, context);
            break;
        default:
            outcome = RunFiles::Single(options, context);
            break;
        }
    } catch (const EUsageError& error) {
        throw py::value_error(error.what());
    }
    if (interrupted)
        throw py::error_already_set(); // the KeyboardInterrupt PyErr_CheckSignals raised
    std::string text;
    for (const std::string& message : messages)
        text += (text.empty() ? "" : "\n") + message;
    if (outcome == TFilesOutcome::Interrupted) {
        PyErr_SetNone(PyExc_KeyboardInterrupt);
        throw py::error_already_set();
    }
    if (outcome == TFilesOutcome::Failed)
        throw std::runtime_error(text);
    for (const std::string& message : messages)
        if (PyErr_WarnEx(PyExc_RuntimeWarning, message.c_str(), 1) != 0)
            throw py::error_already_set();
}

} // namespace

void BindRunFiles(py::module_& module) {
    module.def("run_files", &RunFilesOf, py::arg("arguments"),
               R"(The work of frostbloom-run for its command line, given as a list of its words
without the program's name, e.g. ["--beta", "0.3,0.4", "--out", "sweep"]: a single run with its
--curve, --field, --png and --gif files, a sweep into --out, or a merge (--sheet), byte for byte
as the runner writes them. Refusals raise ValueError with the runner's message; failed runs or
outputs RuntimeError with its messages; Ctrl-C raises KeyboardInterrupt between ticks, and
leaves the files as the interrupted runner does.)");
}
