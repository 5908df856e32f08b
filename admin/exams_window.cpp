/*
 * Shows the exams of ksgl as icons or as a list and turns button, menu, key and mouse commands
 * into calls of ExamStore. Each item carries its registered name and active flag as data, and the
 * commands work from these rather than from the editable caption. Creating, activating and
 * deleting rebuild the list from the store, whereas a rename only updates the edited item.
 * Renaming starts with the in-place editor and ends in itemEdited, which is called through
 * itemChanged and either renames the exam or restores the caption. Since itemChanged also follows
 * changes made by the code itself, m_drawing and a signal blocker keep those from being taken for
 * edits.
 */
#include "admin/exams_window.h"

#include "admin/new_exam_dialog.h"
#include "data/tdm.h"
#include "platform/app_error.h"
#include "platform/prompt.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_run.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {
// Holds the name still in ksgl while the caption is being edited, which makes it the old name of a
// rename.
constexpr int kNameRole = Qt::UserRole; // the name the item stands for
constexpr int kActiveRole = Qt::UserRole + 1;

// The pixmap has the 50 by 40 size set as the list's icon size, so it is shown unscaled. Green
// marks the active exam, grey the others.
QIcon examIcon(bool active) {
    QPixmap pm(50, 40);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(active ? QColor(0x3c, 0xa0, 0x3c) : QColor(0xa0, 0xa0, 0xa0));
    p.setPen(Qt::darkGray);
    p.drawRoundedRect(QRectF(6, 10, 38, 26), 3, 3);
    p.drawRect(QRectF(6, 6, 16, 6));
    return QIcon(pm);
}

// The in-place editor of a caption refuses the characters a folder name cannot hold.
class CaptionDelegate : public QStyledItemDelegate {
public:
    // The filter is the window, whose eventFilter then sees the editor's keys before the editor
    // does. It is only pointed to, not owned, and must outlive the delegate.
    CaptionDelegate(QObject *filter, QObject *parent) : QStyledItemDelegate(parent), m_filter(filter) {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        // A new editor is made for each edit, so eventFilter recognises it by this name and not by
        // a stored pointer. Changing the name here alone would end the key check.
        editor->setObjectName(QStringLiteral("CaptionEditor"));
        editor->installEventFilter(m_filter);
        return editor;
    }

private:
    QObject *m_filter;
};

// Judges the text a key press produces, not the key, so a colon is caught on any keyboard layout;
// arrows and other keys without text pass. Text pasted from the clipboard is not seen here as
// typed characters, and ExamStore::rename checks the complete name.
bool refusedKey(QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const QString text = static_cast<QKeyEvent *>(event)->text();
    return std::any_of(text.begin(), text.end(), [](QChar c) { return exams::isForbiddenNameChar(c); });
}
} // namespace

TFormKSGL::TFormKSGL(QWidget *owner) : QDialog(owner), m_store(Tdm::instance()) {
    setObjectName(QStringLiteral("FormKSGL"));
    setWindowTitle(QStringLiteral("考试管理"));

    ListView1 = new QListWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    // The list never opens an editor by itself. Editing starts through renameSelected, so a double
    // click is free for activation and the active exam can be kept from being renamed.
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setIconSize(QSize(50, 40));
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView1->setItemDelegate(new CaptionDelegate(this, ListView1));
    ListView1->installEventFilter(this);
    // Key presses arrive at the list but mouse events at its viewport, so eventFilter has to be
    // installed on both.
    ListView1->viewport()->installEventFilter(this);
    setIconMode(true);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);

    auto button = [this](const QString &name, const QString &caption) {
        auto *b = widgets::button(name, caption, this);
        b->setFlat(true);
        return b;
    };
    SB_NEW = button(QStringLiteral("SB_NEW"), QStringLiteral("新建(&N)"));
    SB_active = button(QStringLiteral("SB_active"), QStringLiteral("激活(&D)"));
    SB_delete = button(QStringLiteral("SB_delete"), QStringLiteral("删除(&D)"));
    SB_rename = button(QStringLiteral("SB_rename"), QStringLiteral("重命名(&D)"));
    BitBtn1 = widgets::button("BitBtn1", QStringLiteral("关闭(&X)"), this);
    // Nothing is selected yet; listClicked enables these once an inactive exam is.
    for (QPushButton *b : {SB_active, SB_delete, SB_rename})
        b->setEnabled(false);

    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("选择一个操作："), this));
    for (QPushButton *b : {SB_NEW, SB_active, SB_delete, SB_rename})
        left->addWidget(b);
    left->addStretch();
    left->addWidget(BitBtn1);
    auto *body = new QHBoxLayout;
    body->addLayout(left);
    body->addWidget(ListView1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addWidget(StatusBar1);
    setFixedSize(560, 380);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto action = [this](QMenu *menu, const QString &name, const QString &caption) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(name);
        return a;
    };
    N1 = action(PopupMenu1, QStringLiteral("N1"), QStringLiteral("新建(&N)"));
    E1 = action(PopupMenu1, QStringLiteral("E1"), QStringLiteral("刷新(&E)"));
    PopupMenu1->addSeparator();
    A1 = action(PopupMenu1, QStringLiteral("A1"), QStringLiteral("激活考试(&A)"));
    D1 = action(PopupMenu1, QStringLiteral("D1"), QStringLiteral("删除考试(&D)"));
    PopupMenu1->addSeparator();
    N7 = action(PopupMenu1, QStringLiteral("N7"), QStringLiteral("重命名(&M)"));
    QMenu *show = PopupMenu1->addMenu(QStringLiteral("显示(&S)"));
    show->menuAction()->setObjectName(QStringLiteral("N4"));
    N5 = action(show, QStringLiteral("N5"), QStringLiteral("横排"));
    N6 = action(show, QStringLiteral("N6"), QStringLiteral("竖排"));
    // An action group is exclusive by default, so checking N5 unchecks N6 and the reverse. The
    // initial check on N5 matches the setIconMode(true) call above.
    auto *group = new QActionGroup(this);
    for (QAction *a : {N5, N6}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    N5->setChecked(true);

    connect(SB_NEW, &QPushButton::clicked, this, guarded([this] { newExam(); }));
    connect(N1, &QAction::triggered, this, guarded([this] { newExam(); }));
    connect(E1, &QAction::triggered, this, guarded([this] { Drawlistview(); }));
    connect(N5, &QAction::triggered, this, guarded([this] {
                setIconMode(true);
                Drawlistview();
            }));
    connect(N6, &QAction::triggered, this, guarded([this] {
                setIconMode(false);
                Drawlistview();
            }));
    connect(A1, &QAction::triggered, this, guarded([this] { activateSelected(); }));
    connect(SB_active, &QPushButton::clicked, this, guarded([this] {
                activateSelected();
                listClicked();
            }));
    connect(D1, &QAction::triggered, this, guarded([this] { deleteSelected(); }));
    // deleteSelected clears the status line. When the exam is still there, because the question
    // was answered No or the folder could not be deleted, it is still selected and listClicked
    // shows its status again.
    connect(SB_delete, &QPushButton::clicked, this, guarded([this] {
                deleteSelected();
                listClicked();
            }));
    connect(N7, &QAction::triggered, this, guarded([this] { renameSelected(); }));
    connect(SB_rename, &QPushButton::clicked, this, guarded([this] { renameSelected(); }));
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListView1, &QListWidget::itemSelectionChanged, this, guarded([this] { listClicked(); }));
    connect(ListView1, &QListWidget::itemChanged, this,
            guarded([this](QListWidgetItem *item) { itemEdited(item); }));
    connect(ListView1, &QWidget::customContextMenuRequested, this, guarded([this](const QPoint &pos) {
                // The menu items must match the selection at this moment, so they are set before
                // the menu opens. The position is relative to the viewport, hence the mapping
                // through it.
                prepareMenu();
                PopupMenu1->popup(ListView1->viewport()->mapToGlobal(pos));
            }));
}

void TFormKSGL::setIconMode(bool large) {
    ListView1->setViewMode(large ? QListView::IconMode : QListView::ListMode);
    ListView1->setFlow(large ? QListView::LeftToRight : QListView::TopToBottom);
    ListView1->setWrapping(large);
    ListView1->setResizeMode(QListView::Adjust);
    // Icon mode by default lets items be dragged about freely; Static keeps them in the order of
    // the rows.
    ListView1->setMovement(QListView::Static);
}

// Filling the list at each showing picks up changes made to ksgl while the window was hidden.
void TFormKSGL::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    runGuarded([this] { Drawlistview(); });
}

// The rows are read before anything is changed, so a failing query leaves the old list standing
// and m_drawing false. Clearing deletes all items: QListWidgetItem pointers obtained earlier are
// invalid afterwards, and the selection is gone.
void TFormKSGL::Drawlistview() {
    const QList<ExamInfo> rows = m_store.reload();
    m_drawing = true;
    ListView1->setUpdatesEnabled(false);
    ListView1->clear();
    for (const ExamInfo &e : rows) {
        // Giving the list as parent inserts the item at once, so the calls below already emit
        // itemChanged; m_drawing makes itemEdited ignore them.
        auto *item = new QListWidgetItem(examIcon(e.active), e.name, ListView1);
        item->setData(kNameRole, e.name);
        item->setData(kActiveRole, e.active);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    ListView1->setUpdatesEnabled(true);
    m_drawing = false;
    // With the selection gone, this turns the activate, rename and delete buttons off.
    listClicked();
}

// The list keeps Qt's default of single selection, so the first item is the only one; null means
// nothing is selected.
QListWidgetItem *TFormKSGL::selected() const {
    const QList<QListWidgetItem *> items = ListView1->selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

bool TFormKSGL::selectedIsActive() const {
    const QListWidgetItem *item = selected();
    return item && item->data(kActiveRole).toBool();
}

void TFormKSGL::SetActiveName(const QString &name) {
    m_store.setActive(name);
    Drawlistview();
}

// The inner block ends the progress dialog before the failure message appears, so the two do not
// stand over each other.
bool deleteExamShowingProgress(ExamStore &store, const QString &name, QWidget *parent) {
    bool deleted = false;
    {
        ProgressDialogRun progress(parent, QStringLiteral("正在删除数据..."), name);
        // The deletion is one step that cannot be stopped halfway.
        progress.dialog()->setCancelButton(nullptr);
        deleted = store.remove(name) == ExamStore::DeleteResult::Deleted;
    }
    if (!deleted)
        Prompt::instance().information(QStringLiteral("删除数据失败!"));
    return deleted;
}

// On failure the list is not redrawn, and the item with its selection stays as it was.
bool TFormKSGL::DeleteKSname(const QString &name, bool redraw) {
    if (!deleteExamShowingProgress(m_store, name, this))
        return false;
    if (redraw)
        Drawlistview();
    return true;
}

// An unchanged name counts as success, so closing the editor without a real change brings no
// message.
bool TFormKSGL::SetReName(const QString &oldName, const QString &newName) {
    switch (m_store.rename(oldName, newName)) {
    case ExamStore::RenameResult::Renamed:
    case ExamStore::RenameResult::Unchanged:
        return true;
    case ExamStore::RenameResult::Duplicate:
        Prompt::instance().information(QStringLiteral("考试名称不能重复！"));
        return false;
    case ExamStore::RenameResult::InvalidName:
        // nameProblem names the rule that was broken; the general message is only the fallback for
        // when it finds none.
        Prompt::instance().information(exams::nameProblem(newName).value_or(exams::invalidNameMessage()));
        return false;
    case ExamStore::RenameResult::FolderFailed:
        return false;
    }
    return false;
}

void TFormKSGL::SetStatusBarTXT(int index) {
    // Also covers the -1 that QListWidget::row gives for an item not in the list.
    if (index < 0 || index >= ListView1->count())
        return;
    StatusBar1->showMessage(m_store.statusText(ListView1->item(index)->data(kNameRole).toString()));
}

void TFormKSGL::newExam() {
    TFormNEW dialog(m_store, this);
    dialog.exec();
    // Redrawn however the dialog was closed, so its result is not needed.
    Drawlistview();
    StatusBar1->clearMessage();
}

void TFormKSGL::activateSelected() {
    QListWidgetItem *item = selected();
    if (!item)
        return;
    // Copied before SetActiveName, whose redraw deletes the item. The exam is then found again by
    // this name in the new list and selected, since the redraw also dropped the selection.
    const QString name = item->data(kNameRole).toString();
    SetActiveName(name);
    for (int i = 0; i < ListView1->count(); ++i) {
        if (ListView1->item(i)->data(kNameRole).toString() == name) {
            ListView1->setCurrentRow(i);
            SetStatusBarTXT(i);
        }
    }
}

void TFormKSGL::deleteSelected() {
    QListWidgetItem *item = selected();
    if (!item)
        return;
    // A copy is needed here too: the redraw in DeleteKSname deletes the item while the name is
    // still in use.
    const QString name = item->data(kNameRole).toString();
    // Enter answers No: deleting an exam cannot be undone.
    if (Prompt::instance().question(
            QStringLiteral("您确定删除 ") + name + QStringLiteral(" 吗? 建议您备份数据。"),
            Prompt::Yes | Prompt::No, Prompt::defaultTitle(), Prompt::No) != Prompt::Yes)
        return;
    DeleteKSname(name, true);
    StatusBar1->clearMessage();
}

// Only opens the editor and returns; the renaming itself happens in itemEdited after the typed
// text has been accepted.
void TFormKSGL::renameSelected() {
    if (QListWidgetItem *item = selected())
        ListView1->editItem(item);
}

// For an exam "A" edited to "B" the caption is already "B" while the name role still says "A", so
// the call is SetReName("A", "B"). On success the role becomes "B"; on refusal the caption goes
// back to "A".
void TFormKSGL::itemEdited(QListWidgetItem *item) {
    if (m_drawing)
        return;
    const QString oldName = item->data(kNameRole).toString();
    const QString typed = item->text();
    bool ok = false;
    // A blank caption counts as giving up the edit: no message, and the old name returns.
    if (!typed.trimmed().isEmpty()) {
        ok = SetReName(oldName, typed);
    }
    // setData and setText below would emit itemChanged and enter this method again.
    const QSignalBlocker block(ListView1);
    if (ok) {
        item->setData(kNameRole, typed);
        SetStatusBarTXT(ListView1->row(item));
    } else {
        item->setText(oldName);
    }
}

// Without a selection the status line keeps its last message, which is why newExam and
// deleteSelected clear it themselves.
void TFormKSGL::listClicked() {
    QListWidgetItem *item = selected();
    if (item)
        SetStatusBarTXT(ListView1->row(item));
    // The active exam can be neither deleted nor renamed from here; another one has to be
    // activated first.
    const bool inactive = item && !item->data(kActiveRole).toBool();
    for (QPushButton *b : {SB_active, SB_rename, SB_delete})
        b->setEnabled(inactive);
}

// The selection decides, not the place of the click: with nothing selected a new exam is started,
// an inactive exam is activated, and the active one is left alone.
void TFormKSGL::listDoubleClicked() {
    QListWidgetItem *item = selected();
    if (!item) {
        newExam();
        return;
    }
    if (!item->data(kActiveRole).toBool())
        activateSelected();
}

// Follows the rule of listClicked for activating, deleting and renaming. A new exam is offered
// only while nothing is selected.
void TFormKSGL::prepareMenu() {
    const bool any = selected() != nullptr;
    const bool inactive = any && !selectedIsActive();
    N1->setEnabled(!any);
    A1->setEnabled(inactive);
    D1->setEnabled(inactive);
    N7->setEnabled(inactive);
}

bool TFormKSGL::eventFilter(QObject *watched, QEvent *event) {
    const bool onList = watched == ListView1;
    const bool onEditor = watched->objectName() == QLatin1String("CaptionEditor");
    // In the editor a forbidden character is refused at any time, on the list only with an exam
    // selected. Returning true swallows the key, so the character never reaches the caption.
    if ((onList || onEditor) && refusedKey(event) && (onEditor || selected())) {
        Prompt::instance().information(exams::invalidNameMessage());
        return true;
    }
    if (onList && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // F2 is swallowed even when no editing starts, so the list does not act on it either.
        if (key->key() == Qt::Key_F2) {
            if (selected() && !selectedIsActive())
                renameSelected();
            return true;
        }
    }
    // Swallowed after handling, so the list view does not process the same double click again.
    if (watched == ListView1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        runGuarded([this] { listDoubleClicked(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
