/*
 * Runs the test window as a modal dialog and turns its result into the exit code.
 */
#include "platform/prompt.h"
#include "platform/ui/application_setup.h"
#include "reader/driver_transport.h"
#include "readertest/kvomr_window.h"

#include <QDialog>

int main(int argc, char **argv) {
    return runApplication(argc, argv, [] {
        // The link library's own boxes go through the prompt as well.
        LinkAlertScope alerts([](const QString &title, const QString &text) {
            Prompt::instance().message(title, text, Prompt::Icon::None, Prompt::Ok);
        });
        auto window = createTestWindow();
        const int code = window->exec();
        // Accepted and Rejected are 1 and 0, so an ordinary close must be mapped to 0.
        return code == QDialog::Accepted || code == QDialog::Rejected ? 0 : code;
    });
}
