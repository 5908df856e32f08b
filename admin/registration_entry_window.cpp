/*
 * Runs the dialog that fills one grade's name table, either from cards fed through the reader or
 * by hand in a grid. Both pages work on the one xmk dataset held by Tdm and on m_gradeNumber,
 * which choosing a grade sets and which reading and hand editing both need first. A reading run
 * opens the table, passes a card handler to readCards, hears back through Events and reopens the
 * dataset at the end. Entering the grid page reloads the same dataset with columns picked by the
 * ticked items. Changing page, moving the focus and closing first settle a row that is still being
 * typed.
 */
#include "admin/registration_entry_window.h"

#include "admin/record_grid_model.h"
#include "admin/registration_windows.h"
#include "data/data_functions.h"
#include "data/sql.h"
#include "data/tables.h"
#include "data/tdm.h"
#include "platform/app_error.h"
#include "platform/prompt.h"
#include "platform/ui/grid_editing.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_run.h"
#include "reader/card_fields.h"
#include "reader/omr_setting.h"
#include "reader/reader_dispatch.h"
#include "reader/stoppable_run.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <memory>

namespace {

// The two captions also hold the button's state: Button1Click compares the shown text with
// tickAllCaption to decide what to do, so button and constants must keep the same text, mnemonic
// included.
const QString clearAllCaption = QStringLiteral("清除(&C)...");
const QString tickAllCaption = QStringLiteral("全选(&A)...");

// Climbs the parent chain starting at widget itself, so a widget counts as within itself and a
// cell editor inside the grid counts as within the grid. A null widget gives false.
bool within(const QWidget *widget, const QWidget *ancestor) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w == ancestor)
            return true;
    }
    return false;
}

} // namespace

// The window's side of a reading run: boxes through the prompt, the three counters repainted at once.
class TBMLR::Events final : public RegistrationEvents {
public:
    explicit Events(TBMLR &window) : m_window(window) {}

    // Only the count of this run starts again at 0; Edit3 keeps showing the rows of the whole
    // table.
    void runStarted() override {
        m_window.m_sessionCardCount = 0;
        m_window.Edit2->setText(QStringLiteral("0"));
    }
    void refused(const QString &message) override { Prompt::instance().information(message); }
    bool confirm(const QString &question) override {
        return Prompt::instance().message(Prompt::defaultTitle(), question, Prompt::Icon::Question,
                                          Prompt::Ok | Prompt::Cancel) == Prompt::Ok;
    }
    bool confirmOverwrite(const QString &question) override {
        return Prompt::instance().confirmDestructive(question, Prompt::Ok | Prompt::Cancel);
    }
    // setText merely schedules a paint. repaint draws the number at once, so it shows even if the
    // run goes straight on to the next card.
    void examNumberRead(const QString &kh) override {
        m_window.Edit1->setText(kh);
        m_window.Edit1->repaint();
    }
    // The count is kept in the window as well as shown, so sessionCardCount() still answers after
    // this object is gone.
    void cardStored(int sessionCardCount, int tableRows) override {
        m_window.m_sessionCardCount = sessionCardCount;
        m_window.Edit2->setText(QString::number(sessionCardCount));
        m_window.Edit3->setText(QString::number(tableRows));
        m_window.Edit2->repaint();
        m_window.Edit3->repaint();
    }

private:
    TBMLR &m_window;
};

TBMLR::TBMLR(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("BMLR"));
    setWindowTitle(QStringLiteral("录入报名信息卡"));

    auto *layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto *TabSheet1 = new QWidget(PageControl1);
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto *TabSheet2 = new QWidget(PageControl1);
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    buildReadingPage(TabSheet1);
    buildMaintenancePage(TabSheet2);
    PageControl1->addTab(TabSheet1, QStringLiteral(" 机器录入报名信息 "));
    PageControl1->addTab(TabSheet2, QStringLiteral("  手工录入及维护  "));
    layout->addWidget(PageControl1);

    auto *bottom = new QHBoxLayout;
    auto *Button3 = widgets::button("Button3", QStringLiteral("关闭(&X)"), this);
    bottom->addStretch();
    bottom->addWidget(Button3);
    layout->addLayout(bottom);

    connect(Button3, &QPushButton::clicked, this, &QDialog::close);
    // Connected after both tabs are in place: adding the first tab makes it current and emits
    // currentChanged, which must not reach pageChanged during construction.
    connect(PageControl1, &QTabWidget::currentChanged, this,
            guarded([this](int index) { pageChanged(index); }));
    // focusChanged is a signal of the whole application, so gridFocusChanged has to pick out the
    // moves that concern this window.
    connect(qApp, &QApplication::focusChanged, this,
            guarded([this](QWidget *old, QWidget *now) { gridFocusChanged(old, now); }));

    // Hand-typed rows are checked before the database sees them, so a refusal can say why.
    Tdm::instance().xmk->setBeforePost([this](Dataset &row) {
        // The table name is worked out at each post from m_gradeNumber, so the check follows a
        // later change of grade without being installed again.
        checkHandRow(row, Tdm::instance().sysdb(), tables::names(m_gradeNumber));
        return true;
    });

    // Comes last because it fills ComboBox1, which buildReadingPage has to create first.
    runGuarded([this] { FormShow(); });
}

TBMLR::~TBMLR() {
    // Focus moves while the children go away; this window must no longer hear of it.
    disconnect(qApp, nullptr, this, nullptr);
    // The hook captures this window while the dataset outlives it; left in place, the next post
    // would call into a destroyed object. Tdm may already be gone at shutdown, hence the test.
    if (Tdm::exists())
        Tdm::instance().xmk->setBeforePost({});
}

void TBMLR::buildReadingPage(QWidget *page) {
    auto *layout = new QVBoxLayout(page);

    auto *gradeBox = new QGroupBox(QStringLiteral(" 年级选择 "), page);
    auto *gradeLayout = new QHBoxLayout(gradeBox);
    gradeLayout->addWidget(new QLabel(QStringLiteral("请选择一个要录入的年级："), gradeBox));
    ComboBox1 = new QComboBox(gradeBox);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    gradeLayout->addWidget(ComboBox1, 1);
    layout->addWidget(gradeBox);

    auto *itemBox = new QGroupBox(QStringLiteral("录入项目设置"), page);
    auto *itemLayout = new QGridLayout(itemBox);
    // The order here fixes the positions in m_items, and items() reads the boxes by position.
    // Moving an entry without changing items() would assign ticks to the wrong fields.
    const QList<std::pair<const char *, QString>> boxes = {
        {"CheckBox_xb", QStringLiteral("性别")},       {"CheckBox_mz", QStringLiteral("民族")},
        {"CheckBox_zzmm", QStringLiteral("政治面貌")}, {"CheckBox_kslb", QStringLiteral("考生类别")},
        {"CheckBox_csny", QStringLiteral("出生年月")}, {"CheckBox_lxdh", QStringLiteral("联系电话")}};
    for (const auto &[name, caption] : boxes) {
        auto *box = new QCheckBox(caption, itemBox);
        box->setObjectName(QString::fromLatin1(name));
        // All boxes start ticked, which is why Button1 starts with the caption for clearing them.
        box->setChecked(true);
        // The cell follows from the number of boxes placed so far, three to a row: the fourth box
        // finds size 3 and goes to row 1, column 0. Six boxes fill rows 0 and 1, leaving row 2 for
        // the button.
        itemLayout->addWidget(box, int(m_items.size()) / 3, int(m_items.size()) % 3);
        m_items << box;
    }
    Button1 = widgets::button("Button1", clearAllCaption, itemBox);
    itemLayout->addWidget(Button1, 2, 2);
    layout->addWidget(itemBox);

    auto *showBox = new QGroupBox(QStringLiteral(" 读卡显示 "), page);
    auto *showLayout = new QGridLayout(showBox);
    const QList<std::pair<const char *, QString>> edits = {{"Edit1", QStringLiteral("本张考号：")},
                                                           {"Edit2", QStringLiteral("本次读卡：")},
                                                           {"Edit3", QStringLiteral("读卡总数：")}};
    QList<QLineEdit *> made;
    for (const auto &[name, caption] : edits) {
        auto *edit = new QLineEdit(QStringLiteral("0"), showBox);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setReadOnly(true);
        showLayout->addWidget(new QLabel(caption, showBox), int(made.size()), 0);
        showLayout->addWidget(edit, int(made.size()), 1);
        made << edit;
    }
    Edit1 = made[0];
    Edit2 = made[1];
    Edit3 = made[2];
    layout->addWidget(showBox);

    Button2 = widgets::button("Button2", QStringLiteral("读卡(&R)..."), page);
    auto *readRow = new QHBoxLayout;
    readRow->addStretch();
    readRow->addWidget(Button2);
    layout->addLayout(readRow);
    layout->addStretch();

    connect(ComboBox1, &QComboBox::currentIndexChanged, this, guarded([this] { ComboBox1Change(); }));
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, guarded([this] { Button2Click(); }));
}

void TBMLR::buildMaintenancePage(QWidget *page) {
    auto *layout = new QVBoxLayout(page);
    // Parented when laid out; held until then, so that a failure on the way does not leave it
    // behind. In the Tab order the toolbar follows the grid (chainToolBar).
    auto grid = std::make_unique<QTableView>();
    DBGrid1 = grid.get();
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // The model shows the same xmk dataset that the reading page opens and counts, so whatever
    // query was opened last is what the grid shows.
    m_model = new RecordGridModel(Tdm::instance().xmk, this);
    DBGrid1->setModel(m_model);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QPalette titles = DBGrid1->horizontalHeader()->palette();
    titles.setColor(QPalette::ButtonText, Qt::blue);
    DBGrid1->horizontalHeader()->setPalette(titles);
    // The callbacks are matched by position, so their order matters. The second one drops an open
    // cell editor before it reloads, so that the rows are not replaced underneath it.
    m_tools = new NameGridTools(DBGrid1, m_model,
                                {[this] { Tab2init(); },
                                 [this] {
                                     gridedit::dropEditor(DBGrid1);
                                     Tab2init();
                                 },
                                 [this] { ToolButton1_6Click(); }, [this] { BitBtn1Click(); }},
                                this);
    QToolBar *bar = m_tools->buildToolBar(page, QStringLiteral("BitBtn1"));
    layout->addWidget(bar);
    // The layout already belongs to page, so adding the grid gives it a parent; release then ends
    // the temporary ownership and avoids a double delete.
    layout->addWidget(grid.release());
    gridedit::chainToolBar(DBGrid1, bar);
    connect(m_model, &RecordGridModel::postFailed, this,
            [](const QString &text) { Prompt::instance().information(text); });
}

// The reader's library name and speed are taken once, when the window is built, and used for each
// run. The exam-number length and alignment are instead looked up at the start of every run.
void TBMLR::FormShow() {
    const ReaderSetting setting = readReaderSetting();
    m_omrDllName = setting.omrDllName.trimmed();
    m_omrSpeed = setting.speed;
    comboxinit();
}

void TBMLR::comboxinit() {
    Dataset &grades = *Tdm::instance().NJZD;
    grades.open();
    // Adding the first item to an empty combo box makes it current. Unblocked, that would run
    // ComboBox1Change and create a name table for a grade nobody chose; the index is then set to
    // -1 so that no grade is selected.
    const QSignalBlocker block(ComboBox1);
    ComboBox1->clear();
    const int field = grades.fieldIndex(QStringLiteral("NJName"));
    for (int r = 0; r < grades.rowCount(); ++r)
        ComboBox1->addItem(grades.cell(r, field).toString().trimmed());
    ComboBox1->setCurrentIndex(-1);
}

// Turns the chosen name into a grade number and keeps it only once CreateXMKTable has succeeded.
// On failure the number is emptied and the box deselected, so reading and the grid page refuse
// until another choice is made. An empty name means no selection and changes nothing. The dataset
// is not opened here; Button2Click and Tab2init do that.
void TBMLR::ComboBox1Change() {
    const QString name = ComboBox1->currentText();
    if (name.isEmpty())
        return;
    const QString n = GetComboNJID(name);
    if (CreateXMKTable(n)) {
        m_gradeNumber = n;
    } else {
        m_gradeNumber.clear();
        Prompt::instance().information(QStringLiteral("创建姓名表失败！"));
        const QSignalBlocker block(ComboBox1);
        ComboBox1->setCurrentIndex(-1);
    }
    Button2->setFocus();
}

// The caption decides for all six boxes, whatever their single states. With the clearing caption
// tick is false, so every box is unticked and the caption becomes the one for ticking all; the
// next click reverses both. Ticking a box by hand leaves the caption alone.
void TBMLR::Button1Click() {
    const bool tick = Button1->text() == tickAllCaption;
    for (QCheckBox *box : std::as_const(m_items))
        box->setChecked(tick);
    Button1->setText(tick ? clearAllCaption : tickAllCaption);
}

// Reads the boxes by their position in m_items. The result is a snapshot, used for a reading run
// and for choosing the grid's columns.
RegistrationItems TBMLR::items() const {
    RegistrationItems i;
    i.xb = m_items[0]->isChecked();
    i.mz = m_items[1]->isChecked();
    i.zzmm = m_items[2]->isChecked();
    i.kslb = m_items[3]->isChecked();
    i.csny = m_items[4]->isChecked();
    i.lxdh = m_items[5]->isChecked();
    return i;
}

// Needs a chosen grade. The dataset is put on that grade's whole table before the run, so the
// reopening afterwards repeats this query and counts all its rows.
void TBMLR::Button2Click() {
    if (m_gradeNumber.isEmpty()) {
        Prompt::instance().information(QStringLiteral("请选择要录入的年级！"));
        return;
    }
    Tdm &dm = Tdm::instance();
    dm.xmk->setSql(QStringLiteral("select * from ") + sql::quoteIdent(tables::names(m_gradeNumber)) +
                   QStringLiteral(" order by kh"));
    dm.xmk->open();
    const int khTotal = examNumberLength(CreateElementArray(dm.sysdb()));

    // Declared before the handler that is given it, so it is destroyed after the handler.
    Events events(*this);
    // The ticks are copied here once, so every card of the run is handled with the same set of
    // items.
    RegistrationCardHandler handler(dm.sysdb(), m_gradeNumber, items(), khTotal, examNumberLeftAligned(),
                                    events);
    StoppableReaderEvents readerEvents;
    // The run lets the window handle input between cards, so Esc and the close button can stop it;
    // everything else waits for the run to end.
    const WindowRun hold(this, readerEvents, {PageControl1});
    try {
        readCards({CardWindow::Registration, m_omrDllName, m_omrSpeed, QStringLiteral("xmk")}, handler,
                  readerEvents);
    } catch (...) {
        // Cards stored before the failure are already in the table, so the dataset is refreshed on
        // this path too. The exception then goes on to the guarded slot.
        reopenXmk();
        throw;
    }
    reopenXmk();
}

// Runs the current query again to pick up rows written since it was last opened, then shows their
// number. Without SQL there is nothing to open, so the total is left as it is.
void TBMLR::reopenXmk() {
    Dataset &xmk = *Tdm::instance().xmk;
    if (xmk.sql().isEmpty())
        return;
    xmk.open();
    Edit3->setText(QString::number(xmk.rowCount()));
}

// --- Maintenance page ---

void TBMLR::Tab2init() {
    QList<RecordGridModel::Column> columns;
    for (const auto &[field, title] : maintenanceColumns(items()))
        columns.append({field, title});
    m_model->setColumns(columns);
    Dataset &xmk = *Tdm::instance().xmk;
    xmk.setSql(QStringLiteral("select * from ") + sql::quoteIdent(tables::names(m_gradeNumber)) +
               QStringLiteral(" order by kh"));
    xmk.open();
}

// The tab has already switched when this is called, so refusing means switching back to
// m_lastPage, the last page accepted. The signal is blocked meanwhile, or switching back would
// call this method again.
void TBMLR::pageChanged(int index) {
    auto stay = [this] {
        const QSignalBlocker block(PageControl1);
        PageControl1->setCurrentIndex(m_lastPage);
    };
    if (m_gradeNumber.isEmpty() && index != m_lastPage) {
        // Goes back before the message appears, so the box is not shown over the refused page.
        stay();
        Prompt::instance().information(QStringLiteral("请选择要录入的年级!"));
        return;
    }
    // Leaving the grid while editing saves what was typed; a refused row keeps the page open.
    if (m_lastPage == 1 && index != 1 && m_tools->editing() && !m_tools->save()) {
        stay();
        return;
    }
    // Moved only once nothing can refuse the change, since stay() relies on the old value.
    m_lastPage = index;
    if (index == 1) {
        Tab2init();
    } else if (Tdm::instance().xmk->isOpen()) {
        // Rows may have been added or removed by hand, so the total on the reading page is brought
        // up to date.
        Edit3->setText(QString::number(Tdm::instance().xmk->rowCount()));
    }
}

// Turns editing on and then runs the query afresh, so typing starts from the rows the table holds
// now.
void TBMLR::ToolButton1_6Click() {
    m_tools->setEditing(true);
    Dataset &xmk = *Tdm::instance().xmk;
    xmk.close();
    xmk.open();
}

// An empty table is left alone without a question. After a confirmed attempt the dataset is
// reopened even if clearing failed, so the grid shows what the table really holds.
void TBMLR::BitBtn1Click() {
    Dataset &xmk = *Tdm::instance().xmk;
    if (xmk.rowCount() == 0)
        return;
    if (!Prompt::instance().confirmDestructive(QStringLiteral("你确定要清空此年级的姓名库的吗？")))
        return;
    if (!clearNameTable(*Tdm::instance().CreateSYSTable, m_gradeNumber))
        Prompt::instance().information(QStringLiteral("系统不能正常清空数据！"));
    xmk.close();
    xmk.open();
}

void TBMLR::gridFocusChanged(QWidget *old, QWidget *now) {
    // Leaving the grid while editing saves what was typed, as the save button does.
    if (!old || !now || !m_tools->editing())
        return;
    // Going from a cell editor to the close button saves, while going from the editor to the grid
    // around it does not.
    if (within(old, DBGrid1) && !within(now, DBGrid1) && within(now, this))
        m_tools->save();
}

// The close button, Esc and the title bar all end here through QDialog, so one test can keep the
// window open for an unsettled row. The shared dataset is closed only after that test has passed.
void TBMLR::done(int result) {
    if (!m_tools->mayClose())
        return;
    if (Tdm::exists() && Tdm::instance().xmk->isOpen())
        Tdm::instance().xmk->close();
    QDialog::done(result);
}
