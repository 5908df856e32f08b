/*
 * Takes a grid export from the save dialog to the written file and the closing message. outfile
 * loads the rows, asks for a name and type, turns the chosen filter entry into a format and writes
 * the visible columns; leaving before the write gives an empty text.
 */
#include "platform/ui/outfile.h"

#include "platform/files/grid_export.h"
#include "platform/prompt.h"
#include "platform/report/group_header_view.h"
#include "platform/ui/grid_editing.h"
#include "platform/ui/save_dialog.h"

#include <QTableView>

using namespace Qt::StringLiterals;

const savedialog::Kind &exportKind() {
    // Built at the first call and shared afterwards. The extensions are matched to the filter
    // entries by position.
    static const savedialog::Kind kind{u"export"_s,
                                       gridexport::dialogFilter(),
                                       {u"xlsx"_s, u"txt"_s, u"htm"_s, u"rtf"_s, u"csv"_s, u"csv"_s},
                                       true};
    return kind;
}

QString outfile(QTableView &grid, const QString &proposedName) {
    QAbstractItemModel *model = grid.model();
    if (!model)
        return {};
    // Loading comes first because selectAll reaches only the rows the model already holds.
    gridexport::fetchAll(*model);
    grid.selectAll();

    const auto chosen =
        savedialog::askSave(u"另存为"_s, exportKind(), gridexport::safeFileName(proposedName));
    if (!chosen)
        return {};
    const auto format = gridexport::formatOfEntry(chosen->entry);
    if (!format)
        return {};
    const QString &path = chosen->file;
    // A two-level header is exported in two rows.
    const bool grouped = qobject_cast<const GroupHeaderView *>(grid.horizontalHeader()) != nullptr;
    gridexport::write(*model, gridedit::visibleColumns(grid), *format, path, grouped);
    Prompt::instance().information(savedialog::writtenMessage(u"数据导出成功！"_s, path));
    return path;
}
