/*
 * Builds a four-page dialog that edits shared master tables and the order of exam-number elements,
 * then writes the results back to the system database. Each page pairs one dataset borrowed from
 * Tdm with a grid, a model and a toolbar, and the commands take a page index so the same code
 * serves all four. A save posts the pending row, renumbers the codes directly in the database and
 * reopens the dataset so that the grid shows the new codes. The element order lives apart in
 * m_order: the list boxes mirror it, reconcile() brings it up to date after table changes, and
 * only saveOrder() stores it. An enabled Save button marks a page as being edited, and leaving a
 * tab or closing the dialog settles such pages first.
 */
#include "admin/basic_info_window.h"
#include "reader/card_fields.h"

#include "admin/format_file.h"
#include "admin/format_file_dialog.h"
#include "admin/record_grid_model.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "platform/app_error.h"
#include "platform/prompt.h"
#include "platform/ui/grid_editing.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_fit.h"

#include <QAction>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

using namespace basicinfo;

namespace {
const QString kTitle = QStringLiteral("提示");
// Has no "order by", so the rows come in stored order, the order in which renumberElements() hands
// out khID. The shared text below sorts by khID and is put back by the destructor.
const QString kElementSql = QStringLiteral("select * from KHDY");
const QString kElementSqlShared = QStringLiteral("select * from KHDY order by khID");

// Empty text means "accepted" in the check functions, so it shows nothing and callers can pass a
// result on unexamined.
void showRefusal(const QString &message) {
    if (!message.isEmpty())
        Prompt::instance().information(message);
}

// The buttons at the foot of a page, on the right.
void addButtonRow(QWidget *page, const QList<QPushButton *> &buttons) {
    auto *row = new QHBoxLayout;
    // The stretch comes first and takes the spare width, which pushes the buttons to the right.
    row->addStretch();
    for (QPushButton *b : buttons)
        row->addWidget(b);
    // The cast is unchecked: the page must already have the QVBoxLayout that buildPage() installs.
    static_cast<QVBoxLayout *>(page->layout())->addLayout(row);
}
} // namespace

// The order of the steps matters. The datasets are assigned first because buildPage() hands them
// to the grid models, and the handlers are connected last because they need the widgets of all
// pages. Adding the first tab also changes the current index, which must not reach pageChanged()
// while the window is half built.
Tjbxx::Tjbxx(QWidget *owner) : QDialog(owner) {
    setObjectName(QStringLiteral("jbxx"));
    setWindowTitle(QStringLiteral("基本信息"));
    setUpDatasets();

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PageControl1"));
    m_tabs->addTab(buildElementPage(), QStringLiteral("    考号元素    "));
    m_tabs->addTab(buildCardTypePage(), QStringLiteral("    格式文件    "));
    m_tabs->addTab(buildGradePage(), QStringLiteral("    年级信息     "));
    m_tabs->addTab(buildSubjectPage(), QStringLiteral("     科目信息    "));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    // Its usual size where the screen allows; smaller (down to what the pages need) on a small one.
    setMaximumSize(680, 640);
    resizeToFit(this, QSize(680, 640));

    connectHandlers();
    runGuarded([this] {
        openDatasets();
        (examNumberLeftAligned() ? RBL : RBR)->setChecked(true);
    });
    // Every page starts read-only; its Edit button opens it for changes.
    leaveEditing();
}

// The datasets belong to Tdm and are shared with other windows; m_pages only borrows the pointers.
// The checks installed here therefore stay active outside this class until the destructor removes
// them.
void Tjbxx::setUpDatasets() {
    Tdm &dm = Tdm::instance();

    m_pages[Elements].dataset = dm.KHDY;
    m_pages[Elements].sql = kElementSql;
    m_pages[Elements].unsavedQuestion = QStringLiteral("考号元素未进行保存，请确定是否保存?");
    m_pages[CardTypes].dataset = dm.GSWJ;
    m_pages[CardTypes].sql = QStringLiteral("select * from GSWJ order by WJID");
    m_pages[CardTypes].unsavedQuestion = QStringLiteral("格式文件未进行保存，请确定是否保存?");
    m_pages[Grades].dataset = dm.NJZD;
    m_pages[Grades].sql = QStringLiteral("select * from NJZD order by NJID;");
    m_pages[Grades].unsavedQuestion = QStringLiteral("年级信息未进行保存，请确定是否保存?");
    m_pages[Subjects].dataset = dm.KMZD;
    m_pages[Subjects].sql = QStringLiteral("select * from KMZD");
    m_pages[Subjects].unsavedQuestion = QStringLiteral("科目信息未进行保存，请确定是否保存?");

    // Rows are checked before they are posted while this window is open.
    auto check = [](QString (*rule)(const Dataset &)) {
        // Captures the function pointer by value, because the hook runs long after this method has
        // returned. A rule's message is shown and becomes false; empty text becomes true.
        return [rule](Dataset &d) {
            const QString message = rule(d);
            showRefusal(message);
            return message.isEmpty();
        };
    };
    dm.KHDY->setBeforePost(check(&checkElementRow));
    dm.GSWJ->setBeforePost(check(&checkCardTypeRow));
    dm.NJZD->setBeforePost(check(&checkGradeRow));
    dm.KMZD->setBeforePost(check(&checkSubjectRow));
}

QWidget *Tjbxx::buildElementPage() {
    QWidget *elements = buildPage(Elements, QStringLiteral("DBGridEhElement"), QStringLiteral("ToolBar1"), 1);
    m_pages[Elements].model->setColumns({{QStringLiteral("khID"), QStringLiteral("元素序号"), false, true},
                                         {QStringLiteral("ysmc"), QStringLiteral("元素名称")},
                                         {QStringLiteral("KHLength"), QStringLiteral("元素长度")}});
    // buildOrderBox() creates ListBox1 and ListBox2, so it has to run before the loop below sets
    // their heights.
    static_cast<QVBoxLayout *>(elements->layout())->addWidget(buildOrderBox(elements));
    BitBtn3 = widgets::button("BitBtn3", QStringLiteral("保存(&S)"), elements);
    BitBtn2 = widgets::button("BitBtn2", QStringLiteral("关闭(&X)"), elements);
    addButtonRow(elements, {BitBtn3, BitBtn2});
    // The element grid shows the built-in elements without scrolling; the order lists take the rest.
    m_pages[Elements].grid->setMinimumHeight(100);
    for (QListWidget *list : {ListBox1, ListBox2})
        list->setMaximumHeight(160);
    return elements;
}

// The order of the elements in the exam number, its length and where it is filled in on the card.
QWidget *Tjbxx::buildOrderBox(QWidget *page) {
    auto *order = new QGroupBox(QStringLiteral("定义顺序"), page);
    ListBox1 = new QListWidget(order);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox2 = new QListWidget(order);
    ListBox2->setObjectName(QStringLiteral("ListBox2"));
    SpeedButton1 = widgets::button("SpeedButton1", QStringLiteral(">"), order);
    SpeedButton2 = widgets::button("SpeedButton2", QStringLiteral("<"), order);
    SpeedButton3 = widgets::button("SpeedButton3", QStringLiteral("上移"), order);
    SpeedButton4 = widgets::button("SpeedButton4", QStringLiteral("下移"), order);
    Edit1 = new QLineEdit(QStringLiteral("0"), order);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // Read-only because the number is derived: recomputeTotal() fills it from the lengths of the
    // defined elements.
    Edit1->setReadOnly(true);
    Edit1->setMaximumWidth(50);
    RBL = new QRadioButton(QStringLiteral("靠左涂(&L)"), order);
    RBL->setObjectName(QStringLiteral("RBL"));
    RBR = new QRadioButton(QStringLiteral("靠右涂(&R)"), order);
    RBR->setObjectName(QStringLiteral("RBR"));
    // A default until the constructor applies the stored setting. The two radio buttons share a
    // parent and so exclude each other, which is why saveOrder() needs to look at RBL alone.
    RBR->setChecked(true);

    auto *lists = new QHBoxLayout;
    auto *undefinedCol = new QVBoxLayout;
    undefinedCol->addWidget(new QLabel(QStringLiteral("未定义顺序："), order));
    undefinedCol->addWidget(ListBox1);
    auto *moves = new QVBoxLayout;
    moves->addStretch();
    for (QPushButton *b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4})
        moves->addWidget(b);
    moves->addStretch();
    auto *definedCol = new QVBoxLayout;
    definedCol->addWidget(new QLabel(QStringLiteral("已定义顺序："), order));
    definedCol->addWidget(ListBox2);
    lists->addLayout(undefinedCol);
    lists->addLayout(moves);
    lists->addLayout(definedCol);
    auto *totalRow = new QHBoxLayout;
    totalRow->addWidget(new QLabel(QStringLiteral("考号长度定义了："), order));
    totalRow->addWidget(Edit1);
    totalRow->addWidget(new QLabel(QStringLiteral("位。"), order));
    totalRow->addStretch();
    auto *alignRow = new QHBoxLayout;
    alignRow->addWidget(new QLabel(QStringLiteral("考号涂写位置："), order));
    alignRow->addWidget(RBL);
    alignRow->addWidget(RBR);
    alignRow->addStretch();
    auto *orderLayout = new QVBoxLayout(order);
    orderLayout->addLayout(lists);
    orderLayout->addLayout(totalRow);
    orderLayout->addLayout(alignRow);
    return order;
}

QWidget *Tjbxx::buildCardTypePage() {
    QWidget *cards =
        buildPage(CardTypes, QStringLiteral("DBGridEhFormatFile"), QStringLiteral("ToolBar2"), 7);
    m_pages[CardTypes].model->setColumns({{QStringLiteral("WJID"), QStringLiteral("类型编号"), false, true},
                                          {QStringLiteral("WJName"), QStringLiteral("类型名称")},
                                          {QStringLiteral("WJPath"), QStringLiteral("类型定义")},
                                          {QStringLiteral("TF6"), QStringLiteral("六位主观分"), true},
                                          {QStringLiteral("qk"), QStringLiteral("有无缺考位"), true}});
    m_pages[CardTypes].grid->setToolTip(QStringLiteral("双击类型定义栏可对指定的格式文件进行修改！"));
    // Double-click is left out of the edit triggers because connectHandlers() uses it to open the
    // format editor; otherwise one gesture would start both.
    m_pages[CardTypes].grid->setEditTriggers(QAbstractItemView::SelectedClicked |
                                             QAbstractItemView::EditKeyPressed |
                                             QAbstractItemView::AnyKeyPressed);
    BitBtn1 = widgets::button("BitBtn1", QStringLiteral("定义(&D)"), cards);
    BitBtn6 = widgets::button("BitBtn6", QStringLiteral("关闭(&X)"), cards);
    addButtonRow(cards, {BitBtn1, BitBtn6});

    return cards;
}

QWidget *Tjbxx::buildGradePage() {
    QWidget *grades = buildPage(Grades, QStringLiteral("DBGridEhGrade"), QStringLiteral("ToolBar3"), 13);
    m_pages[Grades].model->setColumns({{QStringLiteral("NJID"), QStringLiteral("年级编号"), false, true},
                                       {QStringLiteral("NJName"), QStringLiteral("年级名称")}});
    BitBtn4 = widgets::button("BitBtn4", QStringLiteral("关闭(&X)"), grades);
    addButtonRow(grades, {BitBtn4});

    return grades;
}

QWidget *Tjbxx::buildSubjectPage() {
    QWidget *subjects = buildPage(Subjects, QStringLiteral("DBGridEhCourse"), QStringLiteral("ToolBar4"), 19);
    m_pages[Subjects].model->setColumns({{QStringLiteral("KMID"), QStringLiteral("科目代码"), false, true},
                                         {QStringLiteral("KMName"), QStringLiteral("科目名称")},
                                         {QStringLiteral("TFKM"), QStringLiteral("是否多科"), true}});
    BitBtn5 = widgets::button("BitBtn5", QStringLiteral("关闭(&X)"), subjects);
    addButtonRow(subjects, {BitBtn5});
    return subjects;
}

void Tjbxx::connectHandlers() {
    // The close buttons go through reject(), as do Esc and the window's close box, so no way of
    // closing by hand skips the question about unsaved pages.
    for (QPushButton *b : {BitBtn2, BitBtn4, BitBtn5, BitBtn6})
        connect(b, &QPushButton::clicked, this, &Tjbxx::reject);
    connect(SpeedButton1, &QPushButton::clicked, this, guarded([this] { defineSelected(); }));
    connect(SpeedButton2, &QPushButton::clicked, this, guarded([this] { undefineSelected(); }));
    connect(SpeedButton3, &QPushButton::clicked, this, guarded([this] { moveSelectedUp(); }));
    connect(SpeedButton4, &QPushButton::clicked, this, guarded([this] { moveSelectedDown(); }));
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, guarded([this] { defineSelected(); }));
    connect(ListBox2, &QListWidget::itemDoubleClicked, this, guarded([this] { undefineSelected(); }));
    connect(BitBtn3, &QPushButton::clicked, this, guarded([this] { saveOrder(); }));
    connect(BitBtn1, &QPushButton::clicked, this, guarded([this] { openFormatEditor(); }));
    // Connected for the whole grid, not one column; openFormatEditor() itself checks that the
    // chosen cell is in the WJPath column.
    connect(m_pages[CardTypes].grid, &QTableView::doubleClicked, this,
            guarded([this] { openFormatEditor(); }));
    connect(m_tabs, &QTabWidget::currentChanged, this, guarded([this](int index) { pageChanged(index); }));
}

Tjbxx::~Tjbxx() {
    // When Tdm is already gone, its datasets must not be touched through the borrowed pointers, so
    // all clean-up is skipped.
    Tdm *dm = Tdm::exists() ? &Tdm::instance() : nullptr;
    if (!dm)
        return;
    for (PageParts &p : m_pages) {
        // Without this, rows posted later by other windows would still go through this window's
        // checks. cancel() then drops a row left unposted.
        p.dataset->setBeforePost(nullptr);
        p.dataset->cancel();
    }
    // The shared element dataset goes back to its usual order for the other windows.
    if (dm->KHDY->sql() != kElementSqlShared)
        dm->KHDY->setSql(kElementSqlShared);
}

// Requires m_pages[page].dataset to be set already. firstButton numbers the six toolbar actions: 7
// gives the object names ToolButton7 to ToolButton12, and the next page continues at 13.
QWidget *Tjbxx::buildPage(Page page, const QString &gridName, const QString &barName, int firstButton) {
    PageParts &p = m_pages[page];
    auto *w = new QWidget(this);
    auto *layout = new QVBoxLayout(w);
    p.bar = new QToolBar(w);
    p.bar->setObjectName(barName);
    // The order must match the Button enum, since p.buttons is filled in this order and indexed by
    // Save, Refresh and so on.
    static const QStringList hints = {QStringLiteral("保存"), QStringLiteral("刷新"), QStringLiteral("增加"),
                                      QStringLiteral("删除"), QStringLiteral("取消"), QStringLiteral("编辑")};
    for (int i = 0; i < hints.size(); ++i) {
        QAction *a = p.bar->addAction(hints[i]);
        a->setObjectName(QStringLiteral("ToolButton") + QString::number(firstButton + i));
        a->setToolTip(hints[i]);
        p.buttons << a;
    }
    // A click on the toolbar takes no focus, so a cell being typed into is still open when a button
    // acts: the commands that keep what was typed take the editor's text first, the others drop it.
    auto committing = [this, page](void (Tjbxx::*command)(Page)) {
        // page and command are captured by value because the slot runs after buildPage() has
        // returned.
        return guarded([this, page, command] {
            gridedit::commitEditor(m_pages[page].grid);
            (this->*command)(page);
        });
    };
    auto dropping = [this, page](void (Tjbxx::*command)(Page)) {
        return guarded([this, page, command] {
            gridedit::dropEditor(m_pages[page].grid);
            (this->*command)(page);
        });
    };
    // Connected by hand because savePage() returns bool and so does not fit the void member
    // pointer that the helpers above take.
    connect(p.buttons[Save], &QAction::triggered, this, guarded([this, page] {
                gridedit::commitEditor(m_pages[page].grid);
                savePage(page);
            }));
    connect(p.buttons[Refresh], &QAction::triggered, this, dropping(&Tjbxx::refreshPage));
    connect(p.buttons[Add], &QAction::triggered, this, committing(&Tjbxx::addRow));
    connect(p.buttons[Delete], &QAction::triggered, this, committing(&Tjbxx::deleteRow));
    connect(p.buttons[Cancel], &QAction::triggered, this, dropping(&Tjbxx::cancelPage));
    connect(p.buttons[Edit], &QAction::triggered, this, guarded([this, page] { editPage(page); }));

    p.grid = widgets::named<QTableView>(gridName, w);
    // The grid is the model's parent, so the model is destroyed together with it.
    p.model = new RecordGridModel(p.dataset, p.grid);
    p.grid->setModel(p.model);
    p.grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    p.grid->setSelectionMode(QAbstractItemView::SingleSelection);
    p.grid->horizontalHeader()->setStretchLastSection(true);
    connect(p.model, &RecordGridModel::postFailed, this,
            [](const QString &text) { Prompt::instance().error(text); });
    layout->addWidget(p.bar);
    layout->addWidget(p.grid, 1);
    gridedit::chainToolBar(p.grid, p.bar);
    return w;
}

QSqlDatabase Tjbxx::sysdb() const {
    return Tdm::instance().sysdb();
}

void Tjbxx::openDatasets() {
    for (PageParts &p : m_pages) {
        // Another window may have left a dataset open with different SQL, for example KHDY sorted
        // by khID. A dataset already open with this page's SQL is left as it is, without another
        // query.
        if (!p.dataset->isOpen() || p.dataset->sql() != p.sql) {
            p.dataset->setSql(p.sql);
            p.dataset->open();
        }
    }
    // Loads the saved order afresh and so discards any arrangement in memory; later updates use
    // reconcile(), which keeps it.
    m_order.load(sysdb());
    refreshLists();
    recomputeTotal();
}

// --- Editing state ---

void Tjbxx::setEditing(Page page, bool editing) {
    // Changes how the page behaves and looks, not its data: a pending row is neither posted nor
    // cancelled.
    PageParts &p = m_pages[page];
    p.model->setEditable(editing);
    QPalette pal = p.grid->palette();
    // A read-only grid takes the window's own background colour, so the user can see that it
    // accepts no typing.
    pal.setColor(QPalette::Base, editing ? QColor(Qt::white) : palette().color(QPalette::Window));
    p.grid->setPalette(pal);
    // Covers Save to Cancel, values 0 to 4. Edit, value 5, stays enabled because it is the way
    // into editing. settlePendingPages() and saveOrder() read the state of Save as the "being
    // edited" flag, so it must not be changed elsewhere for another purpose.
    for (int b = Save; b <= Cancel; ++b)
        p.buttons[b]->setEnabled(editing);
}

void Tjbxx::leaveEditing() {
    for (int page = Elements; page <= Subjects; ++page)
        setEditing(Page(page), false);
}

void Tjbxx::editPage(Page page) {
    setEditing(page, true);
}

// A database error is shown here and turned into false, so callers just stop. Other exceptions
// pass through to the caller.
bool Tjbxx::postPending(Page page) {
    try {
        return m_pages[page].model->postPending();
    } catch (const DbError &e) {
        Prompt::instance().error(e.message());
        return false;
    }
}

int Tjbxx::gridRow(Page page) const {
    // The grid's current cell wins; without one the dataset's own row is used. The result can be
    // negative, which deleteRow() tests for.
    const QModelIndex index = m_pages[page].grid->currentIndex();
    return index.isValid() ? index.row() : m_pages[page].dataset->currentRow();
}

bool Tjbxx::savePage(Page page) {
    PageParts &p = m_pages[page];
    // The cursor stays on the row and column it was on, through the renumbering and reloading.
    const gridedit::KeepCurrentCell keep(p.grid);
    if (!postPending(page))
        return false; // the row stays with what was typed
    const QSqlDatabase db = sysdb();
    switch (page) {
    case Elements:
        // The renumbering goes straight to the database, behind the dataset's back, so each case
        // reopens its dataset to show the new codes.
        renumberElements(db);
        p.dataset->open();
        // The length of the element "年级代码" sets the width of the grade codes, so a change from 2
        // to 3 means that 01 must become 001. A refusal is caught here because the elements are
        // already saved and the lists below must still be brought up to date.
        try {
            adjustGradeCodes(db);
        } catch (const AppError &e) {
            Prompt::instance().information(e.message());
        }
        if (m_pages[Grades].model->pendingRow() < 0) // a grade being typed is not thrown away
            m_pages[Grades].dataset->open();
        m_order.reconcile(db); // keeps the order the user arranged
        refreshLists();
        recomputeTotal();
        break;
    case CardTypes:
        renumberCardTypes(db);
        p.dataset->open();
        break;
    case Grades:
        // Closes the gaps left by deletions: after 02 is deleted from 01, 02, 03, the grade 03
        // becomes 02. This is why deleteRow() looks for existing data first.
        renumberGrades(db);
        p.dataset->open();
        break;
    case Subjects:
        renumberSubjects(db);
        p.dataset->open();
        break;
    }
    leaveEditing();
    return true;
}

void Tjbxx::refreshPage(Page page) {
    PageParts &p = m_pages[page];
    // The unposted row is dropped before the table is read again. The page stays in editing if it
    // was, and for elements the unsaved order in the lists survives.
    p.dataset->cancel();
    p.dataset->open();
    if (page == Elements) {
        m_order.reconcile(sysdb());
        refreshLists();
        recomputeTotal();
    }
}

void Tjbxx::cancelPage(Page page) {
    m_pages[page].model->cancelPending();
}

void Tjbxx::addRow(Page page) {
    PageParts &p = m_pages[page];
    // The pending row is posted first, so that the count and the last code used below include it.
    if (!postPending(page))
        return;
    Dataset &d = *p.dataset;
    const int count = d.rowCount();
    bool added = false;
    switch (page) {
    case Elements:
        // khID follows the count: with five elements the new one gets 6. Gaps from earlier
        // deletions do not matter, because savePage() renumbers.
        added = p.model->appendRow({{QStringLiteral("khID"), count + 1}});
        break;
    case CardTypes:
        added = p.model->appendRow(
            {{QStringLiteral("WJID"), count + 1}, {QStringLiteral("TF6"), 0}, {QStringLiteral("qk"), 0}});
        break;
    case Grades: {
        // The code must fit the grade-code width: at width 1, once 1 to 9 are taken, no row is
        // added and the user is told.
        const auto code = newGradeCode(count, gradeCodeWidth(sysdb()));
        if (!code) {
            Prompt::instance().information(tooManyGradesMessage());
            return;
        }
        added = p.model->appendRow({{QStringLiteral("NJID"), *code}});
        break;
    }
    case Subjects: {
        // Subject codes start at 0 and continue from the last row shown, not from the count. An
        // empty table passes a blank value, which gives 0.
        const QVariant last =
            count > 0 ? d.cell(count - 1, d.fieldIndex(QStringLiteral("KMID"))) : QVariant();
        added = p.model->appendRow(
            {{QStringLiteral("KMID"), nextSubjectCode(last)}, {QStringLiteral("TFKM"), 0}});
        break;
    }
    }
    // If typing cannot be started, the cursor at least goes to column 1, the name, since column 0
    // holds the number assigned above.
    if (added && !gridedit::startTyping(p.grid, p.model->pendingRow()))
        p.grid->setCurrentIndex(p.model->index(p.model->pendingRow(), 1));
}

// Removes one row from the table but does not renumber the others; the gap remains until the page
// is next saved.
void Tjbxx::deleteRow(Page page) {
    PageParts &p = m_pages[page];
    Dataset &d = *p.dataset;
    const int row = gridRow(page);
    // Applies when the new row itself is chosen, or no row at all. It is not in the table yet, so
    // it needs neither a confirmation nor the data checks below.
    if (d.state() == Dataset::State::Insert && (row < 0 || row == p.model->pendingRow())) {
        p.model->cancelPending(); // a row never posted simply goes
        return;
    }
    if (!postPending(page))
        return;
    if (d.rowCount() == 0)
        return;
    p.model->setCurrent(row);
    // Tested on the dataset's current row, which setCurrent() has just moved to the chosen one.
    // With the limit at 5, khID 5 is refused and 6 goes on to the confirmation.
    if (page == Elements && d.value(QStringLiteral("khID")).toInt() <= kBuiltInElements) {
        Prompt::instance().information(QStringLiteral("不允许删除此条记录！"), kTitle);
        return;
    }
    const int index = d.currentRow();
    if (page == Grades || page == Subjects) {
        const int col = d.fieldIndex(page == Grades ? QStringLiteral("NJID") : QStringLiteral("KMID"));
        QStringList codes;
        // Collects the codes in grid order, as deletionMovesData() works by position. With 01, 02,
        // 03, deleting 02 is refused if 02 or 03 holds data, while deleting 03 moves nothing
        // because no row follows it.
        for (int r = 0; r < d.rowCount(); ++r)
            codes << d.cell(r, col).toString();
        const QSqlDatabase db = sysdb();
        const bool moves =
            page == Grades
                ? deletionMovesData(codes, index, [&db](const QString &c) { return gradeHasData(db, c); })
                : deletionMovesData(codes, index, [&db](const QString &c) { return subjectHasData(db, c); });
        if (moves) {
            Prompt::instance().information(page == Grades ? gradeDeleteRefusedMessage()
                                                          : subjectDeleteRefusedMessage());
            return;
        }
    }
    if (!Prompt::instance().confirmDestructive(QStringLiteral("删除当前记录？"), Prompt::Ok | Prompt::Cancel,
                                               kTitle))
        return;
    if (page == Grades)
        Tdm::instance().disconnectGradeDatabase();
    // Sets the row again just before removal, so that the row deleted is the one the user
    // confirmed even if the cursor has moved meanwhile.
    d.setCurrentRow(index);
    d.remove();
    if (page == Elements) {
        // Takes the deleted element out of the order lists, so the total no longer counts its
        // length.
        m_order.reconcile(sysdb());
        refreshLists();
        recomputeTotal();
    }
}

// --- Page changes and closing ---

bool Tjbxx::settlePendingPages() {
    // Looks at every page rather than the visible one alone. A failed save does not end the loop:
    // the other pages are still handled, and the result is false.
    bool ok = true;
    for (int page = Elements; page <= Subjects; ++page) {
        PageParts &p = m_pages[page];
        if (!p.buttons[Save]->isEnabled())
            continue;
        // Takes over text still in an open cell editor before asking, so that a "yes" saves what
        // is on the screen.
        gridedit::commitEditor(p.grid);
        if (Prompt::instance().question(p.unsavedQuestion) == Prompt::Ok) {
            // Stays false unless savePage() returns true, so a save that ends in an exception also
            // counts as failed.
            bool saved = false;
            runGuarded([&] { saved = savePage(Page(page)); });
            if (!saved) {
                ok = false;
                continue;
            }
        } else {
            // Declining drops the pending row only; rows posted earlier stay in the table.
            p.model->cancelPending();
        }
    }
    return ok;
}

void Tjbxx::pageChanged(int index) {
    // The signal arrives after the tab has already changed, so the page being left is known only
    // from m_currentPage.
    const int previous = m_currentPage;
    m_currentPage = index;
    if (!settlePendingPages()) {
        // A save the database or a check refused: back to that page, still editing, so nothing
        // typed is lost.
        const QSignalBlocker block(m_tabs);
        // Signals are blocked because this call would otherwise re-enter pageChanged() and ask the
        // same question again.
        m_tabs->setCurrentIndex(previous);
        m_currentPage = previous;
        return;
    }
    leaveEditing();
}

void Tjbxx::reject() {
    // After a failed save the dialog stays open with the row still pending.
    if (!settlePendingPages())
        return;
    QDialog::reject();
}

// --- Order lists ---

void Tjbxx::refreshLists() {
    // The selected rows are read before clear(), which resets them to -1.
    const int r1 = ListBox1->currentRow();
    const int r2 = ListBox2->currentRow();
    ListBox1->clear();
    ListBox2->clear();
    for (const Element &e : m_order.undefinedList())
        ListBox1->addItem(e.name);
    for (const Element &e : m_order.definedList())
        ListBox2->addItem(e.name);
    // Keeps the selection near its old place: with row 4 of five selected and one item gone, the
    // smaller of 4 and 3 selects the new last item. An empty list gives -1, no selection.
    ListBox1->setCurrentRow(qMin(r1, ListBox1->count() - 1));
    ListBox2->setCurrentRow(qMin(r2, ListBox2->count() - 1));
}

void Tjbxx::recomputeTotal() {
    Edit1->setText(QString::number(m_order.total()));
}

void Tjbxx::defineSelected() {
    // The list row serves directly as the index into m_order, because refreshLists() fills the box
    // in the same order. With nothing selected the row is -1, which define() refuses.
    if (!m_order.define(ListBox1->currentRow()))
        return;
    // Picks up names and lengths changed in the table since the last load, so the total shown is
    // current. The move itself stays in memory until saveOrder().
    m_order.reconcile(sysdb());
    refreshLists();
    recomputeTotal();
}

void Tjbxx::undefineSelected() {
    if (!m_order.undefine(ListBox2->currentRow()))
        return;
    m_order.reconcile(sysdb());
    refreshLists();
    recomputeTotal();
}

void Tjbxx::moveSelectedUp() {
    // Wraps at the top: with three defined elements, moving row 0 up returns 2. The lengths do not
    // change, so the total needs no update.
    const int to = m_order.moveUp(ListBox2->currentRow());
    if (to < 0)
        return;
    refreshLists();
    // Has to follow refreshLists(), which restores the old row number; this makes the selection
    // travel with the moved element, so repeated clicks keep moving it.
    ListBox2->setCurrentRow(to);
}

void Tjbxx::moveSelectedDown() {
    // Mirror of moveSelectedUp(): with three defined elements, moving row 2 down returns 0.
    const int to = m_order.moveDown(ListBox2->currentRow());
    if (to < 0)
        return;
    refreshLists();
    ListBox2->setCurrentRow(to);
}

void Tjbxx::saveOrder() {
    // Checks the order against the table as stored; text still being typed in the element grid is
    // not seen yet.
    m_order.reconcile(sysdb());
    refreshLists();
    recomputeTotal();
    QString problem = m_order.check();
    if (!problem.isEmpty()) {
        Prompt::instance().information(problem);
        return;
    }
    // Save the elements first when they are being edited; the order arranged in the lists stays.
    if (m_pages[Elements].buttons[Save]->isEnabled()) {
        gridedit::commitEditor(m_pages[Elements].grid);
        if (!savePage(Elements))
            return;
    }
    // A second check is needed because savePage() may have posted new lengths and reconciled them
    // into m_order, so an order that passed above can now be refused.
    problem = m_order.check();
    if (!problem.isEmpty()) {
        Prompt::instance().information(problem);
        return;
    }
    m_order.save(sysdb());
    // Comes after save(), which raises an error when it fails, so the alignment is not changed
    // when the order was not stored.
    writePositionLeft(RBL->isChecked());
    // save() writes KHPosition directly to the database, so the dataset is reopened to hold the
    // new positions.
    m_pages[Elements].dataset->open();
}

// --- Format files ---

void Tjbxx::openFormatEditor() {
    PageParts &p = m_pages[CardTypes];
    Dataset &d = *p.dataset;
    const bool editing = p.model->editable();
    gridedit::commitEditor(p.grid);
    if (editing) {
        // Posting reloads the grid; the cursor stays on the cell the user chose.
        const gridedit::KeepCurrentCell keep(p.grid);
        if (!postPending(CardTypes))
            return;
    }
    const QModelIndex index = p.grid->currentIndex();
    // The column is recognised by its field name rather than a fixed number, so rearranging the
    // columns in buildCardTypePage() does not break it.
    if (!index.isValid() || p.model->columns().value(index.column()).field != QLatin1String("WJPath")) {
        Prompt::instance().information(QStringLiteral("请在类型定义栏中选择要定义的格式文件！"));
        return;
    }
    // The d.text() calls below read the dataset's current row, so it must first be moved to the
    // row chosen in the grid.
    p.model->setCurrent(index.row());
    CurFormatId = d.text(QStringLiteral("WJID"));
    CurFormatName = d.text(QStringLiteral("WJName"));
    const QString name = d.text(QStringLiteral("WJPath"));
    if (name.isEmpty()) {
        Prompt::instance().information(editing ? QStringLiteral("请填写“类型定义”项")
                                               : QStringLiteral("请先单击“编辑”按钮，填写“类型定义”项"),
                                       kTitle);
        return;
    }
    // Comes before pathFor(), so that a name with separators or ".." never becomes a path.
    if (!isPlainFileName(name)) {
        Prompt::instance().information(badFileNameMessage());
        return;
    }
    CurFormatFile = formatfile::pathFor(name);
    // isFile() is also false for a folder of that name. An existing file skips the question; for a
    // missing one, any answer but Ok ends here without opening the editor.
    if (!QFileInfo(CurFormatFile).isFile() &&
        Prompt::instance().message(kTitle, QStringLiteral("格式文件不存在,要创建新的格式文件吗？"),
                                   Prompt::Icon::Information, Prompt::Ok | Prompt::Cancel) != Prompt::Ok)
        return;
    TFormEditFormatFile editor(this, CurFormatId, CurFormatName, CurFormatFile);
    // exec() blocks until the editor closes, so the editor can live on the stack although it has
    // this window as parent.
    editor.exec();
}
