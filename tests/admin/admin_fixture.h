#pragma once

#include "data/tdm.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_home.h"
#include "tests/support/when_modal.h"

#include <QTemporaryDir>

#include <functional>
#include <ostream>

// Readable QStrings in test failures.
inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}

#include <gtest/gtest.h>

// A fresh program folder with the shipped databases, a scripted prompt, the data module on them,
// and a private trash folder (XDG_DATA_HOME) so deleted exams never reach the user's trash.
class AdminWorld : public ::testing::Test {
protected:
    AdminWorld();
    ~AdminWorld() override;

    QSqlDatabase sysdb() const { return dm.sysdb(); }
    // Runs a statement on the system database.
    void exec(const QString &sql, const QVariantList &values = {});
    QVariant scalar(const QString &sql, const QVariantList &values = {});
    // Adds an exam row directly.
    void addExam(int id, const QString &name, bool active = false);
    // Creates the folder of grade n of an exam, with a grade database copied from the template.
    QString makeGradeFolder(const QString &exam, int n);

    TestHome home;
    QTemporaryDir dataHome;
    ScriptedPrompt prompt;
    Tdm dm;

private:
    QByteArray m_oldDataHome;
    bool m_hadDataHome = false;
};
