#pragma once

#include "transfer/export_wizard.h"
#include "transfer/import_wizard.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The registration instances of the import and export wizards: the name table of a grade.

// The fields of the export, in DBF column order.
const QList<ExportField> &nameExportFields();

// The boxes of the import, in their fill order: 考号, 姓名, 备注, 性别, 民族,
// 政治面貌, 考生类别, 出生年月, 联系电话.
const QList<ImportTarget> &nameImportTargets();

// Stores the source rows into the name table of grade number n, in one transaction on db:
// mapped[i] is the source column mapped onto nameImportTargets()[i] (empty for none); the first two
// (exam number and name) must be mapped. Values are trimmed text. A row with an empty exam number is
// skipped; a row whose exam number the table holds (anywhere, not only among the rows a window
// shows) is updated in its name and its mapped columns, other rows are appended; a later source row
// wins over an earlier one of the same exam number. A value its column cannot hold, or a row the
// database refuses, ends the import with AppError naming the row and the reason, and nothing of the
// import is stored; so does an import that stores no row (refuseEmptyImport). Returns the rows
// added, updated and skipped.
ImportCounts importNames(const QSqlDatabase &db, const QString &gradeNumber, const SourceTable &source,
                         const QStringList &mapped);

// The import wizard's set-up for the name table of grade number n: the rows go in through
// importNames, then the processing window's rows are read again.
ImportWizardSetup nameImportSetup(const QString &gradeNumber);
