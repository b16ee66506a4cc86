#include "GrowthChart.h"
#include "LineChart.h"

#include <QApplication>
#include <QByteArray>

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

std::int32_t Count(std::int32_t step) {
    return 3 * step + 1;
}

// The chart as a reset and the ticks of steps 0 to lastStep leave it: the segments up to
// lastStep - 1 on the picture and the one of lastStep stored after the last repaint.
void FillToStep(TLineChart& chart, std::int32_t lastStep, std::int32_t& lastDevelopedCount) {
    RestartGrowthChart(chart, [] { return 500; });
    chart.DataColor(QColor(255, 0, 0));
    lastDevelopedCount = 0;
    for (std::int32_t step = 0; step < lastStep; ++step) {
        chart.AppendLine(step - 1.0, lastDevelopedCount, step, Count(step));
        lastDevelopedCount = Count(step);
    }
    chart.ShowElements();
    chart.AppendLine(lastStep - 1.0, lastDevelopedCount, lastStep, Count(lastStep));
    lastDevelopedCount = Count(lastStep);
}

TLineChart& StartedChart(TLineChart& chart) {
    chart.Caption("number of developed cells");
    RestartGrowthChart(chart, [] { return 500; });
    ShowGrowthChartRanges(chart, [] { return 500; });
    return chart;
}

} // namespace

// The chart calls of one tick: at step 998, after which 999 segments are stored, the repaint of
// SelectLayer takes the segment of step 997 onto the picture, then the segment of 998 is stored.
// The pixels are painted later, when the event loop runs (see BM_TickChartWorkPainted).
static void BM_TickChartWork(benchmark::State& state) {
    const auto step = static_cast<std::int32_t>(state.range(0));
    TLineChart chart;
    StartedChart(chart);
    std::int32_t last = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FillToStep(chart, step - 1, last);
        state.ResumeTiming();
        PlotGrowthSegment(chart, step, last, Count(step));
    }
    benchmark::DoNotOptimize(chart.Elements().size());
}
BENCHMARK(BM_TickChartWork)->Arg(10)->Arg(998)->Unit(benchmark::kMicrosecond)->Iterations(300);

// The same tick with the chart shown, followed by the event loop's paint of the chart.
static void BM_TickChartWorkPainted(benchmark::State& state) {
    TLineChart chart;
    StartedChart(chart).show();
    std::int32_t last = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FillToStep(chart, 997, last);
        QApplication::processEvents();
        state.ResumeTiming();
        PlotGrowthSegment(chart, 998, last, Count(998));
        QApplication::processEvents();
    }
    benchmark::DoNotOptimize(chart.Elements().size());
}
BENCHMARK(BM_TickChartWorkPainted)->Unit(benchmark::kMicrosecond)->Iterations(300);

// Rendering the whole chart with a given number of segments on the picture.
static void BM_RenderChart(benchmark::State& state) {
    TLineChart chart;
    StartedChart(chart);
    std::int32_t last = 0;
    FillToStep(chart, static_cast<std::int32_t>(state.range(0)) - 1, last);
    chart.ShowElements();
    QApplication::processEvents();
    for (auto _ : state) {
        benchmark::DoNotOptimize(chart.grab());
    }
}
BENCHMARK(BM_RenderChart)->Arg(1)->Arg(999)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // Measured without a display unless one is named.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    }
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
