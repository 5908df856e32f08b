// GoogleTest main of the logic tests: painting reports and charts needs a QGuiApplication (fonts,
// pictures), never a widget. CTest runs it on the offscreen platform.
#include "platform/report/report_painter.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    // The build lists each program's tests by running it, outside CTest's environment.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Helper programs (xlsread) are built beside the programs, not beside the tests.
    if (!qEnvironmentVariableIsSet("TESSARINE_BINDIR"))
        qputenv("TESSARINE_BINDIR", TESS_BIN_DIR);
    QGuiApplication app(argc, argv);
    report::installFontSubstitutions();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
