#pragma once

#include <QSqlDatabase>
#include <QString>

// The stored rows of a subject's score table "cj" + kmid, as the marking window counts and deletes
// them. Each raises DbError when kmid is no code or the database refuses the statement; a delete
// that fails removes nothing.

// The number of rows in the score table.
int markedRowCount(const QSqlDatabase &db, const QString &kmid);

// Deletes the rows whose exam number matches pattern: each "*" stands for exactly one character,
// every other character (LIKE's own "%" and "_" included) for itself, and the pattern covers the
// whole number. Returns the number of rows deleted.
int deleteMarkedRowsLike(const QSqlDatabase &db, const QString &kmid, const QString &pattern);

// Deletes the rows whose exam number lies between first and last, both included, compared as
// text. Returns the number of rows deleted.
int deleteMarkedRowsBetween(const QSqlDatabase &db, const QString &kmid, const QString &first,
                            const QString &last);

// Deletes every row. Returns the number of rows deleted.
int deleteAllMarkedRows(const QSqlDatabase &db, const QString &kmid);
