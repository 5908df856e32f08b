#pragma once

#include <QByteArray>
#include <QString>

// Writing a file the user could lose (settings, card format files): whole or not at all.
namespace savefile {

// Writes content to path through a temporary file in the same folder, which takes the file's name
// only after every byte was written, flushed and synced. On any failure (a full device among them)
// the old file is left as it was, the temporary file is removed, and error, when given, says why.
bool writeWhole(const QString &path, const QByteArray &content, QString *error = nullptr);

// Text as the program's text files hold it: UTF-8 after a byte order mark, so that spreadsheet and
// editor programs of every desktop read the Chinese right.
QByteArray utf8WithBom(const QString &text);

} // namespace savefile
