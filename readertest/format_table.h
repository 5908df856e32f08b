#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A card format kept as a dBase table: one format line per row in the text column "F" (code page
// 936). Deleted records are left out.
struct FormatTable {
    QList<int> records;      // the record number of each row
    QList<QByteArray> bytes; // column F of each row as stored, without the blanks around it
    QStringList lines;       // the same as text

    // The rows as a card format text file, as the link library uploads one: each row's bytes
    // followed by CR-LF.
    QByteArray formatText() const;
};

// nullopt when the file cannot be opened as a table or has no column "F". A header that claims
// more records than the file holds is believed only as far as the file goes.
std::optional<FormatTable> readFormatTable(const QString &path);

// Writes edited lines (one per row of table, in its order) into column F of their records, whole
// or not at all; rows whose text did not change keep their bytes. Raises AppError, leaving the file
// as it was, when a line does not fit the column or the file cannot be read or written.
void writeFormatTable(const QString &path, const FormatTable &table, const QStringList &lines);
