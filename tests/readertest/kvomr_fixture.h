#pragma once

#include "readertest/kvomr_window.h"
#include "tests/support/named_child.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/simulated_reader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// The test program's window over the simulated reader, with its folders in a fresh temp folder.
class KvomrTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A text format file with the required first line.
    QString writeFormat(const QString &name = QStringLiteral("fmt.txt"));
    QString file(const QString &relative) const { return dir.filePath(relative); }
    void makeWindow();
    template <typename T> T *child(const QString &name) { return namedChild<T>(*form, name); }

    QTemporaryDir dir;
    KvomrPlaces places;
    ScriptedPrompt prompt;
    std::unique_ptr<SimulatedReaderLink> link;
    std::unique_ptr<TForm1> form;
};
