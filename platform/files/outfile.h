#pragma once

#include <QList>
#include <QString>

class QTableView;

// The columns a view shows, in the order the user sees them (moved columns in their new place,
// hidden ones left out): what an export or a print of the grid writes.
QList<int> visibleColumns(const QTableView &grid);

// The grid export of the statistics windows. Asks through the prompt seam for a file name and a
// kind in a save dialog that starts in the folder "Export" beside the program (created when
// missing), proposing proposedName there when given (made safe with gridexport::safeFileName).
// The chosen entry gives the kind (the last entry, all files, writes CSV) and the name gets its
// extension by gridexport::withExtension; a name without a folder lands in the "Export" folder.
// Every row of the grid's model is then written with the grid's visible columns in their on-screen
// order and their titles, replacing a file of that name. Every row of the grid is selected, and
// stays so. Returns the file written, or an empty text when the dialog was cancelled. Raises
// AppError when the file cannot be written.
QString outfile(QTableView &grid, const QString &proposedName = {});
