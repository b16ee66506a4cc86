#include "GrowthModel.h"

#include <benchmark/benchmark.h>

#include <cmath>

// One whole tick (growth step, freezing, grey pass) of the default run: background 0.3, supply
// 0.002, on the given number of worker threads.
// The lattice starts over every 500 ticks, as a run does, so the figure is the mean over a run's
// ticks rather than over a crystal grown far beyond one.
static void Ticks(benchmark::State& state, TLatticeKind kind, std::int32_t cols,
                  std::int32_t rows) {
    const auto threads = static_cast<int>(state.range(1));
    const VapourReader background = [] { return 0.3L; };
    const VapourReader supply = [] { return 0.002L; };
    TGrowthModel model(cols, rows, kind, threads);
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
    state.counters["per_cell"] = benchmark::Counter(static_cast<double>(cols) * rows,
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
static void BM_Tick(benchmark::State& state) {
    const auto size = static_cast<std::int32_t>(state.range(0));
    Ticks(state, TLatticeKind::Square, size, size);
}

// The six-neighbour lattice with as many columns and the even row count that keeps the picture
// square (116 rows for 101 columns).
static void BM_HexTick(benchmark::State& state) {
    const auto cols = static_cast<std::int32_t>(state.range(0));
    const auto rows = static_cast<std::int32_t>(std::lround(cols * 2 / std::sqrt(3.0) / 2) * 2);
    Ticks(state, TLatticeKind::Hex, cols, rows);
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
BENCHMARK(BM_HexTick)
    ->ArgsProduct({{101}, {1, 2}})
    ->ArgNames({"cols", "threads"})
    ->Iterations(10000)
    ->Unit(benchmark::kMicrosecond);

// Building a lattice and its reset, as a run starts: the memory it takes and the background
// written into it, on the given number of worker threads. Beside BM_Tick at the same size it
// says how much of a short run is set-up.
static void BM_SetUp(benchmark::State& state) {
    const auto size = static_cast<std::int32_t>(state.range(0));
    const auto threads = static_cast<int>(state.range(1));
    for (auto _ : state) {
        TGrowthModel model(size, size, TLatticeKind::Square, threads);
        model.ResetGrid([] { return 0.3L; });
        benchmark::DoNotOptimize(model.Vapours().data());
    }
}
BENCHMARK(BM_SetUp)
    ->ArgsProduct({{1001}, {1, 2}})
    ->ArgNames({"size", "threads"})
    ->Unit(benchmark::kMillisecond);
