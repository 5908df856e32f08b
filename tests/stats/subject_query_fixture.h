#pragma once

#include "data/paged_rows_model.h"
#include "stats/scores/subject_query.h"
#include "tests/support/print_to.h"
#include "tests/support/test_db.h"
#include "tests/support/test_home.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

// A program folder with the system database and a grade database open under connections of their
// own, and subject 1's score table "cj1" created empty. Rows go in through exec.
class SubjectDbs {
public:
    SubjectDbs();

    QSqlDatabase sys() const { return m_sys.db(); }
    QSqlDatabase grade() const { return m_grade.db(); }
    // Runs a statement on the grade (resp. system) database; fails the test when refused.
    void exec(const QString &sql, const QVariantList &values = {}) const { m_grade.exec(sql, values); }
    void execSys(const QString &sql, const QVariantList &values = {}) const { m_sys.exec(sql, values); }
    // Score rows of cj1 as "kh|xm|bjdm|zcj|njmc|bjmc" (NULL as "~").
    void addScore(const QString &kh, const QVariant &bjdm, const QVariant &zcj, const QVariant &njmc = {},
                  const QVariant &bjmc = {}, const QString &xm = {}) const;
    // The exam numbers the query shows, in its order, read through the grid model.
    QStringList examNumbers(const SubjectQuery &query) const;
    // Every row of a grade query, columns joined by "|", NULL as "~".
    QStringList rows(const QString &sql, const QVariantList &values = {}) const {
        return m_grade.rows(sql, values);
    }

    // A query state on subject 1, every row.
    static SubjectQuery subjectOne();

private:
    TestHome m_home;
    TestDb m_sys{m_home.sysdataPath()};
    TestDb m_grade{m_home.templatePath()};
};
