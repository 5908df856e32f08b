/*
 * Runs the single-subject query window: a grade and a subject are chosen, the subject's score
 * table opens in a paged grid, and the rows are then narrowed by class, exam number or name and
 * sorted. m_query describes what the grid shows. Handlers derive a new query from it and pass that
 * to runQuery, which stores it only once the model has opened it. Statistics, export and printouts
 * then work from m_query, not from the grid's loaded rows. A grade must be chosen before a
 * subject, and most actions go through choiceMade first.
 */
#include "stats/scores/subject_query_window.h"

#include "data/data_functions.h"
#include "data/data_ui.h"
#include "data/dataset.h"
#include "data/paged_rows_model.h"
#include "data/sql.h"
#include "data/tables.h"
#include "data/tdm.h"
#include "platform/app_error.h"
#include "platform/prompt.h"
#include "platform/report/report_preview.h"
#include "platform/ui/grid_editing.h"
#include "platform/ui/input_rules.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_fit.h"
#include "platform/ui/window_parts.h"
#include "platform/ui/window_run.h"
#include "stats/scores/score_export.h"
#include "stats/scores/single_subject.h"
#include "stats/scores/subject_statistics_window.h"
#include "transfer/export_wizard_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

bool isEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// The order of the steps matters. The model gets its column titles before buildGrid, which hides
// two columns by index, and connectHandlers needs all the widgets built. FormShow comes last
// because it fills the lists and sets the find boxes to match the button already ticked.
TFormCJCLS::TFormCJCLS(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormCJCLS"));
    setWindowTitle(QStringLiteral("单科成绩数据查询"));
    m_model = new PagedRowsModel(this);
    m_model->showNoRows(subjectColumnTitles());

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(buildChoicePage(), 2);
    top->addWidget(buildFindPage(), 2);
    top->addWidget(buildPrintPage(), 1);
    layout->addLayout(top);
    buildGrid();
    layout->addWidget(DBGridEh1, 1);
    layout->addWidget(buildButtons());
    resizeToFit(this, QSize(900, 620));

    connectHandlers();
    runGuarded([this] { FormShow(); });
}

TFormCJCLS::~TFormCJCLS() = default;

QWidget *TFormCJCLS::buildChoicePage() {
    auto *box = new QGroupBox(QStringLiteral(" 查询条件 "), this);
    auto *form = new QGridLayout(box);
    ComboBoxNJ = widgets::named<QComboBox>("ComboBoxNJ", box);
    ComboBoxKM = widgets::named<QComboBox>("ComboBoxKM", box);
    ComboBox2 = widgets::named<QComboBox>("ComboBox2", box);
    ComboBox2->addItems({QStringLiteral("年级全部"), QStringLiteral("指定班级")});
    ComboBox1 = widgets::named<QComboBox>("ComboBox1", box);
    ComboBox1->addItems(
        {QStringLiteral("按学生考号"), QStringLiteral("按年级名次"), QStringLiteral("按班级名次")});
    Label5 = widgets::named<QLabel>("Label5", box, QStringLiteral("班级代码："));
    CListBoxBJ = widgets::named<QListWidget>("CListBoxBJ", box);
    CListBoxBJ->setMaximumHeight(90);
    SpeedButton1 = widgets::named<QToolButton>("SpeedButton1", box);
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    SpeedButton1->setToolTip(QStringLiteral("显示选中的班级"));
    CBkgf = widgets::named<QCheckBox>("CBkgf", box, QStringLiteral("显示客观分"));
    CBzgf = widgets::named<QCheckBox>("CBzgf", box, QStringLiteral("显示主观分"));

    form->addWidget(new QLabel(QStringLiteral("选择年级："), box), 0, 0);
    form->addWidget(ComboBoxNJ, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("选择科目："), box), 1, 0);
    form->addWidget(ComboBoxKM, 1, 1);
    form->addWidget(new QLabel(QStringLiteral("显示范围："), box), 2, 0);
    form->addWidget(ComboBox2, 2, 1);
    form->addWidget(Label5, 3, 0);
    auto *classes = new QHBoxLayout;
    classes->addWidget(CListBoxBJ, 1);
    classes->addWidget(SpeedButton1, 0, Qt::AlignTop);
    form->addLayout(classes, 3, 1);
    form->addWidget(new QLabel(QStringLiteral("排序方式："), box), 4, 0);
    form->addWidget(ComboBox1, 4, 1);
    auto *columns = new QHBoxLayout;
    columns->addWidget(CBkgf);
    columns->addWidget(CBzgf);
    form->addLayout(columns, 5, 0, 1, 2);
    return box;
}

QWidget *TFormCJCLS::buildFindPage() {
    auto *box = new QGroupBox(QStringLiteral(" 查询方式 "), this);
    auto *grid = new QGridLayout(box);
    RadioButton1 = widgets::named<QRadioButton>("RadioButton1", box, QStringLiteral("按考号查询"));
    RadioButton2 = widgets::named<QRadioButton>("RadioButton2", box, QStringLiteral("按姓名查询"));
    RadioButton3 = widgets::named<QRadioButton>("RadioButton3", box, QStringLiteral("按考号范围"));
    RadioButton1->setChecked(true);
    Edit2 = widgets::edit("Edit2", box);
    // The exam-number box takes digits and asterisks, since BitBtn1Click treats text with an
    // asterisk as a pattern. The two range boxes take digits only.
    Edit2->setValidator(input::matching(QStringLiteral("[0-9*]*"), Edit2));
    Edit3 = widgets::named<QLineEdit>("Edit3", box);
    Edit4 = widgets::edit("Edit4", box);
    Edit5 = widgets::edit("Edit5", box);
    for (QLineEdit *e : {Edit2, Edit4, Edit5})
        e->setMaxLength(18);
    for (QLineEdit *e : {Edit4, Edit5})
        e->setValidator(input::digits(e));
    BitBtn1 = widgets::button("BitBtn1", QStringLiteral("查询(&F)"), box);

    grid->addWidget(RadioButton1, 0, 0);
    grid->addWidget(Edit2, 0, 1, 1, 3);
    grid->addWidget(RadioButton2, 1, 0);
    grid->addWidget(Edit3, 1, 1, 1, 3);
    grid->addWidget(RadioButton3, 2, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("从"), box), 3, 0, Qt::AlignRight);
    grid->addWidget(Edit4, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("到"), box), 3, 2);
    grid->addWidget(Edit5, 3, 3);
    grid->addWidget(BitBtn1, 4, 3);
    // The filter gives these boxes their own handling of Enter and Esc, see eventFilter.
    for (QLineEdit *e : {Edit2, Edit3, Edit4, Edit5})
        e->installEventFilter(this);
    return box;
}

QWidget *TFormCJCLS::buildPrintPage() {
    auto *box = new QGroupBox(QStringLiteral(" 排序打印 "), this);
    auto *column = new QVBoxLayout(box);
    RadioButton4 = widgets::named<QRadioButton>("RadioButton4", box, QStringLiteral("考号排序表"));
    RadioButton5 = widgets::named<QRadioButton>("RadioButton5", box, QStringLiteral("成绩排序表"));
    RadioButton4->setChecked(true);
    Button1 = widgets::button("Button1", QStringLiteral("排序打印(I)"), box);
    column->addWidget(RadioButton4);
    column->addWidget(RadioButton5);
    column->addStretch();
    column->addWidget(Button1);
    return box;
}

void TFormCJCLS::buildGrid() {
    DBGridEh1 = widgets::named<QTableView>("DBGridEh1", this);
    DBGridEh1->setModel(m_model);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Moving a header section changes only its visual place. The model's column numbers stay the
    // same, so lookups through subjectColumnOf still hold after the user rearranges the grid.
    DBGridEh1->horizontalHeader()->setSectionsMovable(true);
    DBGridEh1->setColumnHidden(subjectColumnOf(QStringLiteral("kgf")), true);
    DBGridEh1->setColumnHidden(subjectColumnOf(QStringLiteral("zgf")), true);
}

QWidget *TFormCJCLS::buildButtons() {
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    BitBtn3 = widgets::button("BitBtn3", QStringLiteral("数据导出(&O)"), bar);
    BitBtn2 = widgets::button("BitBtn2", QStringLiteral("数据统计(&D)"), bar);
    BitBtn4 = widgets::button("BitBtn4", QStringLiteral("打印预览(&P)"), bar);
    BitBtn4->setToolTip(QStringLiteral("您可以随意调整列宽，得到您所需的报表样式！"));
    BitBtn5 = widgets::button("BitBtn5", QStringLiteral("关闭(&X)"), bar);
    row->addStretch();
    for (QPushButton *b : {BitBtn3, BitBtn2, BitBtn4, BitBtn5})
        row->addWidget(b);

    PopupMenu1 = widgets::named<QMenu>("PopupMenu1", this);
    const std::pair<const char *, SubjectList> entries[] = {
        {"N1", SubjectList::Table}, {"M1", SubjectList::TwoColumns}, {"N2", SubjectList::ThreeColumns}};
    const QString captions[] = {QStringLiteral("单列打印"), QStringLiteral("双列打印"),
                                QStringLiteral("三列打印")};
    // captions and entries are matched by position, so an entry added to one must be added at the
    // same place in the other, and the bound of 3 raised. kind is captured by value because
    // entries is gone when the action fires.
    for (int i = 0; i < 3; ++i) {
        QAction *action = PopupMenu1->addAction(captions[i]);
        action->setObjectName(QLatin1String(entries[i].first));
        const SubjectList kind = entries[i].second;
        connect(action, &QAction::triggered, this, guarded([this, kind] { print(kind); }));
    }
    return bar;
}

void TFormCJCLS::connectHandlers() {
    // The combo boxes use activated, which Qt emits only for a choice by the user. The handlers
    // can therefore call setCurrentIndex to reset a list without starting another query; with
    // currentIndexChanged those resets would run the handlers again.
    connect(ComboBoxNJ, &QComboBox::activated, this, guarded([this] { ComboBoxNJChange(); }));
    connect(ComboBoxKM, &QComboBox::activated, this, guarded([this] { ComboBoxKMChange(); }));
    connect(ComboBox2, &QComboBox::activated, this, guarded([this] { ComboBox2Change(); }));
    connect(ComboBox1, &QComboBox::activated, this, guarded([this] { ComboBox1Change(); }));
    connect(SpeedButton1, &QToolButton::clicked, this, guarded([this] { SpeedButton1Click(); }));
    for (QCheckBox *box : {CBkgf, CBzgf})
        connect(box, &QCheckBox::clicked, this, guarded([this] { columnBoxClicked(); }));
    // Switching between the modes emits toggled twice, once for the button going off and once for
    // the one going on. Acting only on the second runs findModeChanged once a switch.
    for (QRadioButton *mode : {RadioButton1, RadioButton2, RadioButton3})
        connect(mode, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                findModeChanged();
        });
    // clicked is not emitted by setChecked, so sortedPrintKind can tick the other button to undo a
    // click without being called again.
    connect(RadioButton4, &QRadioButton::clicked, this,
            guarded([this] { sortedPrintKind(RadioButton4, SubjectOrder::ExamNumber); }));
    connect(RadioButton5, &QRadioButton::clicked, this,
            guarded([this] { sortedPrintKind(RadioButton5, SubjectOrder::GradeRank); }));
    connect(BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, guarded([this] { BitBtn2Click(); }));
    connect(BitBtn3, &QPushButton::clicked, this, guarded([this] { BitBtn3Click(); }));
    connect(BitBtn4, &QPushButton::clicked, this, guarded([this] { BitBtn4Click(); }));
    // reject ends in done, where the rows are released.
    connect(BitBtn5, &QPushButton::clicked, this, &QDialog::reject);
    CListBoxBJ->installEventFilter(this);
}

void TFormCJCLS::FormShow() {
    fillGradeNames(ComboBoxNJ);
    fillSubjectNames(ComboBoxKM);
    setClassListEnabled(false);
    findModeChanged();
}

// Leaves the window without an open subject. The fresh query has an empty kmid, so isOpen is false
// and choiceMade refuses further actions until a subject is opened. The grade and the state of the
// class list are carried over because they do not depend on the subject.
void TFormCJCLS::closeSubject() {
    m_model->showNoRows(subjectColumnTitles());
    m_query = SubjectQuery();
    m_query.grade = ComboBoxNJ->currentText();
    m_query.classListEnabled = classListEnabled();
}

// The subject, classes and rows of the former grade are cleared before Adoinit runs, so an error
// there cannot leave them on show under the new grade's name.
void TFormCJCLS::ComboBoxNJChange() {
    ComboBoxKM->setCurrentIndex(-1);
    CListBoxBJ->clear();
    closeSubject();
    if (ComboBoxNJ->currentIndex() < 0)
        return;
    Adoinit(ComboBoxNJ);
    m_query.grade = ComboBoxNJ->currentText();
}

void TFormCJCLS::ComboBoxKMChange() {
    // Every refusal goes through here, so the subject list, the class list and the grid are all
    // emptied before the message appears. No rows then stand beside a subject that was not opened.
    const auto refuse = [this](const QString &message) {
        ComboBoxKM->setCurrentIndex(-1);
        CListBoxBJ->clear();
        closeSubject();
        Prompt::instance().information(message);
    };
    if (ComboBoxNJ->currentIndex() < 0 || !Tdm::instance().gradeConnected())
        return refuse(NoGradeMessage);
    Tdm &dm = Tdm::instance();
    const std::optional<SubjectRef> subject = findSubject(dm.sysdb(), ComboBoxKM->currentText());
    // A name that names no subject must not leave the previous subject's rows in its place.
    if (!subject)
        return refuse(SubjectNotFoundMessage);
    const QString kmid = subject->code;
    // The code becomes part of a table name, which cannot be bound as a value. Its form is
    // therefore checked before the name is built and looked up.
    if (!sql::isCode(kmid) || !TableExists(tables::score(kmid)))
        return refuse(NoScoresMessage);

    // The previous subject goes first: a failure below leaves no rows of another subject shown.
    CListBoxBJ->clear();
    closeSubject();
    const QString gradeNumber = GetComboNJID(ComboBoxNJ);
    // Without a grade number the completion is skipped and the table is shown as it stands.
    if (!gradeNumber.isEmpty()) {
        std::optional<int> completed;
        {
            // The inner block ends the progress run before the grid is filled. completed stays
            // empty when the user stops the run, and any number in it, zero included, means that
            // it finished.
            ProgressDialogRun run(this, windowTitle(), QStringLiteral("正在读取科目成绩，请稍候..."));
            completed = completeScoreTable(dm.gradedb(), dm.sysdb(), kmid, gradeNumber,
                                           classPlace(CreateElementArray(dm.sysdb())), run);
        }
        // Stopped: no subject is open, and its table is as it was.
        if (!completed) {
            ComboBoxKM->setCurrentIndex(-1);
            return;
        }
    }

    // A new query is started instead of changing m_query, so no restriction, bound values or class
    // codes of the previous subject carry over.
    SubjectQuery query;
    query.kmid = kmid;
    query.grade = ComboBoxNJ->currentText();
    query.subject = ComboBoxKM->currentText();
    runQuery(allRows(query));

    // The classes come from this subject's own score table and start unticked, so getSQLstr
    // returns an empty list until the user ticks one.
    for (const QString &code : subjectClassCodes(dm.gradedb(), kmid)) {
        auto *item = new QListWidgetItem(code, CListBoxBJ);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Shown only: neither list runs its change, so the class list keeps its state.
    ComboBox1->setCurrentIndex(0);
    // ComboBox1Change returns the order list to this index when it refuses a choice.
    m_orderIndex = 0;
    ComboBox2->setCurrentIndex(0);
}

// Checks the open query as well as the two lists, because a subject can still be selected in its
// list when the query behind it failed to open.
bool TFormCJCLS::choiceMade() {
    if (ComboBoxNJ->currentIndex() >= 0 && ComboBoxKM->currentIndex() >= 0 && m_query.isOpen())
        return true;
    Prompt::instance().information(ChoiceRequiredMessage);
    return false;
}

bool TFormCJCLS::classListEnabled() const {
    return CListBoxBJ->isEnabled();
}

// The list widget holds the state that classListEnabled reads, and the query keeps a copy for the
// titles. Both change here, so a title names classes only while the list can be used.
void TFormCJCLS::setClassListEnabled(bool enabled) {
    Label5->setEnabled(enabled);
    CListBoxBJ->setEnabled(enabled);
    m_query.classListEnabled = enabled;
}

// Goes by the ticks alone, in list order, whether or not the list is enabled. Highlighting a class
// without ticking it does not count.
QStringList TFormCJCLS::getSQLstr() const {
    QStringList ticked;
    for (int i = 0; i < CListBoxBJ->count(); ++i) {
        if (CListBoxBJ->item(i)->checkState() == Qt::Checked)
            ticked << CListBoxBJ->item(i)->text();
    }
    return ticked;
}

// Every change of the shown rows passes through here. The argument is copied first so that the
// class list's current state can be set in it, whatever the caller's query held.
void TFormCJCLS::runQuery(const SubjectQuery &query) {
    SubjectQuery next = query;
    next.classListEnabled = classListEnabled();
    try {
        m_model->open(Tdm::instance().gradedb(), next.paged(), subjectColumnTitles());
    } catch (const DbError &) {
        // After a failed open the query is emptied, so choiceMade refuses statistics, export and
        // printing until a subject is chosen again. The error still goes on to the caller's guard.
        m_query = SubjectQuery();
        throw;
    }
    m_query = next;
    // An empty result has no row 0 to select.
    if (m_model->rowCount() > 0)
        moveTo(0);
}

// Tries a find and takes it back when it yields nothing. The old query is copied because runQuery
// overwrites m_query. Returns true only when rows were found, and on false the user has already
// been told.
bool TFormCJCLS::runFind(const SubjectQuery &find) {
    const SubjectQuery remembered = m_query;
    runQuery(find);
    if (m_model->rowCount() > 0)
        return true;
    // The old query is run again before the message, so its rows are back behind it. The selection
    // returns to the first row, not to the one selected before the find.
    runQuery(remembered);
    Prompt::instance().information(NothingFoundMessage);
    return false;
}

void TFormCJCLS::moveTo(int row) {
    const QModelIndex index = m_model->index(row, 0);
    DBGridEh1->setCurrentIndex(index);
    DBGridEh1->scrollTo(index);
}

// Choosing the class range only opens the class list; the rows stay until classes are ticked and
// SpeedButton1 or Enter applies them. Going back to the whole grade runs the query at once.
void TFormCJCLS::ComboBox2Change() {
    if (!choiceMade())
        return;
    const bool chosenClasses = ComboBox2->currentIndex() == 1;
    setClassListEnabled(chosenClasses);
    if (chosenClasses) {
        CListBoxBJ->setFocus();
        m_query.classListEnabled = true;
    } else {
        runQuery(allRows(m_query));
    }
    ComboBox1->setCurrentIndex(0);
}

void TFormCJCLS::SpeedButton1Click() {
    if (!choiceMade())
        return;
    if (!classListEnabled()) {
        Prompt::instance().information(NoClassesShownMessage);
        return;
    }
    const QStringList ticked = getSQLstr();
    if (ticked.isEmpty()) {
        Prompt::instance().information(NoClassTickedMessage);
        return;
    }
    // The class restriction starts in exam-number order, and the order list is set to index 0 to
    // match.
    runQuery(classRows(m_query, ticked, SubjectOrder::ExamNumber));
    ComboBox1->setCurrentIndex(0);
}

// With the class list enabled, a new order also applies the ticks as they stand now, so at least
// one is required. By the time this runs the list already shows the new choice, so each refusal
// has to put the old index back.
void TFormCJCLS::ComboBox1Change() {
    if (!choiceMade()) {
        ComboBox1->setCurrentIndex(m_orderIndex);
        return;
    }
    QStringList classes;
    if (classListEnabled()) {
        classes = getSQLstr();
        if (classes.isEmpty()) {
            Prompt::instance().information(NoClassTickedMessage);
            ComboBox1->setCurrentIndex(m_orderIndex);
            return;
        }
    }
    // The list index is cast straight to SubjectOrder, so the items must keep the order of the
    // enum: index 1, "按年级名次", is GradeRank.
    SubjectQuery query = classRows(m_query, classes, SubjectOrder(ComboBox1->currentIndex()));
    if (classes.isEmpty())
        query.classCodes = m_query.classCodes; // the class label is rebuilt only from a restriction
    runQuery(query);
    // Recorded only after the query has run, so an error in runQuery leaves the earlier index in
    // place.
    m_orderIndex = ComboBox1->currentIndex();
}

// Sorts the grid to suit the chosen printout: exam-number order for RadioButton4, grade rank for
// RadioButton5. Setting the combo box in code does not emit activated, so its handler is called
// directly, and it may still refuse when no class is ticked.
void TFormCJCLS::sortedPrintKind(QRadioButton *clicked, SubjectOrder order) {
    if (ComboBoxNJ->currentIndex() < 0 || ComboBoxKM->currentIndex() < 0 || !m_query.isOpen()) {
        Prompt::instance().information(ChoiceRequiredMessage);
        // The click is taken back: the other kind stays ticked.
        (clicked == RadioButton4 ? RadioButton5 : RadioButton4)->setChecked(true);
        return;
    }
    ComboBox1->setCurrentIndex(int(order));
    ComboBox1Change();
}

// Boxes of the modes not chosen are cleared as well as disabled, so no leftover text waits there
// when the user switches back. The focus moves only once the window is visible, because the
// constructor also comes through here.
void TFormCJCLS::findModeChanged() {
    const std::pair<QRadioButton *, QList<QLineEdit *>> modes[] = {
        {RadioButton1, {Edit2}}, {RadioButton2, {Edit3}}, {RadioButton3, {Edit4, Edit5}}};
    for (const auto &[mode, edits] : modes) {
        for (QLineEdit *e : edits) {
            if (!mode->isChecked())
                e->clear();
            e->setEnabled(mode->isChecked());
        }
        if (mode->isChecked() && isVisible())
            edits.first()->setFocus();
    }
}

// Plain exam numbers and names only move the selection within the current rows. A pattern or a
// range replaces the query through runFind. For example, "2023*" runs a new query, while
// "20230101" looks for that one row. A refused entry leaves the focus for correction, and a
// successful find moves it to the grid.
void TFormCJCLS::BitBtn1Click() {
    if (!choiceMade())
        return;
    // Finds that run a new query are given the order the list shows.
    const auto order = SubjectOrder(ComboBox1->currentIndex());
    Prompt &prompt = Prompt::instance();
    if (RadioButton1->isChecked()) {
        const QString text = Edit2->text().trimmed();
        if (text.isEmpty()) {
            prompt.information(NoExamNumberMessage);
            Edit2->setFocus();
            return;
        }
        if (text.contains(QLatin1Char('*'))) {
            if (!runFind(patternRows(m_query, text, getSQLstr(), order)))
                return;
        } else {
            // m_query is left alone here, so a number outside the current restriction is reported
            // as not found even if the score table holds it.
            const int row = m_model->firstRowWith(QStringLiteral("kh"), text);
            if (row < 0) {
                prompt.information(ExamNumberNotFoundMessage);
                Edit2->setFocus();
                return;
            }
            moveTo(row);
        }
    } else if (RadioButton2->isChecked()) {
        const QString name = Edit3->text().trimmed();
        if (name.isEmpty()) {
            prompt.information(NoNameMessage);
            Edit3->setFocus();
            return;
        }
        const int row = m_model->firstRowWith(QStringLiteral("xm"), name);
        if (row < 0) {
            prompt.information(NameNotFoundMessage);
            Edit3->setFocus();
            return;
        }
        moveTo(row);
    } else {
        const QStringList classes = getSQLstr();
        // Ticks are demanded only while the class list is enabled; for the whole grade an empty
        // list is allowed.
        if (classListEnabled() && classes.isEmpty()) {
            prompt.information(NoClassTickedMessage);
            return;
        }
        const QString from = Edit4->text().trimmed(), to = Edit5->text().trimmed();
        // The bounds are checked before any query is built. An empty result means they are
        // acceptable; otherwise it holds the message to show.
        if (const auto refusal = rangeRefusal(from, to)) {
            prompt.information(*refusal);
            Edit4->setFocus();
            return;
        }
        if (!runFind(rangeRows(m_query, from, to, classes, order)))
            return;
    }
    DBGridEh1->setFocus();
}

// Adds the visible columns at the moment of asking, because the user can hide or move columns
// without any query being run.
SubjectQuery TFormCJCLS::queryState() const {
    SubjectQuery state = m_query;
    state.visibleColumns = visibleColumns();
    return state;
}

// The numbers from the grid index subjectColumns directly, which holds as long as the model is
// opened with exactly those columns in that order.
QStringList TFormCJCLS::visibleColumns() const {
    QStringList fields;
    for (const int column : gridedit::visibleColumns(*DBGridEh1))
        fields << subjectColumns().at(column).field;
    return fields;
}

// Sets both columns from both boxes whichever was clicked, since the resize mode depends on the
// pair: ticking either one is enough to switch to adjustable widths.
void TFormCJCLS::columnBoxClicked() {
    DBGridEh1->setColumnHidden(subjectColumnOf(QStringLiteral("kgf")), !CBkgf->isChecked());
    DBGridEh1->setColumnHidden(subjectColumnOf(QStringLiteral("zgf")), !CBzgf->isChecked());
    // With a score column shown the columns keep their own widths; without, they fill the grid.
    const bool fit = !CBkgf->isChecked() && !CBzgf->isChecked();
    DBGridEh1->horizontalHeader()->setSectionResizeMode(fit ? QHeaderView::Stretch
                                                            : QHeaderView::Interactive);
}

QString TFormCJCLS::ExportTitle() const {
    return exportTitle(m_query.grade, m_query.subject, classListEnabled(), getSQLstr());
}

void TFormCJCLS::BitBtn2Click() {
    if (!choiceMade())
        return;
    const int row = DBGridEh1->currentIndex().row();
    // The row is tested first so that the model is not asked for a value at row -1 when nothing is
    // selected. Statistics open only from a row that has a score.
    if (row < 0 || m_model->value(row, subjectColumnOf(QStringLiteral("zcj"))).isNull()) {
        Prompt::instance().information(UnscoredMessage);
        return;
    }
    auto *window =
        new TFormdataTJ(Tdm::instance().gradedb(), m_query, m_model->rowCount(), GetActiveKSName(), this);
    window->exec();
}

void TFormCJCLS::BitBtn3Click() {
    if (!choiceMade())
        return;
    // The wizard writes what the query shows: its rows in its order, through its restriction.
    ExportWizardSetup setup;
    // The subjective box is passed first and the objective one second, the reverse of their order
    // on the form. Both are plain booleans, so a swap would compile unnoticed.
    setup.fields = scoreexport::subjectFields(CBzgf->isChecked(), CBkgf->isChecked());
    setup.grid = DBGridEh1;
    setup.connection = Tdm::ADOConnection2;
    // The SQL text keeps its "?" placeholders, so text and values must come from the same query
    // and be passed on together.
    setup.sql = m_query.sql();
    setup.values = m_query.values;
    setup.fileStem = scoreexport::subjectFileStem(GetActiveKSName(), ExportTitle());
    setup.numbersAsText = false;
    auto *wizard = new Tdataout(std::move(setup), this);
    wizard->setObjectName(QStringLiteral("dataoutDKCJS"));
    // The wizard deletes itself when it closes, so the pointer must not be used after exec.
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    wizard->exec();
}

void TFormCJCLS::BitBtn4Click() {
    if (!choiceMade())
        return;
    if (m_model->rowCount() == 0) {
        Prompt::instance().information(NothingToPrintMessage);
        return;
    }
    // popup returns at once, and printing starts later from the chosen entry's triggered signal.
    PopupMenu1->popup(BitBtn4->mapToGlobal(QPoint(0, BitBtn4->height())));
}

void TFormCJCLS::Button1Click() {
    if (!choiceMade())
        return;
    print(RadioButton5->isChecked() ? SubjectList::Scores : SubjectList::ExamNumbers);
}

// Reads the rows, lays them out and hands the document to the viewer. Reading and layout share one
// progress run, and stopping either leaves without a document. The block closes that run before
// the preview opens, so the two dialogs do not overlap.
void TFormCJCLS::print(SubjectList kind) {
    std::optional<report::Document> document;
    {
        // Tens of thousands of rows take seconds to read and lay out: shown as they go, and Cancel
        // stops.
        ProgressDialogRun run(this, windowparts::PrintProgressTitle, windowparts::PrintProgressText);
        // The rows are read again for the printout: the grid's current row stays where it is.
        const std::optional<QList<SubjectListRow>> rows =
            subjectListRows(Tdm::instance().gradedb(), m_query, run);
        if (!rows)
            return;
        const SubjectListTitles titles = subjectListTitles(m_query, GetActiveKSName());
        // With a score column shown, the one-column table gives way to a print of the grid with
        // its visible columns, and the rows read above supply only the summary line. The other
        // kinds of list ignore the two boxes.
        if (kind == SubjectList::Table && (CBkgf->isChecked() || CBzgf->isChecked()))
            document = report::gridPrint(*m_model, report::visibleColumns(*DBGridEh1),
                                         subjectGridPrintOptions(titles, summaryLine(*rows)), run);
        else
            document = subjectListReport(kind, *rows, titles, run);
    }
    if (!document)
        return;
    // A viewer set in m_viewer receives the document in place of the preview window.
    if (m_viewer)
        m_viewer(*document);
    else
        report::preview(*document, this);
}

// Returning true consumes a key. That matters for Enter and Esc, which QDialog would otherwise
// take as pressing its default button or closing the window. Other keys go on to the widget, so
// typing is unaffected.
bool TFormCJCLS::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    // Enter in the class list does the same as SpeedButton1, so classes can be ticked and applied
    // from the keyboard.
    if (watched == CListBoxBJ && isEnter(key)) {
        runGuarded([this] { SpeedButton1Click(); });
        return true;
    }
    const bool isEdit = watched == Edit2 || watched == Edit3 || watched == Edit4 || watched == Edit5;
    if (!isEdit)
        return QDialog::eventFilter(watched, event);
    if (isEnter(key)) {
        // Enter in the lower bound moves on to the upper one, and in the other boxes it starts the
        // find.
        if (watched == Edit4)
            Edit5->setFocus();
        else
            BitBtn1->click();
        return true;
    }
    // Esc leaves a find box for the grid; from the grid, lists and buttons it closes the window.
    if (key == Qt::Key_Escape) {
        DBGridEh1->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    return false;
}

// Accepting, rejecting and closing the dialog all end here. The model lets go of its rows first,
// then FSX is closed if it is open, and the base call comes last because it ends the dialog.
// Tdm::exists is asked before instance, so closing also works when there is no Tdm.
void TFormCJCLS::done(int result) {
    m_model->showNoRows(subjectColumnTitles());
    if (Tdm::exists() && Tdm::instance().FSX->isOpen())
        Tdm::instance().FSX->close();
    QDialog::done(result);
}
