#include "CellForm.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// Qt aborts with a long message when it finds no display; say plainly what to do instead.
bool DisplayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    if (!DisplayAvailable()) {
        std::fputs("frostbloom: no display found (DISPLAY and WAYLAND_DISPLAY are not set); "
                   "use frostbloom-run to grow a crystal without a window.\n",
                   stderr);
        return 1;
    }
    QApplication application(argc, argv);
    TForm1 Form1;
    Form1.show();
    return application.exec();
}
