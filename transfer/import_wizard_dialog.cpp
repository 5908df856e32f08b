/*
 * Runs the import in three steps: choose the format, open the file, map its columns onto the
 * target boxes. A DBF table is read as soon as it is picked, while for a workbook only the path is
 * kept and next() reads the sheet on a worker thread. Either way the rows end up in m_source,
 * whose column names fill ListBox1. run() then hands m_source and the box texts, in target order,
 * to the setup's import function, and closes the wizard only when that succeeds.
 */
#include "transfer/import_wizard_dialog.h"

#include "platform/app_error.h"
#include "platform/long_run.h"
#include "platform/prompt.h"
#include "platform/ui/busy_cursor.h"
#include "platform/ui/save_dialog.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_run.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// A target box: shows the source column mapped onto it, takes a column dropped from the column
// list (and from nowhere else), and is emptied by a double-click.
class TFormdatainput::TargetBox final : public QLineEdit {
public:
    // Read-only is the starting state; buildStep3 lifts it for the boxes listed in typedBoxes.
    TargetBox(QListWidget *list, QWidget *parent) : QLineEdit(parent), m_list(list) {
        setReadOnly(true);
        setAcceptDrops(true);
    }

protected:
    // The base handlers are not called: QLineEdit turns drags away while it is read-only, and
    // these boxes must take them all the same. Enter and move both have to accept, or Qt delivers
    // no drop.
    void dragEnterEvent(QDragEnterEvent *event) override {
        if (event->source() == m_list)
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dragMoveEvent(QDragMoveEvent *event) override {
        if (event->source() == m_list)
            event->acceptProposedAction();
        else
            event->ignore();
    }
    // The text comes from the list's current item, not from the dragged data, and replaces the
    // whole content of the box instead of being inserted at the cursor.
    void dropEvent(QDropEvent *event) override {
        if (event->source() != m_list || !m_list->currentItem()) {
            event->ignore();
            return;
        }
        setText(m_list->currentItem()->text());
        event->acceptProposedAction();
    }
    void mouseDoubleClickEvent(QMouseEvent *) override { clear(); }

private:
    QListWidget *m_list;
};

namespace {
// Files brought in from outside share one remembered folder.
const savedialog::Kind ImportedWorkbooks{
    u"import"_s, u"Excel文件(*.xls *.xlsx);;Excel 97-2003 文件(*.xls)"_s, {}};
const savedialog::Kind ImportedTables{u"import"_s, u"DBF文件(*.dbf)"_s, {}};
} // namespace

// m_setup is filled before the steps are built because they read the title, targets and hints from
// it. The order of the three calls fixes the step indexes 0, 1 and 2 that next() relies on.
TFormdatainput::TFormdatainput(ImportWizardSetup setup, QWidget *parent)
    : WizardDialog(u"Formdatainput"_s, u"数据导入"_s, u"数据导入"_s, parent), m_setup(std::move(setup)) {
    buildStep1();
    buildStep2();
    buildStep3();
}

void TFormdatainput::buildStep1() {
    QVBoxLayout *layout = addStep(u"Panel3"_s);
    layout->addWidget(
        widgets::named<QLabel>(u"Label1", layout->parentWidget(),
                               m_setup.title.isEmpty() ? u"欢迎使用Tessarine数据导入向导"_s : m_setup.title));
    QGroupBox *group = addGroup(layout, u"第一步：请选择输入格式"_s);
    auto *g = new QVBoxLayout(group);
    auto *RadioButton1 = widgets::named<QRadioButton>(u"RadioButton1", group, u"Word文档文件"_s);
    // Shown but not selectable, like RadioButton6 below. This leaves Excel and DBF as the choices,
    // which is why excel() can test RadioButton3 alone.
    RadioButton1->setEnabled(false);
    RadioButton2 = widgets::named<QRadioButton>(u"RadioButton2", group, u"Excel电子表格"_s);
    RadioButton2->setChecked(true);
    RadioButton3 = widgets::named<QRadioButton>(u"RadioButton3", group, u"DBF 格式"_s);
    auto *RadioButton6 = widgets::named<QRadioButton>(u"RadioButton6", group, u"TXT文本格式"_s);
    RadioButton6->setEnabled(false);
    for (QRadioButton *b : {RadioButton2, RadioButton3, RadioButton1, RadioButton6})
        g->addWidget(b);
    layout->addStretch();
}

void TFormdatainput::buildStep2() {
    QVBoxLayout *layout = addStep(u"Panel4"_s);
    QGroupBox *open = addGroup(layout, u" 第二步： "_s);
    auto *o = new QHBoxLayout(open);
    o->addWidget(new QLabel(u"请打开您要导入的数据库文件："_s, open));
    SpeedButton1 = widgets::named<QToolButton>(u"SpeedButton1", open);
    SpeedButton1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    o->addWidget(SpeedButton1);
    m_openedFile = widgets::named<QLabel>(u"LabelFile", open);
    o->addWidget(m_openedFile, 1);
    QGroupBox *notes = addGroup(layout, u" 第三步："_s);
    auto *n = new QGridLayout(notes);
    n->addWidget(new QLabel(u"Excel工作簿(.xls、.xlsx)与DBF表可直接读入，"_s, notes), 0, 0, 1, 2);
    n->addWidget(new QLabel(u"无需另装其它软件。"_s, notes), 1, 0, 1, 2);
    n->addWidget(new QLabel(u"在EXCELl文件中工作簿名称："_s, notes), 2, 0);
    Edit1 = widgets::edit(u"Edit1", notes, ImportSheetName);
    // The user cannot change the sheet name, yet next() takes it from this box, so what is shown
    // is what is read.
    Edit1->setEnabled(false);
    n->addWidget(Edit1, 2, 1);
    layout->addStretch();
    connect(SpeedButton1, &QToolButton::clicked, this, guarded([this] { SpeedButton1Click(); }));
}

void TFormdatainput::buildStep3() {
    QVBoxLayout *layout = addStep(u"Panel5"_s);
    QGroupBox *group = addGroup(layout, u" 第四步："_s);
    auto *g = new QGridLayout(group);
    g->addWidget(new QLabel(u"选择需要导入的字段："_s, group), 0, 0);
    ListBox1 = widgets::named<QListWidget>(u"ListBox1", group);
    ListBox1->setDragEnabled(true);
    ListBox1->setDragDropMode(QAbstractItemView::DragOnly);
    // The list spans the target rows beside it: with 5 targets it covers grid rows 1 to 5, and
    // target i sits in row i + 1 under the heading in row 0.
    g->addWidget(ListBox1, 1, 0, int(m_setup.targets.size()), 1);
    for (int i = 0; i < m_setup.targets.size(); ++i) {
        g->addWidget(new QLabel(m_setup.targets[i].label, group), i + 1, 1);
        auto *box = new TargetBox(ListBox1, group);
        box->setObjectName(m_setup.targets[i].box);
        box->setReadOnly(!m_setup.typedBoxes.contains(m_setup.targets[i].box));
        g->addWidget(box, i + 1, 2);
        // Appended in target order, so m_boxes[i] belongs to m_setup.targets[i]; run() depends on
        // this for its required check and for the mapping.
        m_boxes << box;
    }
    if (!m_setup.hints.isEmpty()) {
        auto *hints = new QGroupBox(u"操作提示："_s, group);
        auto *h = new QVBoxLayout(hints);
        for (const QString &line : std::as_const(m_setup.hints))
            h->addWidget(new QLabel(line, hints));
        h->addStretch();
        g->addWidget(hints, 1, 3, int(m_setup.targets.size()), 1);
    }
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { ListBox1DblClick(); });
}

bool TFormdatainput::excel() const {
    return !RadioButton3->isChecked();
}

void TFormdatainput::next() {
    if (step() == 0) {
        // The caption is set on each move from the first step, since the user may have gone back
        // and changed the format.
        SpeedButton1->setText(excel() ? u"打开Excel文件(&O)"_s : u"打开DBF表(&O)"_s);
        showStep(1);
        return;
    }
    if (step() != 1)
        return;
    if (!m_sourceOpened) {
        Prompt::instance().information(excel() ? u"请先打开EXCEL数据库！"_s : u"请先打开DBF数据库！"_s);
        return;
    }
    if (excel()) {
        // A large workbook takes seconds: it is read on a worker thread under a progress dialog
        // whose Cancel stops the read, and a stopped read leaves the wizard on its step.
        const QString path = m_path;
        // The path and the sheet name are copied out before the read, because widgets may only be
        // used from the GUI thread and the worker runs outside it.
        const QString sheet = Edit1->text();
        // The worker fills this local, and m_source is replaced only after the read has succeeded.
        // A stopped or failed read leaves m_source as it was.
        std::optional<SourceTable> read;
        // Until the progress dialog shows (a short read never shows it), the wizard takes no
        // button and no close: a close would delete it under the read, a second "下一步" would
        // read again within this one.
        m_reading = true;
        BitBtn1->setEnabled(false);
        BitBtn2->setEnabled(false);
        SpeedButton1->setEnabled(false);
        // Runs on every way out of this block, exceptions included. showStep recomputes the
        // buttons for the current step, here the middle one, so back and next come on again while
        // the action stays off. The guard also outlives the error message below, so the wizard
        // stays locked until that is answered.
        const auto done = qScopeGuard([this] {
            m_reading = false;
            SpeedButton1->setEnabled(true);
            showStep(step());
        });
        try {
            // Declared inside the try block so that it is destroyed before a handler runs, and the
            // error message does not appear together with the progress dialog.
            ProgressDialogRun progress(this, u"数据导入"_s, u"正在读取Excel工作簿，请稍候..."_s);
            runOnWorker(progress, [&](std::stop_token stop) { read = readExcelSource(path, sheet, stop); });
            m_source = std::move(read);
        } catch (const RunStopped &) {
            // The user asked for the stop, so no message follows.
            return;
        } catch (const AppError &e) {
            // The reason (a damaged or too large workbook, a missing sheet) follows on its own line.
            Prompt::instance().information(
                u"Excel工作簿不能正常打开!请更改您Excel工作簿为系统名称：sheet1 。\n"_s + e.message());
            return;
        }
    }
    // Cleared first, because this step can be reached again by going back, and the names would
    // otherwise be listed twice.
    ListBox1->clear();
    ListBox1->addItems(m_source ? m_source->columns : QStringList());
    showStep(2);
}

void TFormdatainput::closeEvent(QCloseEvent *event) {
    // The cancel button is not disabled during a read; its close() arrives here and is refused.
    if (m_reading) {
        event->ignore();
        return;
    }
    WizardDialog::closeEvent(event);
}

// An empty path from the file dialog leaves the earlier choice untouched.
void TFormdatainput::SpeedButton1Click() {
    if (excel()) {
        const QString path = savedialog::askOpen(u"打开"_s, ImportedWorkbooks);
        if (path.isEmpty())
            return;
        m_path = path;
        // Drops the rows of a file opened before; the new workbook is read when the user moves on.
        m_source.reset();
        m_sourceOpened = true;
        m_openedFile->setText(QFileInfo(path).fileName());
        return;
    }
    const QString path = savedialog::askOpen(u"打开"_s, ImportedTables);
    if (path.isEmpty())
        return;
    try {
        // If the read throws, nothing is assigned: the previous table, path and shown file name
        // all stay in place.
        m_source = readDbfSource(path);
    } catch (const AppError &e) {
        Prompt::instance().information(u"数据表连接异常！\n"_s + e.message());
        return;
    }
    m_path = path;
    m_sourceOpened = true;
    m_openedFile->setText(QFileInfo(path).fileName());
}

// Fills the first empty box in target order: with the first box filled and the second empty, the
// column goes to the second. When no box is empty, nothing happens.
void TFormdatainput::ListBox1DblClick() {
    QListWidgetItem *item = ListBox1->currentItem();
    if (!item)
        return;
    for (TargetBox *box : std::as_const(m_boxes)) {
        if (box->text().isEmpty()) {
            box->setText(item->text());
            return;
        }
    }
}

void TFormdatainput::run() {
    for (int i = 0; i < m_boxes.size(); ++i) {
        // With required = 2, boxes 0 and 1 must be filled, plus any box whose object name is in
        // alsoRequired. Text is trimmed first, so a typed box holding only blanks counts as empty.
        if ((i < m_setup.required || m_setup.alsoRequired.contains(m_boxes[i]->objectName())) &&
            m_boxes[i]->text().trimmed().isEmpty()) {
            Prompt::instance().information(m_setup.requiredMessage);
            return;
        }
    }
    if (!m_source)
        return;
    // Unfilled optional boxes are passed as empty strings, not left out, so that mapped[i] keeps
    // matching targets[i].
    QStringList mapped;
    for (const TargetBox *box : std::as_const(m_boxes))
        mapped << box->text().trimmed();
    BusyCursor busy;
    ImportCounts counts;
    try {
        counts = m_setup.import(*m_source, mapped);
    } catch (const AppError &e) {
        // Released before the message so that the busy cursor does not stay on while the user
        // reads it. The return keeps the wizard open with its mapping, ready for another try.
        busy.release();
        Prompt::instance().information(m_setup.failureMessage + u'\n' + e.message());
        return;
    }
    busy.release();
    Prompt::instance().information(importDoneMessage(counts));
    close();
}
