#pragma once

#include "platform/files/grid_export.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

// The export wizard's side that needs no window: its field table, the output file's name and the
// DBF export of the rows a window's query shows.

// A field the user may tick: its box, caption, the grid's model column showing it and the alias
// naming it in a DBF table. A box may govern several grid columns (a subject's score and ranks) or
// none, and may be disabled: a disabled box counts as not ticked and leaves its columns as the grid
// shows them.
struct ExportField {
    QString box;
    QString caption;
    int section = -1;  // the source grid's model column; -1 for none
    QString selection; // "kh as 考号": the column and the name it gets in a DBF table
    bool ticked = false;
    QList<int> sections = {}; // further grid columns the box governs
    bool enabled = true;

    // Every grid column the box governs: section, then sections.
    QList<int> governed() const;
};

enum class ExportFormat { Rtf, Xlsx, Htm, Dbf };

// The grid writer of a format other than DBF (which the wizard writes itself): Rtf, Xlsx or Html.
gridexport::Format gridFormat(ExportFormat format);

// "rtf", "xlsx", "htm", "dbf".
QString exportExtension(ExportFormat format);

// folder (ending in "/") + the stem made safe as a file name + "." + the format's extension.
QString exportFilePath(const QString &folder, const QString &stem, ExportFormat format);

// "select " + the ticked fields' selections in field order + " from (" + sourceSql + ")"; empty when
// no field is ticked.
QString dbfSelection(const QList<ExportField> &fields, const QList<bool> &ticked, const QString &sourceSql);

// "select " + the names, each quoted, joined by commas + " from (" + sourceSql + ")": the DBF selection
// of a grid whose visible columns are the output. Empty when names is empty.
QString dbfColumnSelection(const QStringList &names, const QString &sourceSql);

// Runs the selection with its bound values on db and writes its rows, in their order, to path as a
// dBase III table whose fields are named by the selection's column names (text in code page 936),
// cut to the format's ten bytes and made unique. Numbers are character fields when numbersAsText
// (exam and telephone numbers held as numbers keep their digits), else numeric fields (scores, ranks).
// Characters outside GBK are written as "?"; returns the number of rows where that happened.
// Raises AppError saying why when the query or the write fails; an old file then stays as it was.
int writeDbfExport(const QSqlDatabase &db, const QString &selection, const QVariantList &values,
                   const QString &path, bool numbersAsText = true);

// What the end of a DBF export tells the user when rows held characters outside GBK; empty for
// none.
QString replacedCharactersNote(int rows);
