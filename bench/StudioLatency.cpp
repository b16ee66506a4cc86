#include "PictureView.h"
#include "StudioLargeRun.h"
#include "StudioWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The time from a real key to the repaint of the studio's picture that shows it, while a
// 1001 x 1001 crystal grows in binary64 as fast as it goes.
//   studio_latency [threads] [keys]     (2 and 40 by default), on the X server named by DISPLAY
// The keys are "plus" and "minus" in turn, the zoom keys of the picture, sent by
// `xdotool key --window`; no window manager is needed. Each key is timed from just before
// xdotool starts, so the figure holds xdotool's own start and its trip through the X server too;
// the two parts, before and after the key reaches the window, are printed apart.

namespace {

using TClock = std::chrono::steady_clock;

constexpr int Side = LargeRunSide;
constexpr int GrowthMs = 2000;
// A key that shows nothing by then is counted as lost.
constexpr int LostAfterMs = 5000;

double MsBetween(TClock::time_point from, TClock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Runs the event loop until done() holds or ms pass; whether it held.
bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Watches one key on its way: when Qt delivered it to the window's widgets, and when the first
// paint of the picture that shows its zoom ended. The paint is timed by delivering it from the
// filter itself: the view's own event() runs inside this call, within the same paint context the
// repaint manager set up, so the time taken after it returns is the end of the repaint that shows
// the key; returning true then keeps the view from painting twice. The X server's flush that
// follows is not in it.
class TKeyToPaint : public QObject {
public:
    // stepShown: the step of the picture the view holds.
    TKeyToPaint(TPictureView* view, std::function<std::int32_t()> stepShown)
        : view_(view), stepShown_(std::move(stepShown)) {}

    void Arm() {
        zoomBefore_ = view_->Zoom();
        reached_.reset();
        painted_.reset();
        armed_ = true;
    }
    bool Done() const { return painted_.has_value(); }
    const std::optional<TClock::time_point>& Reached() const { return reached_; }
    const std::optional<TClock::time_point>& Painted() const { return painted_; }
    // Paints of a new step of the growth, and the longest time between two of them.
    int Frames() const { return frames_; }
    double LongestFrameGapMs() const { return longestGapMs_; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched == view_ && type == QEvent::Paint)
            NoteFrame();
        if (!armed_)
            return false;
        if (!reached_ && (type == QEvent::ShortcutOverride || type == QEvent::KeyPress ||
                          type == QEvent::Shortcut))
            reached_ = TClock::now();
        if (watched != view_ || type != QEvent::Paint || view_->Zoom() == zoomBefore_)
            return false;
        static_cast<QObject*>(view_)->event(event);
        painted_ = TClock::now();
        armed_ = false;
        return true;
    }

private:
    void NoteFrame() {
        const std::int32_t step = stepShown_();
        if (step == lastStep_)
            return;
        const TClock::time_point now = TClock::now();
        if (frames_ > 0)
            longestGapMs_ = std::max(longestGapMs_, MsBetween(lastFrame_, now));
        ++frames_;
        lastStep_ = step;
        lastFrame_ = now;
    }

    TPictureView* view_;
    std::function<std::int32_t()> stepShown_;
    bool armed_ = false;
    double zoomBefore_ = 0;
    std::optional<TClock::time_point> reached_;
    std::optional<TClock::time_point> painted_;
    int frames_ = 0;
    std::int32_t lastStep_ = -1;
    TClock::time_point lastFrame_;
    double longestGapMs_ = 0;
};

// Starts `xdotool key --window id key` without waiting for it; its process id, or -1.
pid_t SendKey(const QByteArray& window, const char* key) {
    QByteArray program("xdotool");
    QByteArray verb("key");
    QByteArray option("--window");
    QByteArray windowId(window);
    QByteArray keyName(key);
    char* arguments[] = {program.data(),  verb.data(),    option.data(),
                         windowId.data(), keyName.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, arguments, environ) != 0)
        return -1;
    return pid;
}

// Whether the xdotool started as pid ended well.
bool Reaped(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    // Nearest rank.
    const auto rank =
        static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void PrintSpread(const char* what, const std::vector<double>& ms) {
    if (ms.empty())
        return;
    std::printf("%s: median %.1f ms, 90th percentile %.1f ms, max %.1f ms\n", what, Median(ms),
                Percentile(ms, 0.9), *std::max_element(ms.begin(), ms.end()));
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("studio_latency: DISPLAY names no X server (run it under Xvfb)\n", stderr);
        return 2;
    }
    // A real X server, whatever platform the environment asks for: the keys come through it.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    const int threads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    const int keys = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;

    TStudioWindow window(threads);
    ChooseLargeRun(window);
    window.show();
    window.activateWindow();
    auto* view = window.findChild<TPictureView*>();
    auto* play = window.findChild<QPushButton*>(QStringLiteral("PlayButton"));
    if (!view || !play) {
        std::fputs("studio_latency: the studio has no picture view or play button\n", stderr);
        return 1;
    }
    view->setFocus();
    const auto grownFrame = [&] {
        return window.Frame() && window.Frame()->Setup.Cols == Side &&
               window.Frame()->Error.empty();
    };
    if (!WaitFor([&] { return window.windowHandle()->isExposed() && window.isActiveWindow(); },
                 20000) ||
        !WaitFor(grownFrame, 20000)) {
        std::fputs("studio_latency: the window did not show a 1001 x 1001 run\n", stderr);
        return 1;
    }
    play->click();
    WaitFor([] { return false; }, GrowthMs);
    if (!WaitFor([&] { return window.Frame()->Running && window.Frame()->Step > 0; }, 20000)) {
        std::fputs("studio_latency: the run is not growing\n", stderr);
        return 1;
    }

    TKeyToPaint watch(view, [&window] { return window.Frame()->Step; });
    application.installEventFilter(&watch);
    const QByteArray windowId = QByteArray::number(window.winId());
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> pauseMs(100, 200);
    std::vector<double> sentToPainted;
    std::vector<double> reachedToPainted;
    std::vector<double> sentToReached;
    int lost = 0;
    const std::int32_t firstStep = window.Frame()->Step;
    const TClock::time_point from = TClock::now();
    for (int i = 0; i < keys; ++i) {
        const char* key = i % 2 == 0 ? "plus" : "minus";
        const TClock::time_point sent = TClock::now();
        watch.Arm();
        const pid_t xdotool = SendKey(windowId, key);
        if (xdotool < 0) {
            std::fputs("studio_latency: cannot start xdotool\n", stderr);
            return 2;
        }
        const bool shown = WaitFor([&] { return watch.Done(); }, LostAfterMs);
        if (!Reaped(xdotool)) {
            std::fprintf(stderr, "studio_latency: xdotool key %s failed\n", key);
            return 2;
        }
        if (!shown) {
            ++lost;
        } else {
            sentToPainted.push_back(MsBetween(sent, *watch.Painted()));
            if (watch.Reached()) {
                sentToReached.push_back(MsBetween(sent, *watch.Reached()));
                reachedToPainted.push_back(MsBetween(*watch.Reached(), *watch.Painted()));
            }
        }
        WaitFor([] { return false; }, pauseMs(random));
    }
    const double seconds = std::chrono::duration<double>(TClock::now() - from).count();
    const std::int32_t steps = window.Frame()->Step - firstStep;
    application.removeEventFilter(&watch);

    std::printf("studio %d x %d double, %d threads, picture view %d x %d, platform %s\n", Side,
                Side, threads, view->width(), view->height(),
                qPrintable(QGuiApplication::platformName()));
    std::printf("keys sent: %d (plus and minus in turn), shown: %zu, lost: %d\n", keys,
                sentToPainted.size(), lost);
    PrintSpread("xdotool started -> repaint ended", sentToPainted);
    PrintSpread("of which xdotool started -> key event received", sentToReached);
    PrintSpread("and key event received -> repaint ended", reachedToPainted);
    std::printf("each, xdotool started -> repaint ended (ms):");
    for (const double ms : sentToPainted)
        std::printf(" %.1f", ms);
    std::printf("\n");
    std::printf("meanwhile: steps %d to %d in %.2f s, %.1f ticks/s; %d frames of the growth "
                "painted, at most %.0f ms apart\n",
                firstStep, firstStep + steps, seconds, steps / seconds, watch.Frames(),
                watch.LongestFrameGapMs());
    return lost == 0 ? 0 : 1;
}
