#include "platform/app_error.h"

#include "platform/prompt.h"

void showUncaughtError(const QString &text) {
    // The title is the application's own, as a default error report would carry it.
    Prompt::instance().message(QStringLiteral("Tessarine"), text, Prompt::Icon::Error, Prompt::Ok);
}
