#pragma once

#include "platform/report/grid_print.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>

class Dataset;

// Looking after a grade's name table xmk<n> once it is filled: the queries that find examinees by
// exam-number pattern or range, and the checks every writer of the table applies to a value, so a
// value the table's columns would not hold is refused before it is stored.

// A column of the name table: its name, its caption and the most characters it holds.
struct NameColumn {
    QString column;
    QString title;
    int size;
};

// The nine columns of the name table, in the table's order.
const QList<NameColumn> &nameColumns();

// Why value cannot be stored in column of the name table: an empty exam number, or more characters
// than the column holds. nullopt when it can. Columns the table does not have are not checked.
std::optional<QString> refuseNameValue(const QString &column, const QString &value);

// The query every search of the processing window starts from: "select * from xmk" + n.
QString xmkBaseSql(const QString &gradeNumber);

// A query with the values bound to it.
struct BoundQuery {
    QString sql;
    QVariantList values;
};

// The rows whose exam number matches a typed pattern in which each "*" stands for exactly one
// character and the pattern covers the whole exam number; in exam-number order. Every other
// character of the pattern matches only itself.
BoundQuery patternQuery(const QString &baseSql, const QString &pattern);

// Why a range from..to cannot be searched: "要查询的考号范围不正确，请查证！" when to comes before
// from, the two compared as digit strings (the longer is the greater, equal lengths compare digit by
// digit). Both are the trimmed, non-empty texts of the range boxes.
std::optional<QString> refuseRange(const QString &from, const QString &to);

// The rows whose exam number lies within from..to (both ends included), compared as digit strings
// as refuseRange compares them, so exam numbers of any length up to 18 digits are in range
// exactly when their numbers are; in exam-number order.
BoundQuery rangeQuery(const QString &baseSql, const QString &from, const QString &to);

// Moves the dataset's cursor to the first row shown whose field equals text exactly; false (cursor
// unchanged) when none does.
bool findShownRow(Dataset &rows, const QString &field, const QString &text);

// The grid print of the processing window: the grade name followed by "报名信息" centred at the top
// of every page, the date below it in the short format of the locale, portrait.
report::GridPrintOptions registrationPrintOptions(const QString &gradeName, const QDate &today);
