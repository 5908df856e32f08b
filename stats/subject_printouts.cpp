/*
 * Prepares the single-subject query's printed lists: one function copies the query state into
 * titles, the other runs its SQL with the bound values and converts the result to rows.
 */
#include "stats/subject_printouts.h"

#include "data/sql.h"

#include <QSqlQuery>

SubjectListTitles printoutTitles(const SubjectQuery &query, const QString &examName) {
    SubjectListTitles titles;
    titles.examName = examName;
    titles.gradeName = query.grade;
    titles.subjectName = query.subject;
    titles.classLabel = query.classLabel();
    titles.order = int(query.order);
    return titles;
}

QList<SubjectListRow> printoutRows(const QSqlDatabase &db, const SubjectQuery &query) {
    QSqlQuery rows = sql::exec(db, query.sql(), query.values);
    return subjectListRows(rows);
}
