/*
 * Fills a grade database for the analysis tests; examinee needs the subject's score table to exist
 * already, while key creates its own table when it is absent.
 */
#include "analysis_fixture.h"

#include "data/sql.h"
#include "data/tables.h"
#include "reading/answer_key.h"
#include "reading/score_tables.h"
#include "tests/support/query_rows.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

void AnalysisDb::scoreTable(const QString &kmid) const {
    QString error;
    EXPECT_TRUE(CreatCjkTablb(db(), kmid, &error)) << error.toStdString();
}

void AnalysisDb::examinee(const QString &kmid, const QString &kh, const QString &xm, const QString &bjdm,
                          const QString &gsbz, const QVariant &da, const QVariant &zcj) const {
    // An invalid answer or score is bound as a typed null, so the row holds no value rather than
    // 0.
    exec(QStringLiteral("INSERT INTO cj%1(kh, xm, bjdm, gsbz, da, zcj) VALUES (?,?,?,?,?,?)").arg(kmid),
         {kh, xm, bjdm, gsbz, da.isValid() ? da : QVariant(QMetaType::fromType<QString>()),
          zcj.isValid() ? zcj : QVariant(QMetaType::fromType<double>())});
}

void AnalysisDb::key(const QString &kmid, QChar paper, const QStringList &letters) const {
    const QString table = tables::key(kmid, paper);
    if (!hasTable(db(), table)) {
        EXPECT_TRUE(creatTable(db(), table));
    }
    // Questions are numbered from 1 in list order, so letters[0] belongs to question 1.
    for (int i = 0; i < letters.size(); ++i)
        exec(QStringLiteral("INSERT INTO \"%1\"(th, DA) VALUES (?, ?)").arg(table), {i + 1, letters[i]});
}
