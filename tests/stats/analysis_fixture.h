#pragma once

#include "tests/support/test_home.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <ostream>

// A fresh program folder whose grade database (the template copy) is open under a connection of
// its own, with helpers that build score tables, answer keys and name tables.
class AnalysisDb {
public:
    AnalysisDb();
    ~AnalysisDb();
    AnalysisDb(const AnalysisDb &) = delete;
    AnalysisDb &operator=(const AnalysisDb &) = delete;

    QSqlDatabase db() const;
    const TestHome &home() const { return m_home; }
    QString gradePath() const { return m_home.templatePath(); }

    void exec(const QString &sql, const QVariantList &values = {}) const;
    // Every row of a query, columns joined by "|" (NULL as "~").
    QStringList rows(const QString &sql, const QVariantList &values = {}) const;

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
    QString m_connection;
};

inline void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << text.toStdString() << '"';
}
