#include "CellForm.h"
#include "CellImage.h"
#include "ErrorReport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Wall time of the real window from start-up to its automatic stop at step 500: the window is
// built, shown and left to its own timer; the program quits on the tick that stops the run.
//   window_run_time [runs]     (offscreen unless QT_QPA_PLATFORM names another platform)

namespace {

class TPaintCounter : public QObject {
public:
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    SetErrorReporter([&](QWidget*, const QString& text) {
        std::fprintf(stderr, "error reported: %s\n", qPrintable(text));
        application.exit(2);
    });

    std::vector<double> seconds;
    for (int run = 1; run <= runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        TForm1 form;
        form.show();
        TPaintCounter counter;
        form.CellImage->installEventFilter(&counter);
        // Connected after the window's own handler, so it sees the tick's outcome.
        QObject::connect(form.Timer1, &QTimer::timeout, &application, [&] {
            if (!form.Timer1->isActive())
                application.quit();
        });
        QTimer::singleShot(60000, &application, [&] { application.exit(3); });
        const int result = application.exec();
        const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        if (result != 0 || form.StepCount != TForm1::StopStep)
            return result != 0 ? result : 4;
        seconds.push_back(elapsed);
        std::printf("run %d: %.3f s to the stop at \"%s\", %d repaints of the picture\n", run,
                    elapsed, qPrintable(form.lbl_Steps->text()), counter.Paints);
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("median %.3f s, fastest %.3f s, slowest %.3f s over %d runs\n",
                seconds[seconds.size() / 2], seconds.front(), seconds.back(), runs);
    return 0;
}
