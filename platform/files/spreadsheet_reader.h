#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <stop_token>

// Reading the cells of one sheet of a workbook prepared outside the system, for the imports. Every
// cell comes back as the text a user sees in it: texts as they are, numbers in their shortest form
// (85.5, 2024010101), booleans of an .xlsx workbook as TRUE/FALSE (FreeXL gives those of an .xls
// workbook as 1/0), dates in date-formatted cells as "2024-03-01" (with " 08:30:00" for a date and
// time, "08:30:00" for a time), as FreeXL gives those of an .xls workbook. Whole numbers in a
// format of zeros alone ("0000000") keep their zeros (0201001). Empty cells are empty texts.
// Formula cells of an .xls workbook read as their stored result: a number, a text or a boolean
// (1/0); an error result (#DIV/0!) reads as empty. A result that cannot be read refuses the file,
// naming the sheet and the cell.
//
// Reading is bounded: a sheet whose used rectangle (from A1 to its last row and its rightmost
// column holding text) exceeds maxCells is refused, whatever few cells it holds, and so is an .xlsx
// package whose parts unpack to more than maxPartBytes each or maxPackageBytes together. .xls
// workbooks are read by FreeXL in a child process (the program xlsread) with 1 GB of memory and 30
// seconds: a file that makes the library crash, blow up or hang is refused like any other damaged
// file. Every part of an .xlsx package that is used is read to its end, where its checksum is
// compared: a part damaged since it was written is refused, never read with changed values. What
// FreeXL gives as empty (formula results) and workbooks it opens without handing back a handle (an
// empty shared string, one continued over several records) are read from the workbook's records in
// the same child process; one that neither can read is refused with the advice to save it as .xlsx.
//
// A read given a stop token ends soon after a stop is asked for (an .xlsx package at its next
// 64 KB, an .xls workbook by killing its reading program) and raises RunStopped (long_run.h).
namespace spreadsheet {

// The most cells a sheet's used rectangle may span: 100,000 rows of 20 columns.
inline constexpr int maxCells = 2'000'000;

// The most an .xlsx package may unpack to: each part that is read (the workbook, its
// relationships, the shared strings, the styles, the sheet), and all of them together. The sizes
// the package's directory states are checked before unpacking and the bytes again as they come.
// A sheet of maxCells cells with as many different texts fits within both.
inline constexpr qint64 maxPartBytes = 128LL * 1024 * 1024;
inline constexpr qint64 maxPackageBytes = 256LL * 1024 * 1024;

// Rows of cell texts, all of the same length: as wide as the rightmost cell that holds text, as
// long as the last row that holds text. A sheet without any text gives no rows.
using Table = QList<QStringList>;

// The formula cells of an .xls sheet whose stored result is no text, by row and column (from 0).
// Programs store a text result as its text, but LibreOffice 7.4 stores one it did not compute again
// before saving as the number 0: a column that must hold texts can tell such a cell by this.
struct FormulaCells {
    QSet<std::pair<int, int>> numbers; // a number or a boolean, read as such
    QSet<std::pair<int, int>> errors;  // an error value, read as empty
};

// The sheets of a workbook, in their order. Raises AppError when the file cannot be read.
QStringList sheetNames(const QString &path);

// The cells of the sheet named sheet (compared without regard to case), or of the first sheet when
// sheet is empty. The kind of workbook is taken from the extension: ".xls" is read through FreeXL,
// anything else as an Office Open XML workbook (".xlsx"). Raises AppError with a text saying why
// when the file cannot be read, is no workbook of that kind, is too large or damaged, or has no such
// sheet; the text is Chinese and names the file.
// When formulas is given, it gets the formula cells of an .xls sheet whose result is no text.
Table readSheet(const QString &path, const QString &sheet = {}, std::stop_token stop = {},
                FormulaCells *formulas = nullptr);

// The two readers, for callers that know the kind.
Table readXlsx(const QString &path, const QString &sheet = {}, std::stop_token stop = {});
Table readXls(const QString &path, const QString &sheet = {}, std::stop_token stop = {},
              FormulaCells *formulas = nullptr);

// A column as a sheet names it: "A", "Z", "AA", ... for column 0, 25, 26, ...
QString columnName(int column);

// A number of a sheet as a user sees it in a General cell: whole numbers below 2^53 in full, other
// numbers to 15 significant digits without trailing zeros.
QString numberText(double value);

} // namespace spreadsheet
