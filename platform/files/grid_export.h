#pragma once

#include <QList>
#include <QString>

#include <optional>

class QAbstractItemModel;

// Writing the table a window shows to a file other programs open: an Excel workbook, plain text,
// an HTML page, an RTF document or comma-separated values. Every row of the model is written (a SQL
// model is fetched whole first), with the given columns in the given order, headed by their titles.
namespace gridexport {

enum class Format { Xlsx, Text, Html, Rtf, Csv };

// The save dialog's entries, in this order: "EXECL文件(*.xlsx)", "文本文件(*.txt)",
// "Web文件(*.htm)", "Word文件(*.rtf)", "CSV文件(*.csv)", "所有文件(*.*)".
QString dialogFilter();
// The format of a dialog entry (0 to 5); the last entry, all files, writes CSV too. nullopt otherwise.
std::optional<Format> formatOfEntry(int entry);
// "xlsx", "txt", "htm", "rtf", "csv".
QString extension(Format format);

// The folder "Export" beside the program, ending in "/"; created when missing (a failure to create
// it is left to the writing of the file to report).
QString exportFolder();

// A file name built from exam, grade, subject or class names: "/" and control characters, which no
// file name can hold (or which would make one name a path), and '"', which the save dialog reads as
// the end of a name, become "_". The rest stays as typed.
QString safeFileName(const QString &name);

// The name a user chose in the save dialog with the extension of the format: kept as typed when it
// already ends, compared without regard to case, in as many characters as the extension has, with
// the extension; otherwise "." and the extension are appended ("report.html" -> "report.html.htm").
QString withExtension(const QString &chosen, Format format);

// Fetches every row a model can still fetch: a SQL model hands out rows in batches.
void fetchAll(QAbstractItemModel &model);

// Writes every row of model, the given columns in their order with their header titles, to path in
// the format, replacing a file of that name only once every byte was written. Numbers the model
// holds are numbers in a workbook; text files are UTF-8 with a byte-order mark (CSV quoted as
// RFC 4180 says), the HTML page declares UTF-8 and the RTF document escapes every non-ASCII
// character. Raises AppError saying why when the file cannot be written; an old file then stays.
// With groupedTitles, header titles named "group|title" (column_groups.h) give a header in two
// rows: the upper titles over their runs of columns (spanned in HTML and RTF, over each column of
// the run in the flat formats, where a column without one has an empty upper cell), the titles
// below. A number the model shows as text with fixed decimals (see FixedDecimalsModel) is a number
// with that many decimals in a workbook.
void write(QAbstractItemModel &model, const QList<int> &columns, Format format, const QString &path,
           bool groupedTitles = false);

} // namespace gridexport
