#pragma once

#include "data/tables.h"

#include <QSqlDatabase>
#include <QString>

// Runs a CREATE TABLE and its CREATE INDEX as one step: both happen or neither (a savepoint, so it
// also works inside a running transaction). Raises DbError with the database's text.
void createTableWithIndex(const QSqlDatabase &db, const QString &createTable, const QString &createIndex);

// Message shown when a score table cannot be created.
inline const QString CreateScoreTableFailed = QStringLiteral("创建成绩表失败！");

// Creates the score table "cj" + code with its index on zcj when it is missing. True when the table
// exists afterwards; false when code is no subject code or the database refused (the reason in
// *error when given). Works inside a running transaction.
bool CreatCjkTablb(const QSqlDatabase &db, const QString &code, QString *error = nullptr);
