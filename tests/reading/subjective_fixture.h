#pragma once

#include "tests/support/scripted_prompt.h"
#include "tests/support/test_db.h"
#include "tests/support/test_world.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

// Helpers of the subjective-score and merge tests.
namespace subjective_fixture {

// A score card record: an unused first character, the 18-character exam-number field ending in
// base (dots before it), then the seats and a closing "...".
QString scoreCard(const QString &base, const QStringList &seats);

// Creates score table "cj" + kmid and adds rows "kh|bjdm|kgf|zgf|zcj" ("~" for NULL); a sixth
// field "缺考" makes the row an absentee's.
void addScoreRows(const QSqlDatabase &db, const QString &kmid, const QStringList &rows);

// The world of a window test: a fresh program folder, a scripted prompt, a running data module,
// the active exam "期中考试", the grade "一年级" (code 01) and the subjects 语文 (0), 数学 (1) and
// 英语 (2).
class WindowWorld : public TestWorld {
public:
    WindowWorld();

    // Connects the grade's database, as choosing the grade does, and returns it.
    QSqlDatabase grade() const { return gradedb(QStringLiteral("一年级")); }
    QStringList gradeRows(const QString &sql, const QVariantList &values = {}) const;
    QStringList sysRows(const QString &sql, const QVariantList &values = {}) const;

    ScriptedPrompt prompt;
};

} // namespace subjective_fixture
