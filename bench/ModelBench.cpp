#include "GrowthModel.h"

#include <benchmark/benchmark.h>

// One whole tick (growth step, freezing, grey pass) of the default run: background 0.3, supply
// 0.002, on the given number of worker threads.
// The lattice starts over every 500 ticks, as a run does, so the figure is the mean over a run's
// ticks rather than over a crystal grown far beyond one.
static void BM_Tick(benchmark::State& state) {
    const auto size = static_cast<std::int32_t>(state.range(0));
    const auto threads = static_cast<int>(state.range(1));
    const VapourReader background = [] { return 0.3L; };
    const VapourReader supply = [] { return 0.002L; };
    TGrowthModel model(size, size, TLatticeKind::Square, threads);
    model.ResetGrid(background);
    int tick = 0;
    for (auto _ : state) {
        if (tick == 500) {
            state.PauseTiming();
            model.ResetGrid(background);
            tick = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(model.Tick(supply));
        ++tick;
    }
    state.counters["per_cell"] = benchmark::Counter(static_cast<double>(size) * size,
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
// Whole runs only (20 and 1), so that every stage of a run weighs the same.
BENCHMARK(BM_Tick)
    ->ArgsProduct({{101}, {1, 2}})
    ->ArgNames({"size", "threads"})
    ->Iterations(10000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tick)
    ->ArgsProduct({{1001}, {1, 2}})
    ->ArgNames({"size", "threads"})
    ->Iterations(500)
    ->Unit(benchmark::kMicrosecond);
