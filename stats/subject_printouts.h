#pragma once

#include "stats/subject_lists.h"
#include "stats/subject_query.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

// What the single-subject query hands its printed lists: the titles made of its state and the
// rows it shows, read afresh from the database in the query's order, so a printout never moves the
// grid's current row.

// The titles: the exam name, the grade and subject names, the order, and the class label while the
// class list is enabled (a label left from an earlier class choice never names classes in a title
// over the whole grade).
SubjectListTitles printoutTitles(const SubjectQuery &query, const QString &examName);

// The rows the query shows, in its order. Raises DbError.
QList<SubjectListRow> printoutRows(const QSqlDatabase &db, const SubjectQuery &query);
