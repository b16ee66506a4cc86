#include "StudioLargeRun.h"
#include "StudioWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>

// The studio's ticks per second at 1001 x 1001 in binary64, as fast as it goes, shown: from the
// click that starts the growth to the frame of step S, after which the program quits, so that
// its whole run can be timed against
//   frostbloom-run --cols 1001 --rows 1001 --precision double --threads T --steps S
//   studio_tick_rate [threads] [steps]     (2 and 600 by default; offscreen unless
//                                           QT_QPA_PLATFORM names another platform)
// The growth goes through "Run to": it ticks unpaced, with the same frames, as Play does at "as
// fast as it goes", and it stops on step S exactly, as the runner's --steps does.

namespace {

constexpr int Side = LargeRunSide;

// CPU seconds of the calling thread, or of the whole process.
double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Calls check after every queued call the window takes: the engine hands each frame over so,
// and the frame of step S is forced out, so none is missed.
class TFrameWatch : public QObject {
public:
    explicit TFrameWatch(std::function<void()> check) : check_(std::move(check)) {}

    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::MetaCall)
            QTimer::singleShot(0, this, check_);
        return false;
    }

private:
    std::function<void()> check_;
};

} // namespace

int main(int argc, char* argv[]) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int threads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    const int steps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 600;

    TStudioWindow window(threads);
    auto* runToBox = window.findChild<QSpinBox*>(QStringLiteral("RunToBox"));
    auto* runTo = window.findChild<QPushButton*>(QStringLiteral("RunToButton"));
    if (!runToBox || !runTo) {
        std::fputs("studio_tick_rate: the studio has no \"Run to\" field or button\n", stderr);
        return 1;
    }
    ChooseLargeRun(window);
    runToBox->setValue(steps);
    window.show();

    QElapsedTimer growing;
    qint64 startedAt = 0;
    double windowCpuFrom = 0;
    double processCpuFrom = 0;
    int result = 3;
    bool done = false;
    TFrameWatch watch([&] {
        const auto& frame = window.Frame();
        // Checks queued before the quit still come.
        if (done || !frame || frame->Setup.Cols != Side)
            return;
        if (!frame->Error.empty()) {
            std::fprintf(stderr, "studio_tick_rate: the run stopped: %s\n", frame->Error.c_str());
            done = true;
            application.exit(1);
        } else if (!growing.isValid() && frame->Step == 0) {
            startedAt = sinceStart.nsecsElapsed();
            growing.start();
            windowCpuFrom = CpuSeconds(RUSAGE_THREAD);
            processCpuFrom = CpuSeconds(RUSAGE_SELF);
            runTo->click();
        } else if (growing.isValid() && frame->Step >= steps && !frame->Running) {
            const double seconds = static_cast<double>(growing.nsecsElapsed()) / 1e9;
            std::printf("studio %d x %d double, %d threads, platform %s: start-up %.3f s, "
                        "step %d (count %d) in %.3f s, %.1f ticks/s\n",
                        Side, Side, threads, qPrintable(QGuiApplication::platformName()),
                        static_cast<double>(startedAt) / 1e9, frame->Step, frame->Count, seconds,
                        frame->Step / seconds);
            // Where the cores went meanwhile: the window's thread takes them from the ticks.
            std::printf("CPU meanwhile: %.3f s in all, %.3f s of it on the window's thread\n",
                        CpuSeconds(RUSAGE_SELF) - processCpuFrom,
                        CpuSeconds(RUSAGE_THREAD) - windowCpuFrom);
            result = frame->Step == steps ? 0 : 1;
            done = true;
            application.quit();
        }
    });
    window.installEventFilter(&watch);
    // A run that hangs is a result too.
    QTimer::singleShot(600000, &application, [&] {
        std::fputs("studio_tick_rate: no frame of the last step within 10 minutes\n", stderr);
        application.exit(2);
    });
    const int exitCode = QApplication::exec();
    return exitCode != 0 ? exitCode : result;
}
