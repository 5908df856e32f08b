/*
 * Runs the dialog in which subjective scores are entered, either read from score cards or typed by
 * hand. Choosing a subject sets m_kmid and opens two datasets shared through Tdm: INSERTzgf on the
 * subjective table for the card page, and ZGFDL on the score table for the typing page. While
 * m_kmid is empty, the other pages and their actions are refused. Card scores reach the score
 * table through the merge button, typed scores go there directly. Each page is locked until its
 * edit button is pressed, and saving locks it again.
 */
#include "reading/subjective_window.h"

#include "platform/ui/busy_cursor.h"
#include "platform/ui/input_rules.h"

#include "data/data_ui.h"
#include "data/dataset.h"
#include "data/score_columns.h"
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
#include "reading/score_import_window.h"
#include "reading/score_tables.h"
#include "reading/subjective_scores.h"
#include "reading/zgf_column_model.h"
#include "transfer/import_wizard_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// The text doubles as the tooltip; the two save buttons clear theirs after this call.
QToolButton *toolButton(QToolBar *bar, const QString &name, const QString &text) {
    auto *button = new QToolButton(bar);
    button->setObjectName(name);
    button->setText(text);
    if (!text.isEmpty())
        button->setToolTip(text);
    bar->addWidget(button);
    return button;
}

QTableView *grid(QWidget *parent, const QString &name, DatasetModel *model) {
    auto *view = widgets::named<QTableView>(name, parent);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // The triggers stay set even while a page is locked; whether a cell opens is left to the
    // model, through setZgfEditable.
    view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    // A view does not take ownership of its delegate, so the view is passed as parent to have it
    // deleted together with the grid.
    view->setItemDelegate(new input::PatternDelegate(input::ScorePattern, view));
    view->horizontalHeader()->setStretchLastSection(true);
    return view;
}

// The dataset row of a grid's current index, or -1.
int currentRow(QTableView *view) {
    return view->currentIndex().isValid() ? view->currentIndex().row() : -1;
}

bool confirmDelete() {
    return Prompt::instance().confirmDestructive(QStringLiteral("删除当前记录？"),
                                                 Prompt::Ok | Prompt::Cancel, QStringLiteral("提示"));
}

// Any answer other than Ok counts as no.
bool ask(const QString &text) {
    return Prompt::instance().question(text) == Prompt::Ok;
}

// Score cards as this window asks and tells about them.
class WindowCardPrompts final : public SubjectiveCardPrompts {
public:
    // The field is borrowed, not owned, and has to outlive this object.
    explicit WindowCardPrompts(QLineEdit *count) : m_count(count) {}
    void refused(const QString &text) override { Prompt::instance().information(text); }
    bool confirmOverwrite() override {
        return Prompt::instance().confirmDestructive(QStringLiteral("此卡已录入是否覆盖原录入数据？"));
    }
    void stored(int rows) override {
        m_count->setText(QString::number(rows));
        // Paints at once, so the count follows the cards while the reading loop is still running.
        m_count->repaint();
    }

private:
    QLineEdit *m_count;
};

} // namespace

// The pages are built first, because the connections and FormShow below use the combo boxes and
// models that the build methods create.
TFormZGFDL::TFormZGFDL(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormZGFDL"));
    setWindowTitle(QStringLiteral("主观分登录"));

    auto *layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1);
    PageControl1->addTab(buildOptionsPage(), QStringLiteral("  选项设置  "));
    PageControl1->addTab(buildCardsPage(), QStringLiteral("  机读录入成绩卡  "));
    PageControl1->addTab(buildTypingPage(), QStringLiteral("  手工录入成绩卡  "));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *BitBtn1 = widgets::button("BitBtn1", QStringLiteral("关闭(&X)"), this);
    buttons->addWidget(BitBtn1);
    layout->addLayout(buttons);

    // activated reports a choice by the user and not setCurrentIndex from code, so clearSubject
    // and ComboBoxKMChange can set the subject box without starting this handler again.
    connect(ComboBoxNJ, &QComboBox::activated, this, guarded([this] { ComboBoxNJChange(); }));
    connect(ComboBoxKM, &QComboBox::activated, this, guarded([this] { ComboBoxKMChange(); }));
    // Connected after the tabs are in, as adding the first tab to an empty QTabWidget already
    // emits currentChanged.
    connect(PageControl1, &QTabWidget::currentChanged, this,
            guarded([this](int index) { PageChanged(index); }));
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
    for (ZgfColumnModel *model : {m_cardModel, m_scoreModel})
        connect(model, &DatasetModel::postFailed, this,
                [](const QString &text) { Prompt::instance().error(text); });

    runGuarded([this] { FormShow(); });
}

// Both boxes are left empty here; FormShow fills them once all pages exist.
QWidget *TFormZGFDL::buildOptionsPage() {
    auto *options = new QWidget(PageControl1);
    auto *optionsLayout = new QVBoxLayout(options);
    auto *Label1 = new QLabel(QStringLiteral("选择您要录入的年级、科目及使用答题卡的类型！"), options);
    Label1->setObjectName(QStringLiteral("Label1"));
    optionsLayout->addWidget(Label1);
    auto *gradeBox = new QGroupBox(QStringLiteral(" 选择年级 "), options);
    auto *gradeLayout = new QHBoxLayout(gradeBox);
    gradeLayout->addWidget(new QLabel(QStringLiteral("请选择您要录入的年级："), gradeBox));
    ComboBoxNJ = new QComboBox(gradeBox);
    ComboBoxNJ->setObjectName(QStringLiteral("ComboBoxNJ"));
    gradeLayout->addWidget(ComboBoxNJ, 1);
    optionsLayout->addWidget(gradeBox);
    auto *subjectBox = new QGroupBox(QStringLiteral(" 选择科目"), options);
    auto *subjectLayout = new QHBoxLayout(subjectBox);
    subjectLayout->addWidget(new QLabel(QStringLiteral("请选择您要录入的科目："), subjectBox));
    ComboBoxKM = new QComboBox(subjectBox);
    ComboBoxKM->setObjectName(QStringLiteral("ComboBoxKM"));
    subjectLayout->addWidget(ComboBoxKM, 1);
    optionsLayout->addWidget(subjectBox);
    optionsLayout->addStretch();

    return options;
}

// The scores read from score cards into "cjzgf" + code, before they are merged.
QWidget *TFormZGFDL::buildCardsPage() {
    Tdm &dm = Tdm::instance();
    auto *cards = new QWidget(PageControl1);
    auto *cardsLayout = new QVBoxLayout(cards);
    auto *ToolBar2 = new QToolBar(cards);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolButton1 = toolButton(ToolBar2, QStringLiteral("ToolButton1"), QStringLiteral("保存"));
    ToolButton1->setToolTip(QString());
    ToolButton2 = toolButton(ToolBar2, QStringLiteral("ToolButton2"), QStringLiteral("刷新"));
    ToolButton3 = toolButton(ToolBar2, QStringLiteral("ToolButton3"), QStringLiteral("删除"));
    ToolButton4 = toolButton(ToolBar2, QStringLiteral("ToolButton4"), QStringLiteral("取消"));
    ToolButton5 = toolButton(ToolBar2, QStringLiteral("ToolButton5"), QStringLiteral("编辑"));
    ToolBar2->addSeparator();
    ToolButton7 = toolButton(ToolBar2, QStringLiteral("ToolButton7"), QStringLiteral("导入"));
    ToolButton8 = toolButton(ToolBar2, QStringLiteral("ToolButton8"), QStringLiteral("清除"));
    cardsLayout->addWidget(ToolBar2);
    // A row of the card table has no total, so the edited score goes straight into its dataset
    // cell. The typing page needs storeTypedScore instead, because there zcj changes along with
    // zgf.
    m_cardModel = new ZgfColumnModel(
        dm.INSERTzgf,
        [this](int row, const QVariant &zgf) {
            Dataset &d = *Tdm::instance().INSERTzgf;
            d.setCell(row, d.fieldIndex(QStringLiteral("zgf")), zgf);
        },
        this);
    // The card table names its exam-number field zgfkh.
    m_cardModel->setColumns({{QStringLiteral("zgfkh"), scoreColumn(ScoreColumn::ExamNumber).title},
                             scoreColumn(ScoreColumn::Subjective)});
    DBGridEhDLK = grid(cards, QStringLiteral("DBGridEhDLK"), m_cardModel);
    cardsLayout->addWidget(DBGridEhDLK, 1);
    gridedit::chainToolBar(DBGridEhDLK, ToolBar2);
    auto *cardRow = new QHBoxLayout;
    cardRow->addWidget(new QLabel(QStringLiteral("涂写B分数："), cards));
    // The value that mark "B" adds to the two digits of a seat: with 100, "B25" reads as 125.
    Edit3 = new QLineEdit(QStringLiteral("100"), cards);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Edit3->setValidator(input::score(Edit3));
    cardRow->addWidget(Edit3);
    cardRow->addWidget(new QLabel(QStringLiteral("录入人数："), cards));
    Edit1 = new QLineEdit(QStringLiteral("0"), cards);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    cardRow->addWidget(Edit1);
    cardRow->addStretch();
    BitBtn2 = widgets::button("BitBtn2", QStringLiteral("读卡(&R)..."), cards);
    cardRow->addWidget(BitBtn2);
    BitBtn3 = widgets::button("BitBtn3", QStringLiteral("合成(&H)"), cards);
    cardRow->addWidget(BitBtn3);
    cardsLayout->addLayout(cardRow);

    connect(BitBtn2, &QPushButton::clicked, this, guarded([this] { BitBtn2Click(); }));
    connect(BitBtn3, &QPushButton::clicked, this, guarded([this] { BitBtn3Click(); }));
    connect(ToolButton1, &QToolButton::clicked, this, guarded([this] { ToolButton1Click(); }));
    // Refresh drops an open cell editor and its text before the rows are read again; save commits
    // it instead.
    connect(ToolButton2, &QToolButton::clicked, this, guarded([this] {
                gridedit::dropEditor(DBGridEhDLK);
                reopenCards();
            }));
    connect(ToolButton3, &QToolButton::clicked, this, guarded([this] { ToolButton3Click(); }));
    connect(ToolButton4, &QToolButton::clicked, this, [this] {
        gridedit::dropEditor(DBGridEhDLK);
        Tdm::instance().INSERTzgf->cancel();
    });
    connect(ToolButton5, &QToolButton::clicked, this, [this] { setCardEditing(true); });
    connect(ToolButton7, &QToolButton::clicked, this, guarded([this] { ToolButton7Click(); }));
    connect(ToolButton8, &QToolButton::clicked, this, guarded([this] { ToolButton8Click(); }));
    return cards;
}

// The subjective scores typed straight into the score table.
QWidget *TFormZGFDL::buildTypingPage() {
    Tdm &dm = Tdm::instance();
    auto *typing = new QWidget(PageControl1);
    auto *typingLayout = new QVBoxLayout(typing);
    auto *ToolBar1 = new QToolBar(typing);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolButton1_1 = toolButton(ToolBar1, QStringLiteral("ToolButton1_1"), QStringLiteral("保存"));
    ToolButton1_1->setToolTip(QString());
    ToolButton1_2 = toolButton(ToolBar1, QStringLiteral("ToolButton1_2"), QStringLiteral("刷新"));
    ToolButton1_4 = toolButton(ToolBar1, QStringLiteral("ToolButton1_4"), QStringLiteral("删除"));
    ToolButton1_5 = toolButton(ToolBar1, QStringLiteral("ToolButton1_5"), QStringLiteral("取消"));
    ToolButton1_6 = toolButton(ToolBar1, QStringLiteral("ToolButton1_6"), QStringLiteral("编辑"));
    typingLayout->addWidget(ToolBar1);
    // The setter writes through SQL rather than through the dataset, so that score and total
    // change in one statement. The row is made current first, because d.text reads the exam number
    // from the current row.
    m_scoreModel = new ZgfColumnModel(
        dm.ZGFDL,
        [this](int row, const QVariant &zgf) {
            Dataset &d = *Tdm::instance().ZGFDL;
            d.setCurrentRow(row);
            storeTypedScore(Tdm::instance().gradedb(), m_kmid, d.text(QStringLiteral("kh")), zgf);
            // The statement changed the table behind the dataset, so the rows are read again to
            // show the new score and total.
            d.open();
            // Enter moves on to the next row.
            const int next = qMin(row + 1, d.rowCount() - 1);
            // On the last of 5 rows, qMin(5, 4) stays at 4; with no rows left it gives -1 and
            // nothing is selected.
            if (next >= 0) {
                d.setCurrentRow(next);
                // Column 2 is the subjective score, third in the list given to setColumns below; a
                // change of that order has to be repeated here.
                DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(next, 2));
            }
        },
        this);
    {
        using enum ScoreColumn;
        m_scoreModel->setColumns(scoreColumns({ExamNumber, ClassCode, Subjective, Objective, Total}));
    }
    DBGridEh1 = grid(typing, QStringLiteral("DBGridEh1"), m_scoreModel);
    typingLayout->addWidget(DBGridEh1, 1);
    gridedit::chainToolBar(DBGridEh1, ToolBar1);
    auto *classRow = new QHBoxLayout;
    // The two radio buttons share a parent, so Qt keeps them exclusive without a button group.
    RadioButton1 = new QRadioButton(QStringLiteral("全部"), typing);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(QStringLiteral("班级"), typing);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    Edit2 = new QLineEdit(typing);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setValidator(input::digits(Edit2));
    // Opened for input by showClassClicked, as a class code has no use while all rows are shown.
    Edit2->setEnabled(false);
    auto *SpeedButton1 = widgets::button("SpeedButton1", QStringLiteral("显示"), typing);
    classRow->addWidget(RadioButton1);
    classRow->addWidget(RadioButton2);
    classRow->addWidget(Edit2);
    classRow->addWidget(SpeedButton1);
    classRow->addStretch();
    typingLayout->addLayout(classRow);

    connect(ToolButton1_1, &QToolButton::clicked, this, guarded([this] { ToolButton1_1Click(); }));
    connect(ToolButton1_2, &QToolButton::clicked, this, guarded([this] {
                gridedit::dropEditor(DBGridEh1);
                reopenScores();
            }));
    connect(ToolButton1_4, &QToolButton::clicked, this, guarded([this] { ToolButton1_4Click(); }));
    connect(ToolButton1_5, &QToolButton::clicked, this, [this] {
        gridedit::dropEditor(DBGridEh1);
        Tdm::instance().ZGFDL->cancel();
    });
    connect(ToolButton1_6, &QToolButton::clicked, this, [this] { setScoreEditing(true); });
    connect(RadioButton1, &QRadioButton::clicked, this, guarded([this] { showAllClicked(); }));
    connect(RadioButton2, &QRadioButton::clicked, this, [this] { showClassClicked(); });
    connect(SpeedButton1, &QPushButton::clicked, this, guarded([this] { SpeedButton1Click(); }));
    connect(Edit2, &QLineEdit::returnPressed, this, guarded([this] { SpeedButton1Click(); }));
    // Lets eventFilter see when the grid loses the focus, which saves the page.
    DBGridEh1->installEventFilter(this);
    return typing;
}

// Fills the choices, locks both pages and reads what card reading needs later: the reader settings
// and the exam number length. An early return reports a problem with the exam number definition
// but leaves the dialog open, since typing and merging do not use that length.
void TFormZGFDL::FormShow() {
    fillSubjectNames(ComboBoxKM);
    fillGradeNames(ComboBoxNJ);

    setCardEditing(false);
    setScoreEditing(false);

    const ReaderSetting setting = readReaderSetting();
    m_omrDllName = setting.omrDllName;
    m_speed = setting.speed;

    QVector<TElement> elements;
    try {
        elements = CreateElementArray(Tdm::instance().sysdb());
    } catch (const DbError &) {
        Prompt::instance().information(QStringLiteral("打开考号定义库失败！"));
        return;
    } catch (const ElementListError &e) {
        Prompt::instance().information(e.message());
        return;
    }
    if (elements.isEmpty()) {
        Prompt::instance().information(QStringLiteral("请设置考号定义！"));
        return;
    }
    // Goes to parseSubjectiveCard, which takes this many characters as the base number of a card.
    m_khTotal = examNumberLength(elements);
}

// Brings the dialog back to "no subject chosen". The empty m_kmid is what the page actions test
// before they touch a table, and dropping the class filter keeps it from carrying over to the next
// subject.
void TFormZGFDL::clearSubject() {
    ComboBoxKM->setCurrentIndex(-1);
    m_kmid.clear();
    m_classFilter.reset();
    // The grids never stay on a table of another subject or grade: edits would go to it.
    Tdm::instance().ZGFDL->close();
    Tdm::instance().INSERTzgf->close();
    Edit1->setText(QStringLiteral("0"));
}

// The old subject is dropped before Adoinit runs, so both datasets are closed by then, and the
// user has to choose a subject again for the new grade.
void TFormZGFDL::ComboBoxNJChange() {
    if (ComboBoxNJ->currentText().isEmpty())
        return;
    clearSubject();
    Adoinit(ComboBoxNJ);
}

// Accepts a subject after its score table is found to exist and hold rows, and its subjective
// table exists or could be created. Any return before that leaves the dialog without a subject, as
// clearSubject has already run and a dataset opened for the check is closed again.
void TFormZGFDL::ComboBoxKMChange() {
    Prompt &prompt = Prompt::instance();
    if (ComboBoxNJ->currentText().isEmpty()) {
        clearSubject();
        prompt.information(QStringLiteral("请选择要录入的年级!"));
        return;
    }
    // Read before clearSubject, which empties the box; the choice is put back further down once
    // the subject is accepted.
    const QString name = ComboBoxKM->currentText();
    clearSubject();
    Tdm &dm = Tdm::instance();
    const std::optional<SubjectRef> subject = findSubject(dm.sysdb(), name);
    if (!subject)
        return;
    const QString kmid = subject->code;
    const QSqlDatabase db = dm.gradedb();
    // The order matters: the code is checked before a table name is made from it and looked up.
    if (!sql::isCode(kmid) || !hasTable(db, tables::score(kmid))) {
        prompt.information(QStringLiteral("没有此科目的成绩数据！"));
        return;
    }
    dm.ZGFDL->setSql(QStringLiteral("select * from ") + sql::quoteIdent(tables::score(kmid)) +
                     QStringLiteral(" order by kh"));
    dm.ZGFDL->open();
    // Subjective scores are entered against examinees already in the score table, so an empty one
    // is turned down.
    if (dm.ZGFDL->rowCount() == 0) {
        dm.ZGFDL->close();
        prompt.information(QStringLiteral("无此科目的成绩，请先进行录入数据！"));
        return;
    }
    QString error;
    if (!Createzgfcj(db, kmid, &error)) {
        dm.ZGFDL->close();
        prompt.error(CreateSubjectiveTableFailed);
        return;
    }
    // Set after the checks, since a filled m_kmid tells the other handlers that both tables can be
    // used.
    m_kmid = kmid;
    ComboBoxKM->setCurrentIndex(ComboBoxKM->findText(name));
    // setChecked does not emit clicked, so showAllClicked does not run and its reset of the class
    // field is repeated here. The filter itself was dropped by clearSubject.
    RadioButton1->setChecked(true);
    Edit2->clear();
    Edit2->setEnabled(false);
    // Can be opened now, because Createzgfcj has made sure the table exists.
    dm.INSERTzgf->setSql(QStringLiteral("select * from ") + sql::quoteIdent(tables::subjective(kmid)) +
                         QStringLiteral(" order by zgfkh"));
    dm.INSERTzgf->open();
    setCardEditing(false);
    setScoreEditing(false);
    showCount();
}

// Counts the rows the grid shows, with 0 for a closed dataset. During a card run the same field is
// written by WindowCardPrompts::stored, from a count in the database.
void TFormZGFDL::showCount() {
    const Dataset &d = *Tdm::instance().INSERTzgf;
    Edit1->setText(QString::number(d.isOpen() ? d.rowCount() : 0));
}

// m_page is the last page that was accepted. Without a subject the tab is set back to it;
// otherwise it moves on, and pending card editing is saved.
void TFormZGFDL::PageChanged(int index) {
    if (index == m_page)
        return;
    if (ComboBoxNJ->currentText().isEmpty() || m_kmid.isEmpty()) {
        // Keeps the jump back from being reported as another page change.
        const QSignalBlocker block(PageControl1);
        PageControl1->setCurrentIndex(m_page);
        Prompt::instance().information(QStringLiteral("请选择您要录入的年级及科目！"));
        return;
    }
    m_page = index;
    // An enabled save button means the card page is in editing. The typing page is not handled
    // here, as its grid saves when it loses the focus.
    if (ToolButton1->isEnabled())
        ToolButton1Click();
}

// Reads a run of cards into the subjective table. Checks and the question about old rows come
// first, then the run, and the grid is reloaded when the method is left.
void TFormZGFDL::BitBtn2Click() {
    const double bValue = parseBValue(Edit3->text());
    // 0 also stands for an empty or unreadable field, see parseBValue, so all three are refused
    // together.
    if (bValue == 0.0) {
        Prompt::instance().information(QStringLiteral("请设定涂写B分数！"));
        return;
    }
    if (m_kmid.isEmpty()) {
        Prompt::instance().information(QStringLiteral("请选择您要录入的年级及科目！"));
        return;
    }
    const QSqlDatabase db = Tdm::instance().gradedb();
    // The question appears when there are rows. Answering no keeps them, and the run then asks
    // card by card when a base number is already stored.
    if (subjectiveRowCount(db, m_kmid) > 0 &&
        Prompt::instance().confirmDestructive(
            QStringLiteral("主观分成绩库中已有数据，是否清除？\n点击[是]，系统将做无还原性删除！"),
            Prompt::Yes | Prompt::No)) {
        clearSubjectiveScores(db, m_kmid);
        reopenCards();
    }
    // Declared before the handler, which holds a reference to it.
    WindowCardPrompts prompts(Edit1);
    SubjectiveCardHandler handler(db, m_kmid, m_khTotal, bValue, prompts);
    StoppableReaderEvents events;
    // The run lets the window handle input between cards, so Esc and the close button can stop it;
    // everything else waits for the run to end.
    const auto restore = qScopeGuard([this] {
        // Show what was stored, also when the run ended with an error.
        try {
            // The guard may run while another exception is passing through, and a second one
            // leaving it would end the program. So an AppError from the reload is dropped here in
            // favour of the first.
            reopenCards();
        } catch (const AppError &) {
        }
    });
    // Created after the guard and therefore destroyed before it, so the window is released before
    // the rows are reloaded.
    const WindowRun hold(this, events, {PageControl1});
    readCards({CardWindow::SubjectiveScore, m_omrDllName, m_speed, QStringLiteral("dlk")}, handler, events);
}

// Merges the stored card scores into the score table. The second question is asked when some exam
// numbers have no score row; answering no still merges the others.
void TFormZGFDL::BitBtn3Click() {
    if (m_kmid.isEmpty()) {
        Prompt::instance().information(QStringLiteral("请选择您要录入的年级及科目！"));
        return;
    }
    const QSqlDatabase db = Tdm::instance().gradedb();
    if (subjectiveRowCount(db, m_kmid) == 0) {
        Prompt::instance().information(QStringLiteral("请先录入主观分！"));
        return;
    }
    if (!ask(QStringLiteral("确定要将录入的主观分进行合成吗？")))
        return;
    const bool insertUnmatched = unmatchedSubjectiveCount(db, m_kmid) > 0 &&
                                 ask(QStringLiteral("是否将把剩余学生的主观分成绩一起录入成绩表？"));
    {
        // The inner block ends the busy cursor before the closing message appears.
        const BusyCursor busy;
        mergeSubjectiveScores(db, m_kmid, insertUnmatched);
        // The merge changed scores, totals and ranks in the table behind the typing page, so its
        // rows are read again.
        reopenScores();
    }
    Prompt::instance().information(QStringLiteral("主观分与客观分合成完毕！"));
}

// Closing and opening runs the stored query again. Without a subject the dataset is left alone,
// and showCount then shows the count for its current state.
void TFormZGFDL::reopenCards() {
    Dataset &d = *Tdm::instance().INSERTzgf;
    if (!m_kmid.isEmpty()) {
        d.close();
        d.open();
    }
    showCount();
}

// Switches four buttons and the score cells together. Edit, import and clear stay usable in both
// states. No separate flag exists: PageChanged takes the state from whether ToolButton1 is
// enabled.
void TFormZGFDL::setCardEditing(bool editing) {
    for (QToolButton *b : {ToolButton1, ToolButton2, ToolButton3, ToolButton4})
        b->setEnabled(editing);
    m_cardModel->setZgfEditable(editing);
}

void TFormZGFDL::ToolButton1Click() {
    gridedit::commitEditor(DBGridEhDLK); // a toolbar button takes no focus: the open cell is still typed
    // Created before the reload, so the current cell is noted while the grid still has it.
    const gridedit::KeepCurrentCell keep(DBGridEhDLK);
    reopenCards();
    setCardEditing(false);
}

void TFormZGFDL::ToolButton3Click() {
    gridedit::commitEditor(DBGridEhDLK);
    Dataset &d = *Tdm::instance().INSERTzgf;
    const int row = currentRow(DBGridEhDLK);
    // The confirmation stands last in the condition, so it is not asked when there is no row to
    // delete.
    if (d.isOpen() && d.rowCount() > 0 && row >= 0 && confirmDelete()) {
        d.setCurrentRow(row);
        d.remove();
    }
    showCount();
}

void TFormZGFDL::ToolButton7Click() {
    if (m_kmid.isEmpty()) {
        Prompt::instance().information(QStringLiteral("请选择您要录入的年级及科目！"));
        return;
    }
    // The import changes the table under the grid, so an open cell is discarded first instead of
    // being written over imported rows later.
    gridedit::dropEditor(DBGridEhDLK);
    TFormdatainput *wizard = subjectiveImportWizard(m_kmid, this);
    // The wizard deletes itself on closing, so it must not be used after exec.
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    wizard->exec();
    // Reloaded however the wizard was left, so the grid shows what the table holds now.
    reopenCards();
}

void TFormZGFDL::ToolButton8Click() {
    Dataset &d = *Tdm::instance().INSERTzgf;
    if (m_kmid.isEmpty() || !d.isOpen() || d.rowCount() == 0)
        return;
    if (!Prompt::instance().confirmDestructive(QStringLiteral("确定要清空主观成绩数据吗？")))
        return;
    try {
        clearSubjectiveScores(Tdm::instance().gradedb(), m_kmid);
        Edit1->setText(QStringLiteral("0"));
    } catch (const DbError &) {
        Prompt::instance().information(QStringLiteral("删除主观成绩失败!"));
    }
    // Runs after a failure as well, which replaces the count with the rows that are really there.
    reopenCards();
}

// The query is set anew each time, because the class filter may have changed since the last load.
// The class code is bound as a value, not written into the SQL text.
void TFormZGFDL::reopenScores() {
    Dataset &d = *Tdm::instance().ZGFDL;
    if (m_kmid.isEmpty())
        return;
    const QString select = QStringLiteral("select * from ") + sql::quoteIdent(tables::score(m_kmid));
    if (m_classFilter)
        d.setSql(select + QStringLiteral(" where bjdm = ? order by kh"), {*m_classFilter});
    else
        d.setSql(select + QStringLiteral(" order by kh"));
    d.open();
}

// The counterpart of setCardEditing for the typing page; eventFilter takes the state from whether
// ToolButton1_1 is enabled.
void TFormZGFDL::setScoreEditing(bool editing) {
    for (QToolButton *b : {ToolButton1_1, ToolButton1_2, ToolButton1_4, ToolButton1_5})
        b->setEnabled(editing);
    m_scoreModel->setZgfEditable(editing);
}

// Takes effect at once, since showing all rows needs no further input.
void TFormZGFDL::showAllClicked() {
    Edit2->clear();
    Edit2->setEnabled(false);
    m_classFilter.reset();
    reopenScores();
}

// Prepares the field and nothing more: the filter and the rows shown stay as they are until
// SpeedButton1Click accepts a code.
void TFormZGFDL::showClassClicked() {
    Edit2->clear();
    Edit2->setEnabled(true);
    Edit2->setFocus();
}

// Reached from the button and from Enter in the class field. The accepted code limits the rows
// shown and, on saving, the totals that are recomputed.
void TFormZGFDL::SpeedButton1Click() {
    if (RadioButton1->isChecked()) {
        Prompt::instance().information(QStringLiteral("请选择班级显示并输入班级代码!"));
        return;
    }
    const QString code = Edit2->text().trimmed();
    if (code.isEmpty()) {
        Prompt::instance().information(QStringLiteral("请输入班级代码!"));
        return;
    }
    m_classFilter = code;
    reopenScores();
}

// Committing the open cell stores its score through the model's setter; then totals and ranks are
// brought up to date and the rows read again.
void TFormZGFDL::ToolButton1_1Click() {
    gridedit::commitEditor(DBGridEh1);
    if (m_kmid.isEmpty())
        return;
    const gridedit::KeepCurrentCell keep(DBGridEh1);
    const BusyCursor busy;
    // With a class shown, its totals alone are recomputed, while the ranking still covers the
    // whole table.
    saveTypedTotals(Tdm::instance().gradedb(), m_kmid, m_classFilter);
    reopenScores();
    // Comes last, so a save that raises an error leaves the page in editing. Once locked, a later
    // loss of focus no longer saves.
    setScoreEditing(false);
}

// Works on the score table itself, so the objective score goes with the row, unlike on the card
// page. Ranks of the remaining rows are not touched until the next save.
void TFormZGFDL::ToolButton1_4Click() {
    gridedit::commitEditor(DBGridEh1);
    Dataset &d = *Tdm::instance().ZGFDL;
    const int row = currentRow(DBGridEh1);
    if (d.isOpen() && d.rowCount() > 0 && row >= 0 && confirmDelete()) {
        d.setCurrentRow(row);
        d.remove();
    }
}

bool TFormZGFDL::eventFilter(QObject *watched, QEvent *event) {
    // Leaving the typing grid (not for its own cell editor) while editing saves what was typed.
    if (watched == DBGridEh1 && event->type() == QEvent::FocusOut && ToolButton1_1->isEnabled()) {
        // A cell editor lives inside the grid, so moving into one does not count as leaving. With
        // no focus widget at all, as when the application loses the focus, the page is saved too.
        const QWidget *now = QApplication::focusWidget();
        // Qt does not allow exceptions to leave an event handler, hence runGuarded. The event
        // itself is passed on below, so the grid still reacts to it.
        if (!now || !DBGridEh1->isAncestorOf(now))
            runGuarded([this] { ToolButton1_1Click(); });
    }
    return QDialog::eventFilter(watched, event);
}

// Accepting, rejecting and closing a QDialog all end here. The datasets belong to Tdm and outlive
// the dialog, so they are closed now; exists() is asked first because Tdm may already be gone.
void TFormZGFDL::done(int result) {
    if (Tdm::exists()) {
        Tdm &dm = Tdm::instance();
        for (Dataset *d : {dm.KMZD, dm.ZGFDL, dm.INSERTzgf})
            d->close();
    }
    QDialog::done(result);
}
