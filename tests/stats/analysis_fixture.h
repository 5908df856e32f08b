#pragma once

#include "tests/support/print_to.h"
#include "tests/support/test_db.h"
#include "tests/support/test_home.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

// A fresh program folder whose grade database (the template copy) is open under a connection of
// its own, with helpers that build score tables, answer keys and name tables.
class AnalysisDb {
public:
    QSqlDatabase db() const { return m_db.db(); }
    const TestHome &home() const { return m_home; }
    QString gradePath() const { return m_home.templatePath(); }

    void exec(const QString &sql, const QVariantList &values = {}) const { m_db.exec(sql, values); }
    // Every row of a query, columns joined by "|" (NULL as "~").
    QStringList rows(const QString &sql, const QVariantList &values = {}) const {
        return m_db.rows(sql, values);
    }

    // Score table "cj" + kmid.
    void scoreTable(const QString &kmid) const;
    // One row of score table kmid; zcj as given (an invalid QVariant stores NULL), da NULL when
    // given an invalid QVariant.
    void examinee(const QString &kmid, const QString &kh, const QString &xm, const QString &bjdm,
                  const QString &gsbz, const QVariant &da, const QVariant &zcj) const;
    // Key table kmid + paper with one row per letters entry, th from 1.
    void key(const QString &kmid, QChar paper, const QStringList &letters) const;

private:
    TestHome m_home;
    TestDb m_db{m_home.templatePath()};
};
