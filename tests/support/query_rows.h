#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

// Every row a query returns, columns joined by "|", NULL as "~" and a double in its shortest form
// of up to ten significant digits, so golden tables compare text.
QStringList queryRows(QSqlQuery &query);

class QAbstractItemModel;

// Every row a model shows, each cell's display text joined by "|" (an empty cell as "").
QStringList modelRows(const QAbstractItemModel &model);

// A statement with bound values run for a test's set-up or check: a statement the database refuses
// fails the test, naming the statement and the database's reason.
QSqlQuery runQuery(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {});
// The first column of the first row (invalid when no row).
QVariant queryValue(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {});
// queryRows of a statement.
QStringList queryRows(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {});
