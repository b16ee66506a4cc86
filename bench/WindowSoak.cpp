#include "CellForm.h"
#include "ErrorReport.h"
#include "LineChart.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// The real window left to its own timer for many ticks: after each automatic stop the run is
// started again with "start / stop", carried past step 1000 (where the chart is full), then
// restarted with "new Setup", which brings the next automatic stop. Resident memory is sampled
// every 1000 ticks; the program fails on any reported error, a chart beyond its capacity, or
// growth of more than 1 MiB after the first thousand ticks.
//   window_soak [ticks]     (offscreen unless QT_QPA_PLATFORM names another platform)

namespace {

long ResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const long total = argc > 1 ? std::max(1000L, std::atol(argv[1])) : 5000;

    int errors = 0;
    SetErrorReporter([&](QWidget*, const QString& text) {
        std::fprintf(stderr, "error reported: %s\n", qPrintable(text));
        ++errors;
    });

    TForm1 form;
    form.show();
    long ticks = 0;
    long baseline = 0;
    long peak = 0;
    std::size_t mostElements = 0;
    int automaticStops = 0;
    // Connected after the window's own handler, so it sees each tick's outcome.
    QObject::connect(form.Timer1, &QTimer::timeout, &application, [&] {
        ++ticks;
        mostElements = std::max(mostElements, form.Chart1->Elements().size());
        if (ticks % 1000 == 0) {
            const long rss = ResidentKiB();
            if (ticks == 1000)
                baseline = rss;
            peak = std::max(peak, rss);
            std::printf("tick %6ld: step %4d, %4zu chart elements, resident %ld KiB\n", ticks,
                        form.StepCount, form.Chart1->Elements().size(), rss);
            std::fflush(stdout);
        }
        if (ticks >= total || errors > 0) {
            application.quit();
            return;
        }
        if (!form.Timer1->isActive()) {
            ++automaticStops;
            form.B_stop->click();
        } else if (form.StepCount >= 1100) {
            form.B_setup->click();
        }
    });
    QTimer::singleShot(600000, &application, [&] { application.exit(3); });
    if (application.exec() != 0)
        return 3;

    const long final = ResidentKiB();
    const long growth = std::max(peak, final) - baseline;
    std::printf("%ld ticks, %d automatic stops, at most %zu chart elements\n", ticks,
                automaticStops, mostElements);
    std::printf("resident after 1000 ticks %ld KiB, peak %ld KiB, final %ld KiB, growth %ld KiB\n",
                baseline, std::max(peak, final), final, growth);
    const bool ok = errors == 0 && mostElements <= TLineChart::MaxElements && growth <= 1024;
    std::printf("%s\n", ok ? "soak passed" : "soak FAILED");
    return ok ? 0 : 1;
}
