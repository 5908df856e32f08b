#pragma once

#include <QSqlDatabase>
#include <QString>

// True when db has a table or view named name, ignoring letter case.
bool hasTable(const QSqlDatabase &db, const QString &name);

// Runs a CREATE TABLE and its CREATE INDEX as one step: both happen or neither (a savepoint, so it
// also works inside a running transaction). Raises DbError with the database's text.
void createTableWithIndex(const QSqlDatabase &db, const QString &createTable, const QString &createIndex);

// Message shown when a score table cannot be created.
inline const QString CreateScoreTableFailed = QStringLiteral("创建成绩表失败！");

// Creates the score table "cj" + code with its index on zcj when it is missing. True when the table
// exists afterwards; false when code is no subject code or the database refused (the reason in
// *error when given). Works inside a running transaction.
bool CreatCjkTablb(const QSqlDatabase &db, const QString &code, QString *error = nullptr);
