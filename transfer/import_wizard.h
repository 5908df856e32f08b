#pragma once

#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <stop_token>

// The import wizard's side that needs no window: reading a table prepared outside the system (a
// sheet of an Excel workbook or a DBF table) as named columns of text, and what makes one instance
// of the wizard.

// A source table: column names and rows of texts, one per column.
struct SourceTable {
    QStringList columns;
    QList<QStringList> rows;
    // The number a user knows the first row by: 2 on a sheet (its first row holds the names), 1 in
    // a DBF table.
    int firstRowNumber = 1;

    // Formula cells of an .xls sheet whose stored result is no text, by row (of rows) and column:
    // a number or a boolean, read as its text; an error value (#DIV/0!), read as empty.
    QSet<std::pair<int, int>> numberFormulas;
    QSet<std::pair<int, int>> errorFormulas;

    // The text of column c in row r, trimmed of leading and trailing blanks; empty for no column.
    QString value(int r, int c) const { return c < 0 ? QString() : rows[r].value(c).trimmed(); }
    // "B3": the cell of column c in row r as the sheet names it.
    QString cellName(int r, int c) const;
    // Refuses an exam number that a formula gives as a number: programs store a formula's text
    // result as text, so a number there is a result stored wrong (LibreOffice 7.4 stores a text it
    // did not compute again as 0) or a number the sheet shows in a way the file does not keep.
    // Raises AppError naming the cell.
    void checkExamNumber(int r, int c) const;
    // The cells of the given columns in row r whose formula's result is an error value.
    int errorCells(int r, const QList<int> &sourceColumns) const;
};

// The sheet of a workbook the wizard reads: the engine's sheet name, shown greyed.
inline const QString ImportSheetName = QStringLiteral("Sheet1");

// The sheet named sheet (without regard to case) of an .xls or .xlsx workbook; its first row gives
// the column names. Raises AppError when the workbook or the sheet cannot be read, RunStopped
// (long_run.h) when a stop was asked for through stop before the read ended.
SourceTable readExcelSource(const QString &path, const QString &sheet = ImportSheetName,
                            std::stop_token stop = {});

// The records of a DBF table in file order, deleted ones left out, under their field names.
// Raises AppError when the table cannot be read.
SourceTable readDbfSource(const QString &path);

// A box of the wizard that a source column is mapped onto, with the column it feeds.
struct ImportTarget {
    QString box;    // the box's object name
    QString label;  // its caption
    QString column; // the target column
};

// What an import did with the source rows: rows added to the table, rows of exam numbers the table
// held that were updated, rows skipped (an empty exam number), and cells of the stored rows whose
// formula's result was an error value, stored as empty.
struct ImportCounts {
    int added = 0;
    int updated = 0;
    int skipped = 0;
    int errorCells = 0;
    int stored() const { return added + updated; }
    bool operator==(const ImportCounts &) const = default;
};

// The message that ends an import: "数据导入成功！" and, on the next line, the three counts, then the
// cells stored empty for an error result, when there are any.
QString importDoneMessage(const ImportCounts &counts);

// An import that stored no row did not succeed, whatever it skipped: raises AppError saying so, for
// the import to roll back what it did before (a cleared table) and the wizard to stay open.
void refuseEmptyImport(const ImportCounts &counts);

// What makes one instance of the import wizard: its target boxes, which of them must be mapped,
// and what it does with the rows.
struct ImportWizardSetup {
    QList<ImportTarget> targets; // in fill order
    int required = 0;            // the first `required` boxes must be mapped
    QString requiredMessage;     // shown when one of them is empty
    // Stores the source rows; mapped[i] is the source column of targets[i] or empty. Raises
    // AppError when a row is refused (nothing of the import is then stored).
    std::function<ImportCounts(const SourceTable &source, const QStringList &mapped)> import;
    QString failureMessage;   // shown above the refusal's reason
    QString title;            // the welcome line; empty for the standard one
    QStringList hints;        // lines of an "操作提示：" group beside the boxes; empty for none
    QStringList typedBoxes;   // boxes that also take a typed column name
    QStringList alsoRequired; // boxes after the first `required` that must be mapped too
};
