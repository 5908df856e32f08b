/*
 * Keeps a pointer to the one installed prompt and builds the shorthand calls on the virtual
 * message() and startProgram(), so an implementation supplies just the dialogs and the launching.
 * install() has to run before the first instance(), and the installed object must outlive its use.
 */
#include "platform/prompt.h"

#include "platform/programs.h"

#include <cstdio>
#include <cstdlib>

namespace {
Prompt *g_prompt = nullptr;
}

QString Prompt::defaultTitle() {
    return QStringLiteral("提示信息");
}

Prompt &Prompt::instance() {
    if (!g_prompt) {
        std::fputs("Prompt::instance(): no prompt installed\n", stderr);
        std::abort();
    }
    return *g_prompt;
}

// The returned pointer lets a caller put the earlier prompt back; null leaves none installed.
Prompt *Prompt::install(Prompt *p) {
    Prompt *old = g_prompt;
    g_prompt = p;
    return old;
}

void Prompt::information(const QString &text, const QString &title) {
    message(title, text, Icon::Information, Ok);
}

void Prompt::warning(const QString &text, const QString &title) {
    message(title, text, Icon::Warning, Ok);
}

void Prompt::error(const QString &text, const QString &title) {
    message(title, text, Icon::Error, Ok);
}

void Prompt::plain(const QString &text, const QString &title) {
    message(title, text, Icon::None, Ok);
}

Prompt::Button Prompt::question(const QString &text, Buttons buttons, const QString &title,
                                Button defaultButton) {
    return message(title, text, Icon::Question, buttons, defaultButton);
}

bool Prompt::confirmDestructive(const QString &text, Buttons buttons, const QString &title) {
    // The refusing button is added to the box if the caller left it out, so the default is a
    // button that is shown: Yes | No defaults to No, and Ok alone becomes Ok | Cancel.
    const Button refusal = buttons.testFlag(No) ? No : Cancel;
    const Button answer = message(title, text, Icon::Question, buttons | refusal, refusal);
    return answer == Ok || answer == Yes;
}

bool Prompt::startCalculator() {
    const QString program = programs::findCalculator();
    if (program.isEmpty()) {
        information(QStringLiteral("找不到计算器程序：请安装 %1 之一。")
                        .arg(programs::calculatorNames().join(QStringLiteral("、"))));
        return false;
    }
    if (startProgram(program, {}))
        return true;
    information(QStringLiteral("不能启动计算器程序“%1”。").arg(program));
    return false;
}
