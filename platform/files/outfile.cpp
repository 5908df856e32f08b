/*
 * Turns a table view into an exported file: the view supplies the column order and header kind,
 * the user's dialog answer supplies path and format, and gridexport does the writing.
 */
#include "platform/files/outfile.h"

#include "platform/files/grid_export.h"
#include "platform/prompt.h"
#include "platform/report/group_header_view.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>

using namespace Qt::StringLiterals;

QList<int> visibleColumns(const QTableView &grid) {
    const QHeaderView *header = grid.horizontalHeader();
    QList<int> columns;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        // With columns 0, 1, 2, where 2 was dragged to the front and 1 is hidden, the result is 2,
        // 0.
        if (logical >= 0 && !header->isSectionHidden(logical))
            columns.append(logical);
    }
    return columns;
}

QString outfile(QTableView &grid, const QString &proposedName) {
    QAbstractItemModel *model = grid.model();
    if (!model)
        return {};
    // Fetching comes first because selectAll reaches only rows the model has already handed out;
    // the selection remains even if the dialog is then cancelled.
    gridexport::fetchAll(*model);
    grid.selectAll();

    const QString folder = gridexport::exportFolder();
    const Prompt::SaveChoice choice = Prompt::instance().saveFileChoice(
        {u"另存为"_s, folder + gridexport::safeFileName(proposedName), gridexport::dialogFilter()});
    if (choice.file.isEmpty())
        return {};
    const auto format = gridexport::formatOfEntry(choice.filterEntry);
    if (!format)
        return {};
    QString path = gridexport::withExtension(choice.file, *format);
    // Without this, a bare name would resolve against the process's working directory.
    if (QFileInfo(path).isRelative())
        path = QDir(folder).filePath(path);
    // A two-level header is exported in two rows.
    const bool grouped = qobject_cast<const GroupHeaderView *>(grid.horizontalHeader()) != nullptr;
    gridexport::write(*model, visibleColumns(grid), *format, path, grouped);
    return path;
}
