#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// A card format kept as a dBase table: one format line per row in the text column "F" (code page
// 936). nullopt when the file cannot be opened as a table or has no column "F".
std::optional<QStringList> readFormatTable(const QString &path);
