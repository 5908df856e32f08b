#pragma once

#include "tests/support/print_to.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_world.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// A fresh program folder with the shipped databases, a scripted prompt, the data module on them,
// and a private trash folder (XDG_DATA_HOME) so deleted exams never reach the user's trash.
class AdminWorld : public ::testing::Test, protected TestWorld {
protected:
    AdminWorld();
    ~AdminWorld() override;

    // Runs a statement on the system database.
    void exec(const QString &sql, const QVariantList &values = {});
    QVariant scalar(const QString &sql, const QVariantList &values = {});

    QTemporaryDir dataHome;
    ScriptedPrompt prompt;

private:
    QByteArray m_oldDataHome;
    bool m_hadDataHome = false;
};
