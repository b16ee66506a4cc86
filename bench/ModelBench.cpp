#include "GrowthModel.h"

#include <benchmark/benchmark.h>

// One tick of the default run (background 0.3, supply 0.002), measured once the crystal has grown
// for a while so that receptive cells and supply reads are as in a real run.
static void BM_Tick(benchmark::State& state)
{
    const auto size = static_cast<std::int32_t>(state.range(0));
    TGrowthModel model(size, size);
    model.CreateCells([] { return 0.3L; });
    const VapourReader supply = [] { return 0.002L; };
    for (int warm = 0; warm < 100; ++warm) {
        model.GrowthSubstep(supply);
        model.FreezeCells();
    }
    for (auto _ : state) {
        model.GrowthSubstep(supply);
        model.FreezeCells();
    }
    const double cells = static_cast<double>(size) * size;
    state.counters["per_cell"] = benchmark::Counter(
        cells,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Tick)->Arg(101)->Arg(1001)->Unit(benchmark::kMicrosecond);
