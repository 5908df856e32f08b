/*
 * Turns toolbar clicks into changes to one pending row of a record model, on behalf of the window
 * that owns the grid. Whether editing is on has no field of its own: it is read from the first
 * tool button, and setEditing() switches buttons, model and grid together. On a save the open cell
 * editor is committed, the model posts the row, and only then does editing end and the owner's
 * reload hook run. buildToolBar() has to run before setEditing().
 */
#include "admin/registration_windows.h"

#include "admin/record_grid_model.h"
#include "platform/app_error.h"
#include "platform/prompt.h"
#include "platform/ui/grid_editing.h"
#include "platform/ui/widgets.h"

#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// A row the check before posting refused without a word of its own.
const QString RowNotSaved = u"此行未能保存"_s;

} // namespace

NameGridTools::NameGridTools(QTableView *grid, RecordGridModel *model, Hooks hooks, QObject *parent)
    : QObject(parent), m_grid(grid), m_model(model), m_hooks(std::move(hooks)) {}

QToolBar *NameGridTools::buildToolBar(QWidget *parent, const QString &clearButtonName) {
    auto *bar = new QToolBar(parent);
    bar->setObjectName(u"ToolBar1"_s);
    const QList<std::pair<QString, std::function<void()>>> tools = {
        {u"保存"_s, [this] { save(); }},   {u"刷新"_s, m_hooks.refresh},      {u"增加"_s, [this] { add(); }},
        {u"删除"_s, [this] { remove(); }}, {u"取消"_s, [this] { cancel(); }}, {u"编辑"_s, m_hooks.edit}};
    for (const auto &[hint, action] : tools) {
        auto *button = new QToolButton(bar);
        button->setObjectName(u"ToolButton1_%1"_s.arg(m_tools.size() + 1));
        button->setText(hint);
        button->setToolTip(hint);
        // The size is read before this button is appended, so it is the button's own index: 0 to 4
        // start disabled and 5, "编辑", starts enabled.
        button->setEnabled(m_tools.size() == 5);
        bar->addWidget(button);
        connect(button, &QToolButton::clicked, this, guarded(action));
        m_tools << button;
    }
    // This button is not put in m_tools, so setEditing() leaves it as it is.
    auto *clear = widgets::button(clearButtonName, u"清空"_s, bar);
    clear->setToolTip(u"清空"_s);
    bar->addWidget(clear);
    connect(clear, &QPushButton::clicked, this, guarded(m_hooks.clear));
    return bar;
}

bool NameGridTools::editing() const {
    // value(0) gives null while the toolbar is not built, so the answer is then false.
    return m_tools.value(0) && m_tools[0]->isEnabled();
}

void NameGridTools::setEditing(bool editing) {
    for (int i = 0; i < 5; ++i)
        m_tools[i]->setEnabled(editing);
    m_model->setEditable(editing);
    m_grid->setEditTriggers(editing ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
}

bool NameGridTools::save() {
    // A cell still being typed into belongs to the row that is saved; the cursor stays where it was.
    gridedit::commitEditor(m_grid);
    const gridedit::KeepCurrentCell keep(m_grid);
    try {
        if (!m_model->postPending())
            throw AppError(RowNotSaved);
    } catch (const AppError &e) {
        // The typed row stays, so the user can put it right and save again.
        Prompt::instance().information(e.message());
        return false;
    }
    setEditing(false);
    m_hooks.reload();
    return true;
}

bool NameGridTools::settleTypedRow() {
    gridedit::commitEditor(m_grid);
    // A negative pendingRow() means nothing is being typed. Otherwise save() decides, and its
    // success also ends editing.
    return m_model->pendingRow() < 0 || save();
}

bool NameGridTools::mayClose() {
    // A typed row that cannot be saved keeps the window open; "取消" gives it up.
    if (m_model->pendingRow() < 0 || !editing())
        return true;
    // save() catches only AppError. If another exception leaves it, this stays false and the
    // window stays open.
    bool saved = false;
    runGuarded([&] { saved = save(); });
    return saved;
}

void NameGridTools::add() {
    gridedit::commitEditor(m_grid);
    try {
        if (!m_model->appendRow({}))
            throw AppError(RowNotSaved);
    } catch (const AppError &e) {
        Prompt::instance().information(e.message());
        return;
    }
    if (!gridedit::startTyping(m_grid, m_model->pendingRow()))
        m_grid->setCurrentIndex(m_model->index(m_model->pendingRow(), 0));
}

void NameGridTools::remove() {
    if (m_model->rowCount() == 0)
        return;
    if (!Prompt::instance().confirmDestructive(u"删除当前记录？"_s, Prompt::Ok | Prompt::Cancel, u"提示"_s))
        return;
    // Without a current cell the first row is removed; the check above makes sure there is one.
    const int row = m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : 0;
    m_model->removeRow(row);
}

void NameGridTools::cancel() {
    gridedit::dropEditor(m_grid);
    m_model->cancelPending();
}
