/*
 * Builds the card text, score rows and small exam set-up that the subjective-score tests start
 * from. Card text is plain string assembly, while score rows go through a helper so that a
 * one-line row can hold a NULL. The window world fills its databases in its constructor, before a
 * test can open a window on them, and its query methods read results back as text rows.
 */
#include "subjective_fixture.h"

#include "data/sql.h"
#include "reading/score_tables.h"
#include "tests/support/query_rows.h"

#include <gtest/gtest.h>

namespace subjective_fixture {

namespace {
QVariant field(const QString &text) {
    return text == QStringLiteral("~") ? QVariant() : QVariant(text);
}
} // namespace

// Padding does not cut: a base longer than 18 characters would push the seats out of place.
QString scoreCard(const QString &base, const QStringList &seats) {
    return QStringLiteral("1") + base.rightJustified(18, QLatin1Char('.')) + seats.join(QString()) +
           QStringLiteral("...");
}

// A failed assertion leaves this function but not the calling test, and rows inserted before it
// stay in the table.
void addScoreRows(const QSqlDatabase &db, const QString &kmid, const QStringList &rows) {
    ASSERT_TRUE(CreatCjkTablb(db, kmid));
    for (const QString &row : rows) {
        const QStringList f = row.split(QLatin1Char('|'));
        ASSERT_GE(f.size(), 5) << row.toStdString();
        const bool absent = f.size() > 5 && f[5] == QStringLiteral("缺考");
        runQuery(db,
                 QStringLiteral("insert into cj") + kmid +
                     QStringLiteral(" (kh, bjdm, kgf, zgf, zcj, gsbz, qk) values (?, ?, ?, ?, ?, ?, ?)"),
                 {f[0], field(f[1]), field(f[2]), field(f[3]), field(f[4]),
                  absent ? QVariant(QStringLiteral("缺考")) : QVariant(QStringLiteral("A卷")),
                  absent ? QVariant(QStringLiteral("缺考")) : QVariant()});
    }
}

WindowWorld::WindowWorld() {
    addExam(1, QStringLiteral("期中考试"), true, QStringLiteral("2026-11-01"));
    addGrade(QStringLiteral("01"), QStringLiteral("一年级"));
    addSubjects({{0, QStringLiteral("语文")}, {1, QStringLiteral("数学")}, {2, QStringLiteral("英语")}});
}

QStringList WindowWorld::gradeRows(const QString &sql, const QVariantList &values) const {
    return queryRows(grade(), sql, values);
}

QStringList WindowWorld::sysRows(const QString &sql, const QVariantList &values) const {
    return queryRows(sysdb(), sql, values);
}

} // namespace subjective_fixture
