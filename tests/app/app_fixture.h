#pragma once

#include "app/main_window.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_home.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

// A fresh program and settings folder, a scripted prompt and a main window made on demand (so a
// test can prepare the settings it reads at creation first).
class ShellTest : public ::testing::Test {
protected:
    Tmain &window();
    // Writes a small valid picture into the program folder; returns its full path.
    QString writePicture(const QString &relative, QSize size = QSize(7, 5)) const;
    // Writes the background setting file with the given text.
    void writeBackgroundIni(const QByteArray &content) const;
    QString kvtestIni() const { return home.config() + QStringLiteral("KVtest.ini"); }

    TestHome home;
    ScriptedPrompt prompt;
    std::unique_ptr<Tmain> main;
    std::unique_ptr<QSignalSpy> ended;
};
