/*
 * Creates subject 1's score table in a grade database, writes score rows into it, and reads a
 * query's exam numbers back through PagedRowsModel, so paging and column lookup are exercised as
 * well.
 */
#include "tests/stats/subject_query_fixture.h"

#include "reading/score_tables.h"

#include <gtest/gtest.h>

SubjectDbs::SubjectDbs() {
    EXPECT_TRUE(CreatCjkTablb(grade(), QStringLiteral("1")));
}

void SubjectDbs::addScore(const QString &kh, const QVariant &bjdm, const QVariant &zcj, const QVariant &njmc,
                          const QVariant &bjmc, const QString &xm) const {
    // An empty name is bound as NULL, as are njmc and bjmc when left at their default invalid
    // QVariant.
    exec(QStringLiteral("insert into cj1 (kh, xm, bjdm, zcj, njmc, bjmc) values (?, ?, ?, ?, ?, ?)"),
         {kh, xm.isEmpty() ? QVariant() : QVariant(xm), bjdm, zcj, njmc, bjmc});
}

QStringList SubjectDbs::examNumbers(const SubjectQuery &query) const {
    PagedRowsModel model;
    model.open(grade(), query.paged(), subjectColumnTitles());
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << model.value(r, subjectColumnOf(QStringLiteral("kh"))).toString();
    return out;
}

SubjectQuery SubjectDbs::subjectOne() {
    SubjectQuery query;
    query.kmid = QStringLiteral("1");
    query.grade = QStringLiteral("初一");
    query.subject = QStringLiteral("数学");
    return query;
}
