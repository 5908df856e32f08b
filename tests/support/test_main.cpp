// GoogleTest main for every test program: windows and models need a QApplication, which
// CTest runs on the offscreen platform.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
