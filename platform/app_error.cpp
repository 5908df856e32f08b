/*
 * Puts error texts before the user through the shared Prompt.
 */
#include "platform/app_error.h"

#include "platform/prompt.h"

#include <QtGlobal>

void showUncaughtError(const QString &text) {
    // Titled as the system's other boxes.
    Prompt::instance().message(Prompt::defaultTitle(), text, Prompt::Icon::Error, Prompt::Ok);
}

void showInternalError(const char *what) {
    // The fixed format prints percent signs in what literally.
    qWarning("internal error: %s", what);
    showUncaughtError(QStringLiteral("程序内部出错，此操作已停止。"));
}
