#pragma once

#include "platform/files/text_file.h"

#include <QString>

// Card format files: text files of reader commands in "formatfile" beside the program, one per
// answer-card type. Their commands are ASCII, their comments may be Chinese in UTF-8 or code page
// 936; they are shown and saved keeping the bytes as given (encoding and line ends), and read with
// CR-LF or LF line ends alike.
namespace formatfile {

// The file of a card type: formatfile/<name>.txt in the program folder. Raises AppError when name is not a
// plain file name, so nothing outside the folder is ever reached.
QString pathFor(const QString &wjPath);

// The text of a file as the editor shows it, with what is needed to write it back unchanged.
using Text = TextFile;

// True when the first line of the text is exactly "B/" in double quotes.
bool isFormatText(const QString &text);
QString firstLineRequirement(); // the quoted line itself

// True when the file's extension is one of .txt, .TXT, .fom, .FOM exactly.
bool hasImportExtension(const QString &file);

enum class ImportResult { Ok, BadExtension, NotFormat };
// Reads a file to import: checks the extension and the first line. Raises AppError when the file
// cannot be read.
ImportResult importFile(const QString &file, Text &out);

// Reads a file; raises AppError when it cannot be read.
Text load(const QString &file);
// Writes the text to file (inside the format-file folder, which is created when missing), whole or
// not at all. Raises AppError ("不能创建 formatfile/" when the folder cannot be made, or why the
// file could not be written; the old file then stays as it was).
void save(const QString &file, const Text &text);

} // namespace formatfile
