#pragma once

#include <QList>
#include <QString>

class QTableView;
namespace savedialog {
struct Kind;
}

// The kind of file grid exports write, remembered under "export".
const savedialog::Kind &exportKind();

// The grid export of the statistics windows. Asks through savedialog::askSave for a file name and
// a kind (exportKind: the dialog starts in the folder last used for exports, the first time in
// "Export" beside the program), proposing proposedName made safe with gridexport::safeFileName.
// The chosen entry gives the kind (CSV has its entry; all files writes CSV too) and the name gets
// its extension before the question whether to replace a file of that name. Every row of the
// grid's model is then written with the grid's visible columns in their on-screen order and their
// titles, and a message names the file written. Every row of the grid is selected, and stays so.
// Returns the file written, or an empty text when the dialog was cancelled or the user would not
// replace a file. Raises AppError when the file cannot be written.
QString outfile(QTableView &grid, const QString &proposedName = {});
