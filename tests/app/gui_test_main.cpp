// GoogleTest main for the dialog tests: one QApplication for the whole run (the platform comes
// from QT_QPA_PLATFORM, offscreen under ctest). Listing the tests needs no window system.

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
