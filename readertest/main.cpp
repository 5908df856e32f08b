#include "platform/application_setup.h"
#include "platform/qt_prompt.h"
#include "reader/driver_transport.h"
#include "readertest/kvomr_window.h"

#include <QApplication>
#include <QStyleFactory>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    prepareApplication(app);
    QtPrompt prompt;
    Prompt *previous = Prompt::install(&prompt);
    int code = 0;
    {
        // The link library's own boxes go through the prompt as well.
        LinkAlertScope alerts([](const QString &title, const QString &text) {
            Prompt::instance().message(title, text, Prompt::Icon::None, Prompt::Ok);
        });
        auto window = createTestWindow();
        code = window->exec();
    }
    Prompt::install(previous);
    return code == QDialog::Accepted || code == QDialog::Rejected ? 0 : code;
}
