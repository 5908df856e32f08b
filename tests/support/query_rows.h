#pragma once

#include <QSqlQuery>
#include <QStringList>

// Every row a query returns, columns joined by "|", NULL as "~" and a double in its shortest form
// of up to ten significant digits, so golden tables compare text.
QStringList queryRows(QSqlQuery &query);

class QAbstractItemModel;

// Every row a model shows, each cell's display text joined by "|" (an empty cell as "").
QStringList modelRows(const QAbstractItemModel &model);
