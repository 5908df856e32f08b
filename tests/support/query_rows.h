#pragma once

#include <QSqlQuery>
#include <QStringList>

// Every row a query returns, columns joined by "|", NULL as "~" and a double in its shortest form
// of up to ten significant digits, so golden tables compare text.
QStringList queryRows(QSqlQuery &query);
