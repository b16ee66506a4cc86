#include "CellForm.h"
#include "CellImage.h"
#include "LatticePicture.h"

#include <QApplication>
#include <QImage>
#include <QTimer>

#include <benchmark/benchmark.h>

// The window's own passes at its built-in size (101 x 101), on the real TForm1 with its fields
// read as in a run. Each benchmark walks through runs of 500 ticks, resetting between them
// outside the timing, so that the crystal is measured at the sizes a real run goes through.

namespace {

constexpr int RunLength = TForm1::StopStep;

// Sets the window up stopped: the benchmarks drive the passes themselves.
void Prepare(TForm1& form) {
    form.Timer1->stop();
}

void NextRunIfDone(benchmark::State& state, TForm1& form, int& step) {
    if (step < RunLength)
        return;
    state.PauseTiming();
    form.B_setupClick(nullptr);
    step = 0;
    state.ResumeTiming();
}

// One tick without the chart: GrowthSubstep, FreezeCells, DrawCells.
void BM_WindowTick(benchmark::State& state) {
    TForm1 form;
    Prepare(form);
    int step = 0;
    for (auto _ : state) {
        NextRunIfDone(state, form, step);
        form.GrowthSubstep();
        form.FreezeCells();
        form.DrawCells();
        ++step;
    }
}
BENCHMARK(BM_WindowTick)->Unit(benchmark::kMicrosecond);

// The whole tick handler: the passes, the count and the step label.
void BM_Timer1Timer(benchmark::State& state) {
    TForm1 form;
    Prepare(form);
    int step = 0;
    for (auto _ : state) {
        NextRunIfDone(state, form, step);
        form.Timer1Timer(nullptr);
        ++step;
    }
}
BENCHMARK(BM_Timer1Timer)->Unit(benchmark::kMicrosecond);

// Runs of the model's whole tick on the window's threads, with constant readers instead of the
// fields; after each tick, paint (if any) is called with the model.
template <class Paint> void ModelTicks(benchmark::State& state, Paint&& paint) {
    TGrowthModel model(101, 101, TLatticeKind::Square, TForm1::WindowThreads());
    const VapourReader background = [] { return 0.3L; };
    const VapourReader supply = [] { return 0.002L; };
    model.ResetGrid(background);
    int step = 0;
    for (auto _ : state) {
        if (step == RunLength) {
            state.PauseTiming();
            model.ResetGrid(background);
            step = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(model.Tick(supply));
        paint(model);
        ++step;
    }
}

// The model's tick alone: what the window adds to it is the reads, the picture and the chart.
void BM_ModelTick(benchmark::State& state) {
    ModelTicks(state, [](const TGrowthModel&) {});
}
BENCHMARK(BM_ModelTick)->Unit(benchmark::kMicrosecond);

// The model's tick and the picture painted into the window's canvas, as the window's tick does
// them, without the chart and the step label: what the picture adds to the model's tick.
void BM_ModelTickAndPicture(benchmark::State& state) {
    TForm1 form;
    Prepare(form);
    ModelTicks(state,
               [&](const TGrowthModel& model) { DrawAllCells(model, form.CellImage->Canvas()); });
}
BENCHMARK(BM_ModelTickAndPicture)->Unit(benchmark::kMicrosecond);

// DrawCells alone, on the lattice halfway through a run.
void BM_DrawCells(benchmark::State& state) {
    TForm1 form;
    Prepare(form);
    for (int tick = 0; tick < RunLength / 2; ++tick)
        form.Timer1Timer(nullptr);
    for (auto _ : state)
        form.DrawCells();
}
BENCHMARK(BM_DrawCells)->Unit(benchmark::kMicrosecond);

// What the screen costs per tick: the image control painting the canvas into a window buffer.
void BM_CellImagePaint(benchmark::State& state) {
    TForm1 form;
    Prepare(form);
    form.Timer1Timer(nullptr);
    QImage buffer(form.CellImage->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        form.CellImage->render(&buffer);
        benchmark::DoNotOptimize(buffer.constBits());
    }
}
BENCHMARK(BM_CellImagePaint)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char* argv[]) {
    // A benchmark needs no screen; any platform given in the environment is used as it is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
