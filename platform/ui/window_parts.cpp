/*
 * Gives report windows their shared behaviour by attaching it to Qt objects the caller already
 * has. Key handling lives in an event filter owned by the form's owner, and page guarding in a
 * connection that ends with the tabs, so callers have nothing to keep alive. Printing lays the
 * grid out under a progress dialog and opens a preview only when a document comes back.
 */
#include "platform/ui/window_parts.h"

#include "platform/app_error.h"
#include "platform/report/report_preview.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_run.h"

#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>

#include <memory>

namespace windowparts {

namespace {
class EnterFilter final : public QObject {
public:
    using QObject::QObject;
    // The key is only compared as an address. The QPointer value turns null when its widget is
    // destroyed, so Enter then leaves the focus where it is.
    QHash<QObject *, QPointer<QWidget>> next;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress || !next.contains(watched))
            return QObject::eventFilter(watched, event);
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (QWidget *w = next.value(watched))
                w->setFocus();
            // Consumed even without a next widget; otherwise the key would travel on to the dialog
            // and press its default button.
            return true;
        }
        // True swallows Esc before the dialog can close on it; other keys get false and reach the
        // box.
        return key == Qt::Key_Escape;
    }
};
} // namespace

void setUsable(QWidget *w, bool usable) {
    w->setEnabled(usable);
    // The empty sheet removes the grey again, along with whatever style sheet w had before.
    w->setStyleSheet(usable ? QString() : QStringLiteral("background-color: #d4d0c8;"));
}

QTableView *readOnlyGrid(QAnyStringView name, QWidget *parent) {
    auto *grid = widgets::named<QTableView>(name, parent);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    return grid;
}

void guardPages(QTabWidget *tabs, std::function<bool()> leaving, std::function<void(int page)> entered) {
    // currentChanged arrives after the switch, so the page being left must be remembered here.
    // Going from page 0 to 2, the handler gets 2 while *shown is still 0; a refusal goes back to
    // 0.
    auto shown = std::make_shared<int>(tabs->currentIndex());
    QObject::connect(tabs, &QTabWidget::currentChanged, tabs,
                     [tabs, shown, leaving = std::move(leaving), entered = std::move(entered)](int page) {
                         if (page == *shown)
                             return;
                         // Stays false when leaving throws, so an error counts as a refusal.
                         bool allowed = false;
                         runGuarded([&] { allowed = leaving(); });
                         if (!allowed) {
                             // Blocks only the signals of tabs itself: the page still switches
                             // back, but no listener hears of it.
                             const QSignalBlocker block(tabs);
                             tabs->setCurrentIndex(*shown);
                             return;
                         }
                         *shown = page;
                         // *shown is already updated, so an error in entered does not undo the
                         // page change.
                         runGuarded([&] { entered(page); });
                     });
}

void enterMovesFocus(QObject *owner, const QList<std::pair<QWidget *, QWidget *>> &boxThenNext) {
    auto *filter = new EnterFilter(owner);
    for (const auto &[box, after] : boxThenNext) {
        // A box listed twice keeps its last pairing. The box must not be null, though the widget
        // after it may be.
        filter->next.insert(box, after);
        box->installEventFilter(filter);
    }
}

std::optional<report::Document> gridPrintShowingProgress(QAbstractItemModel &model,
                                                         const QList<report::GridColumn> &columns,
                                                         const report::GridPrintOptions &options,
                                                         QWidget *parent) {
    ProgressDialogRun run(parent, PrintProgressTitle, PrintProgressText);
    return report::gridPrint(model, columns, options, run);
}

void previewGrid(QTableView &grid, const report::GridPrintOptions &options, QWidget *parent) {
    // The progress dialog is deleted when gridPrintShowingProgress returns, so it is gone before
    // the preview opens. The grid must already have a model, as it is dereferenced here.
    if (const auto document =
            gridPrintShowingProgress(*grid.model(), report::visibleColumns(grid), options, parent))
        report::preview(*document, parent);
}

} // namespace windowparts
