#pragma once

#include "data/tdm.h"
#include "tests/support/print_to.h"
#include "tests/support/test_home.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

// The world most tests stand in: a fresh program folder and the data module open on its system
// database. A test adds the exams, grades and subjects it needs, connects a grade's database as
// choosing the grade in a window does (a copy of the template), and runs statements on either
// database (runQuery, queryValue and queryRows of query_rows.h).
class TestWorld {
public:
    TestWorld();
    ~TestWorld();
    TestWorld(const TestWorld &) = delete;
    TestWorld &operator=(const TestWorld &) = delete;

    QSqlDatabase sysdb() const { return dm->sysdb(); }
    // Connects the database of the named grade when it is not yet, and returns it.
    QSqlDatabase gradedb(const QString &grade) const;

    // An exam row; the active one when asked.
    void addExam(int id, const QString &name, bool active = false,
                 const QString &date = QStringLiteral("2026-06-01")) const;
    void addGrade(const QString &code, const QString &name) const;
    // Subjects as {code, name} pairs, none a combined paper.
    void addSubjects(const QList<std::pair<int, QString>> &subjects) const;
    // The database of grade number n of an exam, copied from the template where connecting the
    // grade looks for it; returns its path.
    QString addGradeDatabase(const QString &exam, int n) const;

    TestHome home;
    std::unique_ptr<Tdm> dm;
};
