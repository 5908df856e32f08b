/*
 * Helps table views with keyboard work: opening, committing or dropping a cell editor, telling
 * whether Tab leaves the grid, and restoring the cursor after a reload. The editor is found
 * through the view's current index, so commitEditor and dropEditor must run before the cursor
 * moves or the model is reset. On-screen order comes from the headers, whose visual positions can
 * differ from the model's logical ones; visibleColumns translates the columns for the functions
 * that need them.
 */
#include "platform/ui/grid_editing.h"

#include <QAbstractButton>
#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QHeaderView>
#include <QTableView>
#include <QToolBar>

namespace gridedit {

namespace {
// The open editor and its index. Editing starts at the current cell, so that is where it is.
QWidget *openEditor(QAbstractItemView *view, QModelIndex &index) {
    if (!view || !view->model())
        return nullptr;
    index = view->currentIndex();
    return index.isValid() ? view->indexWidget(index) : nullptr;
}
} // namespace

bool commitEditor(QAbstractItemView *view) {
    QModelIndex index;
    QWidget *editor = openEditor(view, index);
    if (!editor)
        return false;
    QAbstractItemDelegate *delegate = view->itemDelegateForIndex(index);
    // The text goes to the model first, while the editor still exists; closing releases the
    // editor.
    Q_EMIT delegate->commitData(editor);
    Q_EMIT delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

void dropEditor(QAbstractItemView *view) {
    QModelIndex index;
    if (QWidget *editor = openEditor(view, index))
        Q_EMIT view->itemDelegateForIndex(index)->closeEditor(editor,
                                                              QAbstractItemDelegate::RevertModelCache);
}

QList<int> visibleColumns(const QTableView &grid) {
    const QHeaderView *header = grid.horizontalHeader();
    QList<int> columns;
    for (int visual = 0; visual < header->count(); ++visual) {
        // With the columns dragged to the order 2, 0, 1 and column 0 hidden, the result is 2, 1.
        const int logical = header->logicalIndex(visual);
        if (logical >= 0 && !header->isSectionHidden(logical))
            columns.append(logical);
    }
    return columns;
}

bool startTyping(QTableView *view, int row) {
    const QAbstractItemModel *model = view ? view->model() : nullptr;
    if (!model || row < 0 || row >= model->rowCount(view->rootIndex()))
        return false;
    for (const int column : visibleColumns(*view)) {
        const QModelIndex index = model->index(row, column, view->rootIndex());
        if (!(model->flags(index) & Qt::ItemIsEditable))
            continue;
        // The cell must be current before its editor opens, since commitEditor and dropEditor look
        // for the editor there.
        view->setCurrentIndex(index);
        view->scrollTo(index);
        view->setFocus(Qt::OtherFocusReason);
        view->edit(index);
        return true;
    }
    return false;
}

bool tabLeavesGrid(const QTableView &view, bool forward) {
    const QModelIndex current = view.currentIndex();
    const QList<int> columns = visibleColumns(view);
    if (!current.isValid() || columns.isEmpty())
        return true;
    const QHeaderView *rows = view.verticalHeader();
    int edgeRow = -1;
    for (int i = 0; i < rows->count(); ++i) {
        // Rows are walked inward from the edge: of 10 rows, forward tries visual 9, 8 and so on,
        // backward 0, 1, until one is shown.
        const int visual = forward ? rows->count() - 1 - i : i;
        const int logical = rows->logicalIndex(visual);
        if (!rows->isSectionHidden(logical)) {
            edgeRow = logical;
            break;
        }
    }
    return current.row() == edgeRow && current.column() == (forward ? columns.last() : columns.first());
}

void chainToolBar(QTableView *grid, QToolBar *bar) {
    QWidget *previous = grid;
    for (QAction *action : bar->actions()) {
        QWidget *button = bar->widgetForAction(action);
        // Separators and other widgets that are not buttons are passed over, and the chain
        // continues from the last button.
        if (!button || !qobject_cast<QAbstractButton *>(button))
            continue;
        button->setFocusPolicy(Qt::TabFocus);
        QWidget::setTabOrder(previous, button);
        previous = button;
    }
}

KeepCurrentCell::KeepCurrentCell(QAbstractItemView *view) : m_view(view) {
    const QModelIndex current = view ? view->currentIndex() : QModelIndex();
    if (current.isValid()) {
        m_row = current.row();
        m_column = current.column();
    }
}

KeepCurrentCell::~KeepCurrentCell() {
    // m_view turns null if the view was destroyed meanwhile; m_row is still -1 if there was no
    // current cell.
    if (!m_view || !m_view->model() || m_row < 0)
        return;
    const QAbstractItemModel *model = m_view->model();
    const int rows = model->rowCount(m_view->rootIndex());
    if (rows == 0)
        return;
    // Row 9 remembered with 5 rows left gives row 4. A model without columns gives column -1,
    // hence an invalid index, and the cursor is left alone.
    const QModelIndex cell =
        model->index(qMin(m_row, rows - 1), qMin(m_column, model->columnCount(m_view->rootIndex()) - 1),
                     m_view->rootIndex());
    if (cell.isValid())
        m_view->setCurrentIndex(cell);
}

} // namespace gridedit
