#include <QGuiApplication>

#include <gtest/gtest.h>

// The sheet draws text, which needs Qt Gui; like the runner, the tests ask for the offscreen
// platform themselves so that they run without a display.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    int qtArgc = 3;
    char platformOption[] = "-platform";
    char platformName[] = "offscreen";
    char* qtArgv[] = {argv[0], platformOption, platformName, nullptr};
    QGuiApplication application(qtArgc, qtArgv);
    return RUN_ALL_TESTS();
}
