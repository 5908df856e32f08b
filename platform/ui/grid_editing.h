#pragma once

#include <QList>
#include <QPointer>

class QAbstractItemView;
class QTableView;
class QToolBar;

// Cell editors of grids and the commands beside them. A toolbar button takes no focus, so a cell
// being typed into is still open when such a button acts; commands that work on the grid's rows
// first hand the open editor's text to the model (or drop it), as leaving the cell would.
namespace gridedit {

// Hands the text of the cell editor open in view to the model and closes the editor. Returns
// whether an editor was open.
bool commitEditor(QAbstractItemView *view);
// Closes the open cell editor without handing its text to the model (for cancel and refresh).
void dropEditor(QAbstractItemView *view);

// The columns a view shows, in the order the user sees them (moved columns in their new place,
// hidden ones left out): what an export or a print of the grid writes.
QList<int> visibleColumns(const QTableView &grid);

// Puts the cursor into the first cell of row, in on-screen order, that is shown and editable, gives
// the grid the focus and opens the cell's editor: what is typed next goes into that cell (after
// "增加"). Returns false, changing nothing, when the row has no such cell.
bool startTyping(QTableView *view, int row);

// Whether Tab (forward) or Shift+Tab (backward) leaves the grid instead of moving the cursor: the
// cursor is on the last shown cell (first, going backward) in on-screen order, or on none.
bool tabLeavesGrid(const QTableView &view, bool forward);

// Makes the buttons of the grid's toolbar Tab stops that follow the grid in the Tab order: Tab out of
// the grid's last cell (or Ctrl+Tab from any cell) lands on the first enabled button, "保存" while
// editing. A click still takes no focus.
void chainToolBar(QTableView *grid, QToolBar *bar);

// Remembers the grid's current row and column and puts the cursor back there when it goes out of
// scope, after the model was reloaded or reset (clamped to the rows there are then).
class KeepCurrentCell final {
public:
    explicit KeepCurrentCell(QAbstractItemView *view);
    ~KeepCurrentCell();
    KeepCurrentCell(const KeepCurrentCell &) = delete;
    KeepCurrentCell &operator=(const KeepCurrentCell &) = delete;

private:
    QPointer<QAbstractItemView> m_view;
    int m_row = -1;
    int m_column = -1;
};

} // namespace gridedit
