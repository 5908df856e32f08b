/*
 * Leads the user over three pages, from the source format to the file to the mapping of its
 * columns, then hands the rows and the mapping to the import function in m_setup. A DBF table is
 * read as soon as it is chosen; for a workbook only the path is kept, and the sheet is read on the
 * way to the last page. There the texts of the target boxes are the mapping, read in the order of
 * m_setup.targets. A refused import leaves the window open with the mapping in place, while a
 * successful one closes it.
 */
#include "admin/import_wizard_dialog.h"

#include "data/tdm.h"
#include "platform/app_error.h"
#include "platform/prompt.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// A target box: shows the source column mapped onto it, takes a column dropped from the column
// list (and from nowhere else), and is emptied by a double-click.
class TFormdatainput::TargetBox final : public QLineEdit {
public:
    // QLineEdit turns drags down while it is read-only, so the drag and drop handlers below
    // replace its own ones; without them nothing could be dropped here. buildStep3() lifts the
    // read-only state for boxes that may be typed into.
    TargetBox(QListWidget *list, QWidget *parent) : QLineEdit(parent), m_list(list) {
        setReadOnly(true);
        setAcceptDrops(true);
    }

protected:
    // source() is the widget of this program that started the drag and is null for a drag from
    // another program, so one comparison shuts out both other widgets and other programs.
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
    void dropEvent(QDropEvent *event) override {
        if (event->source() != m_list || !m_list->currentItem()) {
            event->ignore();
            return;
        }
        // Pressing an item to drag it also makes it the current one, so its text can be taken from
        // the list without decoding the dragged data. It replaces whatever the box held.
        setText(m_list->currentItem()->text());
        event->acceptProposedAction();
    }
    // Takes the place of the word selection QLineEdit does on a double-click; clear() works on a
    // read-only box too.
    void mouseDoubleClickEvent(QMouseEvent *) override { clear(); }

private:
    // Not owned by the box: the group on the last page is the parent of both.
    QListWidget *m_list;
};

// The setup is moved into m_setup before the body runs, because the page builders read their
// title, targets and hints from there.
TFormdatainput::TFormdatainput(ImportWizardSetup setup, QWidget *parent)
    : QDialog(parent), m_setup(std::move(setup)) {
    setObjectName(u"Formdatainput"_s);
    setWindowTitle(u"数据导入"_s);
    auto *layout = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    auto *Panel1 = new QLabel(this);
    Panel1->setObjectName(u"Panel1"_s);
    Panel1->setMinimumWidth(80);
    Panel1->setStyleSheet(
        u"background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #1a3c7a, stop:1 #4aa0c8);"_s);
    body->addWidget(Panel1);
    m_steps = new QStackedWidget(this);
    // The order of these calls fixes the page indexes, 0 for the format, 1 for the file and 2 for
    // the mapping, which the button handlers test by number.
    m_steps->addWidget(buildStep1());
    m_steps->addWidget(buildStep2());
    m_steps->addWidget(buildStep3());
    body->addWidget(m_steps, 1);
    layout->addLayout(body, 1);

    auto *Panel2 = new QHBoxLayout;
    BitBtn1 = new QPushButton(u"上一步"_s, this);
    BitBtn2 = new QPushButton(u"下一步"_s, this);
    BitBtn3 = new QPushButton(u"数据导入"_s, this);
    auto *BitBtn4 = new QPushButton(u"取消"_s, this);
    BitBtn1->setObjectName(u"BitBtn1"_s);
    BitBtn2->setObjectName(u"BitBtn2"_s);
    BitBtn3->setObjectName(u"BitBtn3"_s);
    BitBtn4->setObjectName(u"BitBtn4"_s);
    BitBtn1->setEnabled(false);
    BitBtn3->setEnabled(false);
    Panel2->addStretch();
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3, BitBtn4})
        Panel2->addWidget(b);
    layout->addLayout(Panel2);

    connect(BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, guarded([this] { BitBtn2Click(); }));
    connect(BitBtn3, &QPushButton::clicked, this, guarded([this] { BitBtn3Click(); }));
    connect(BitBtn4, &QPushButton::clicked, this, &QDialog::close);
}

QWidget *TFormdatainput::buildStep1() {
    auto *Panel3 = new QWidget(this);
    Panel3->setObjectName(u"Panel3"_s);
    auto *layout = new QVBoxLayout(Panel3);
    auto *Label1 =
        new QLabel(m_setup.title.isEmpty() ? u"欢迎使用Tessarine数据导入向导"_s : m_setup.title, Panel3);
    Label1->setObjectName(u"Label1"_s);
    layout->addWidget(Label1);
    auto *group = new QGroupBox(u"第一步：请选择输入格式"_s, Panel3);
    auto *g = new QVBoxLayout(group);
    // This choice and RadioButton6 are shown but disabled, which leaves Excel and DBF to choose
    // from and lets excel() decide by looking at RadioButton3 alone.
    auto *RadioButton1 = new QRadioButton(u"Word文档文件"_s, group);
    RadioButton1->setObjectName(u"RadioButton1"_s);
    RadioButton1->setEnabled(false);
    RadioButton2 = new QRadioButton(u"Excel电子表格"_s, group);
    RadioButton2->setObjectName(u"RadioButton2"_s);
    RadioButton2->setChecked(true);
    RadioButton3 = new QRadioButton(u"DBF 格式"_s, group);
    RadioButton3->setObjectName(u"RadioButton3"_s);
    auto *RadioButton6 = new QRadioButton(u"TXT文本格式"_s, group);
    RadioButton6->setObjectName(u"RadioButton6"_s);
    RadioButton6->setEnabled(false);
    for (QRadioButton *b : {RadioButton2, RadioButton3, RadioButton1, RadioButton6})
        g->addWidget(b);
    layout->addWidget(group);
    layout->addStretch();
    return Panel3;
}

QWidget *TFormdatainput::buildStep2() {
    auto *Panel4 = new QWidget(this);
    Panel4->setObjectName(u"Panel4"_s);
    auto *layout = new QVBoxLayout(Panel4);
    auto *open = new QGroupBox(u" 第二步： "_s, Panel4);
    auto *o = new QHBoxLayout(open);
    o->addWidget(new QLabel(u"请打开您要导入的数据库文件："_s, open));
    // Has no caption yet: it depends on the format, so BitBtn2Click() sets it when the first page
    // is left.
    SpeedButton1 = new QToolButton(open);
    SpeedButton1->setObjectName(u"SpeedButton1"_s);
    SpeedButton1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    o->addWidget(SpeedButton1);
    layout->addWidget(open);
    auto *notes = new QGroupBox(u" 第三步："_s, Panel4);
    auto *n = new QGridLayout(notes);
    n->addWidget(new QLabel(u"在执行导入前请确定您的系统中是否安装有Micro"_s, notes), 0, 0, 1, 2);
    n->addWidget(new QLabel(u"Soft及所需的驱动程序后，再执行此项导入功能。"_s, notes), 1, 0, 1, 2);
    n->addWidget(new QLabel(u"在EXCELl文件中工作簿名称："_s, notes), 2, 0);
    Edit1 = new QLineEdit(ImportSheetName, notes);
    Edit1->setObjectName(u"Edit1"_s);
    // BitBtn2Click() takes the sheet name from this box; as it is disabled, the user cannot change
    // it from ImportSheetName.
    Edit1->setEnabled(false);
    n->addWidget(Edit1, 2, 1);
    layout->addWidget(notes);
    layout->addStretch();
    connect(SpeedButton1, &QToolButton::clicked, this, guarded([this] { SpeedButton1Click(); }));
    return Panel4;
}

QWidget *TFormdatainput::buildStep3() {
    auto *Panel5 = new QWidget(this);
    Panel5->setObjectName(u"Panel5"_s);
    auto *layout = new QVBoxLayout(Panel5);
    auto *group = new QGroupBox(u" 第四步："_s, Panel5);
    auto *g = new QGridLayout(group);
    g->addWidget(new QLabel(u"选择需要导入的字段："_s, group), 0, 0);
    ListBox1 = new QListWidget(group);
    ListBox1->setObjectName(u"ListBox1"_s);
    ListBox1->setDragEnabled(true);
    ListBox1->setDragDropMode(QAbstractItemView::DragOnly);
    // The list spans the rows of all the boxes, and target i sits in row i + 1 under the heading.
    // With nine targets the list covers rows 1 to 9 and the last box, i = 8, is in row 9.
    g->addWidget(ListBox1, 1, 0, int(m_setup.targets.size()), 1);
    for (int i = 0; i < m_setup.targets.size(); ++i) {
        g->addWidget(new QLabel(m_setup.targets[i].label, group), i + 1, 1);
        auto *box = new TargetBox(ListBox1, group);
        box->setObjectName(m_setup.targets[i].box);
        // Overrides the read-only state set by the constructor for the boxes named in typedBoxes.
        // A typed name goes into the mapping just as a dropped one does.
        box->setReadOnly(!m_setup.typedBoxes.contains(m_setup.targets[i].box));
        g->addWidget(box, i + 1, 2);
        // m_boxes must keep the order of the targets: the check of required boxes and the mapping
        // passed to the import both go by position.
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
    layout->addWidget(group);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { ListBox1DblClick(); });
    return Panel5;
}

ImportWizardSetup TFormdatainput::namesSetup(const QString &gradeNumber) {
    ImportWizardSetup setup;
    setup.targets = nameImportTargets();
    // Counted from the front of the targets, so this means the exam number and the name, which
    // stand first in nameImportTargets().
    setup.required = 2;
    setup.requiredMessage = u"请选择导入姓名库必须的考号与姓名字段！"_s;
    setup.failureMessage = u"姓名库不能正确导入！"_s;
    // gradeNumber is captured by value because the function is called long after namesSetup() has
    // returned. When importNames() raises, the refresh below is skipped and BitBtn3Click() shows
    // the reason.
    setup.import = [gradeNumber](const SourceTable &source, const QStringList &mapped) {
        importNames(Tdm::instance().sysdb(), gradeNumber, source, mapped);
        // The processing window's rows, as its current query now finds them.
        Dataset &xmk = *Tdm::instance().xmk;
        if (!xmk.sql().isEmpty())
            xmk.open();
    };
    return setup;
}

bool TFormdatainput::excel() const {
    return !RadioButton3->isChecked();
}

void TFormdatainput::BitBtn1Click() {
    const int step = m_steps->currentIndex();
    if (step == 0)
        return;
    m_steps->setCurrentIndex(step - 1);
    // Going from page 2 to 1 keeps this button on, since 1 > 0; going from 1 to 0 turns it off.
    BitBtn1->setEnabled(step - 1 > 0);
    BitBtn2->setEnabled(true);
    BitBtn3->setEnabled(false);
}

// Moves on from page 0 without conditions, but from page 1 only when a source was opened and, for
// Excel, its sheet could be read. Each return before the page change leaves the user where they
// were.
void TFormdatainput::BitBtn2Click() {
    const int step = m_steps->currentIndex();
    if (step == 0) {
        SpeedButton1->setText(excel() ? u"打开EXCELL(&O)"_s : u"打开DBF表(&O)"_s);
        m_steps->setCurrentIndex(1);
        BitBtn1->setEnabled(true);
        BitBtn3->setEnabled(false);
        return;
    }
    if (step != 1)
        return;
    if (!m_sourceOpened) {
        Prompt::instance().information(excel() ? u"请先打开EXCEL数据库！"_s : u"请先打开DBF数据库！"_s);
        return;
    }
    if (excel()) {
        try {
            // The sheet is read anew each time the user goes on from this page, so changes saved
            // to the workbook in between are picked up after stepping back.
            m_source = readExcelSource(m_path, Edit1->text());
        } catch (const AppError &) {
            Prompt::instance().information(
                u"Excel工作簿不能正常打开!请更改您Excel工作簿为系统名称：sheet1 。"_s);
            return;
        }
    }
    // Emptied first, since the page can be reached more than once and addItems() would append to
    // the columns of the earlier visit.
    ListBox1->clear();
    ListBox1->addItems(m_source ? m_source->columns : QStringList());
    m_steps->setCurrentIndex(2);
    BitBtn1->setEnabled(true);
    BitBtn2->setEnabled(false);
    BitBtn3->setEnabled(true);
}

// Cancelling the file prompt, in either branch, leaves the earlier choice in force.
void TFormdatainput::SpeedButton1Click() {
    if (excel()) {
        const QString path = Prompt::instance().openFileName(
            {u"打开"_s, QString(), u"Excel文件(*.xls *.xlsx);;Excel 97-2003 文件(*.xls)"_s});
        if (path.isEmpty())
            return;
        m_path = path;
        // Drops the rows of the file opened before; BitBtn2Click() fills m_source again from the
        // new path.
        m_source.reset();
        m_sourceOpened = true;
        return;
    }
    const QString path = Prompt::instance().openFileName({u"打开"_s, QString(), u"DBF文件(*.dbf)"_s});
    if (path.isEmpty())
        return;
    try {
        // When the read raises, the assignment does not happen, so m_source, m_path and
        // m_sourceOpened all keep their earlier values.
        m_source = readDbfSource(path);
    } catch (const AppError &) {
        Prompt::instance().information(u"数据表连接异常！"_s);
        return;
    }
    m_path = path;
    m_sourceOpened = true;
}

// Fills the first empty box in target order: with the exam number box filled and the name box
// empty, the next double-click goes to the name. When no box is empty nothing changes.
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

void TFormdatainput::BitBtn3Click() {
    // A box is required by position or by object name. With required = 2, boxes 0 and 1 must be
    // filled, and box 2 only if alsoRequired lists it. Blanks alone count as empty, and the first
    // such box ends the attempt.
    for (int i = 0; i < m_boxes.size(); ++i) {
        if ((i < m_setup.required || m_setup.alsoRequired.contains(m_boxes[i]->objectName())) &&
            m_boxes[i]->text().trimmed().isEmpty()) {
            Prompt::instance().information(m_setup.requiredMessage);
            return;
        }
    }
    if (!m_source)
        return;
    // Empty boxes add an empty string instead of being left out, which keeps mapped[i] in step
    // with targets[i]. With boxes 0, 1 and 3 filled, mapped[2] is empty and mapped[3] still
    // belongs to target 3.
    QStringList mapped;
    for (const TargetBox *box : std::as_const(m_boxes))
        mapped << box->text().trimmed();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Puts the cursor back if something other than an AppError leaves this function. The two
    // ordinary ways out restore it by hand.
    auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    try {
        m_setup.import(*m_source, mapped);
    } catch (const AppError &e) {
        // The guard would act only after the message was closed, so the cursor is restored before
        // it opens. Dismissing the guard first matters because Qt keeps override cursors on a
        // stack, and a second restore could remove one set elsewhere.
        restore.dismiss();
        QApplication::restoreOverrideCursor();
        Prompt::instance().information(m_setup.failureMessage + u'\n' + e.message());
        return;
    }
    restore.dismiss();
    QApplication::restoreOverrideCursor();
    Prompt::instance().information(u"数据导入成功！"_s);
    close();
}

// QDialog would close the window on Esc and lose the mapping; accepting the event here ends its
// handling. Other keys keep their usual effect.
void TFormdatainput::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
