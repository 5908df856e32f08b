#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The import wizard's side that needs no window: reading a table prepared outside the system (a
// sheet of an Excel workbook or a DBF table) as named columns of text, and storing the rows of the
// registration instance into a grade's name table.

// A source table: column names and rows of texts, one per column.
struct SourceTable {
    QStringList columns;
    QList<QStringList> rows;
    // The number a user knows the first row by: 2 on a sheet (its first row holds the names), 1 in
    // a DBF table.
    int firstRowNumber = 1;

    // The text of column c in row r, trimmed of leading and trailing blanks; empty for no column.
    QString value(int r, int c) const { return c < 0 ? QString() : rows[r].value(c).trimmed(); }
};

// The sheet of a workbook the wizard reads: the engine's sheet name, shown greyed.
inline const QString ImportSheetName = QStringLiteral("Sheet1");

// The sheet named sheet (without regard to case) of an .xls or .xlsx workbook; its first row gives
// the column names. Raises AppError when the workbook or the sheet cannot be read.
SourceTable readExcelSource(const QString &path, const QString &sheet = ImportSheetName);

// The records of a DBF table in file order, deleted ones left out, under their field names.
// Raises AppError when the table cannot be read.
SourceTable readDbfSource(const QString &path);

// A box of the wizard that a source column is mapped onto, with the column it feeds.
struct ImportTarget {
    QString box;    // the box's object name
    QString label;  // its caption
    QString column; // the target column
};

// The boxes of the registration instance, in their fill order: 考号, 姓名, 备注, 性别, 民族,
// 政治面貌, 考生类别, 出生年月, 联系电话.
const QList<ImportTarget> &nameImportTargets();

// Stores the source rows into the name table of grade number n, in one transaction on db:
// mapped[i] is the source column mapped onto nameImportTargets()[i] (empty for none); the first two
// (exam number and name) must be mapped. Values are trimmed text. A row with an empty exam number is
// skipped; a row whose exam number the table holds (anywhere, not only among the rows a window
// shows) is updated in its name and its mapped columns, other rows are appended; a later source row
// wins over an earlier one of the same exam number. A value its column cannot hold, or a row the
// database refuses, ends the import with AppError naming the row and the reason, and nothing of the
// import is stored. Returns the number of rows stored.
int importNames(const QSqlDatabase &db, const QString &gradeNumber, const SourceTable &source,
                const QStringList &mapped);
