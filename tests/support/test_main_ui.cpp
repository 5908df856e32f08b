// GoogleTest main of the window tests: windows need a QApplication, which CTest runs on the
// offscreen platform. Dialogs and grids follow the programs' keyboard rules.
#include "platform/report/report_painter.h"
#include "platform/ui/application_setup.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    // The build lists each program's tests by running it, outside CTest's environment.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Helper programs (xlsread) are built beside the programs, not beside the tests.
    if (!qEnvironmentVariableIsSet("TESSARINE_BINDIR"))
        qputenv("TESSARINE_BINDIR", TESS_BIN_DIR);
    QApplication app(argc, argv);
    installDialogButtonRules(app);
    installKeyboardRules(app);
    report::installFontSubstitutions();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
