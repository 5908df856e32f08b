#include "platform/prompt.h"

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

Prompt::Button Prompt::question(const QString &text, Buttons buttons, const QString &title) {
    return message(title, text, Icon::Question, buttons);
}

bool Prompt::startCalculator() {
    for (const char *program : {"gnome-calculator", "kcalc", "galculator", "xcalc"}) {
        if (startProgram(QString::fromLatin1(program), {}))
            return true;
    }
    return false;
}
