#include <QApplication>

#include <gtest/gtest.h>

// GoogleTest's main for the suites of widgets, with the application object they need. The platform
// comes from the test's environment (offscreen under CTest); listing the tests needs none.
int main(int argc, char* argv[]) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
