#pragma once

#include "platform/report/grid_print.h"

#include <QAnyStringView>
#include <QString>

#include <QList>

#include <functional>
#include <optional>
#include <utility>

class QObject;
class QTabWidget;
class QTableView;
class QWidget;

// The set-up that the report windows share: their buttons, their read-only result grids, the tab
// pages that refuse to be left until a choice is complete, and the grid's print preview.
namespace windowparts {

// Enables or disables w, painting a disabled box in the button-face colour.
void setUsable(QWidget *w, bool usable);

// A grid named name that shows rows without editing them, its titles centred.
QTableView *readOnlyGrid(QAnyStringView name, QWidget *parent);

// Guards the page changes of tabs: leaving asks whether the page shown may be left (when not, the
// tabs go back to it without another signal); entered runs with the new page once it is shown.
// Both run guarded, so an error is shown and ends only that step.
void guardPages(QTabWidget *tabs, std::function<bool()> leaving, std::function<void(int page)> entered);

// Keys of the boxes of a form: Enter in a box moves the focus to the widget paired with it (stays
// when that is nullptr) instead of pressing a button, and Esc in a box does not close the window.
// The filter lives as long as owner.
void enterMovesFocus(QObject *owner, const QList<std::pair<QWidget *, QWidget *>> &boxThenNext);

// The progress dialog's title and text while a printout is laid out.
inline const QString PrintProgressTitle = QStringLiteral("打印");
inline const QString PrintProgressText = QStringLiteral("正在准备打印，请稍候...");

// The grid print of model's rows under columns, laid out under a progress dialog over parent whose
// Cancel stops it: nothing then.
std::optional<report::Document> gridPrintShowingProgress(QAbstractItemModel &model,
                                                         const QList<report::GridColumn> &columns,
                                                         const report::GridPrintOptions &options,
                                                         QWidget *parent);

// The rows of grid's model under its visible columns, in the print preview (laid out under a
// progress dialog that can stop it).
void previewGrid(QTableView &grid, const report::GridPrintOptions &options, QWidget *parent);

} // namespace windowparts
