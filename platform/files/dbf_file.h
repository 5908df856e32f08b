#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// dBase III tables (.dbf) as other programs exchange them with the system: field names and text in
// code page 936, character and numeric fields. Read for the imports, written for the exports.
namespace dbf {

enum class FieldType {
    Character, // C: text, up to 254 bytes
    Numeric,   // N: a number written as text, right-aligned
};

struct Field {
    QString name;
    FieldType type = FieldType::Character;
    int width = 0;    // bytes
    int decimals = 0; // digits after the point (numeric fields)
};

struct Table {
    QList<Field> fields;
    QList<QStringList> rows; // one text per field; an empty numeric field is an empty text
};

// The records of a table in file order, deleted records left out. Character fields are decoded from
// code page 936 (UTF-8 when the table's code page file says so) and trimmed of blanks; numeric
// fields come as written, without blanks or trailing zeros after the point ("85.50" -> "85.5").
// Raises AppError when the file cannot be read or holds text that is no code page 936 text.
Table read(const QString &path);

// Field names the format can hold, one for each wanted name in order: at most 10 bytes in code page
// 936, cut without splitting a character, characters outside GBK written as "_"; names that then collide
// (without regard to case) are made unique by a number at their end ("语文名次1"); an empty name becomes
// "FIELD" + its position.
QStringList fieldNames(const QStringList &wanted);

// The fields for columns of rows: a column is numeric when every value it holds is a number
// (integers, or doubles that are finite), else character; widths fit the longest value. Names go
// through fieldNames().
QList<Field> describe(const QStringList &columns, const QList<QVariantList> &rows);

// Writes the rows to path as a dBase III table with text in code page 936, replacing a file of that
// name only when every byte was written: the table is built under a temporary name in the same
// folder (never a fixed one, so a file left behind by an earlier failure is no obstacle) and renamed
// into place. Null values are written empty. The file holds only bytes every code page 936 reader
// decodes: a character outside GBK (䶮, 𠀀) is written as "?". Returns the number of rows in which
// that happened. Raises AppError, leaving any old file as it was, when the folder cannot be
// written, the disk fails, or a value does not fit its field (text longer than the field, a number
// wider than the field).
int write(const QString &path, const QList<Field> &fields, const QList<QVariantList> &rows);

// describe() then write().
int write(const QString &path, const QStringList &columns, const QList<QVariantList> &rows);

} // namespace dbf
