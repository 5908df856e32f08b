#pragma once

#include <QChar>
#include <QSqlDatabase>
#include <QString>

// The names of the tables built from codes, made in one place. Each function checks that its code
// is a code (a non-empty run of ASCII digits) and raises DbError otherwise, so no typed text ever
// reaches SQL as part of a table name. The names are unquoted; pass them through sql::quoteIdent
// where they go into a statement.
namespace tables {

// The score table of subject kmid: "cj" + kmid.
QString score(const QString &kmid);
// The subjective score table of subject kmid: "cjzgf" + kmid.
QString subjective(const QString &kmid);
// The answer key table of subject kmid for paper 'A' or 'B': kmid + paper. Raises DbError for any
// other paper.
QString key(const QString &kmid, QChar paper);
// The name table of grade number n ("1" for grade code 01), in the system database: "xmk" + n.
QString names(const QString &gradeNumber);

// The grade's total score table, built by merging the subjects' score tables.
inline const QString Total = QStringLiteral("ZCj");

} // namespace tables

// True when db has a table or view named name (temporary ones included), ignoring letter case.
// With a schema (the alias of an attached database), looks in that database only. False when db is
// not open.
bool hasTable(const QSqlDatabase &db, const QString &name, const QString &schema = {});
