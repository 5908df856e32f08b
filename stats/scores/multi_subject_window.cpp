/*
 * Lets the user choose a grade, subjects, a filter, an order and rank columns on one tab and shows
 * the resulting totals on the other. Entering the table tab drives the work: the choices are
 * checked, a subset table is built when needsSubset asks for one, and the outcome goes into
 * m_state, from which the grid is opened. Export, statistics and printing start from that m_state
 * and grid, so they follow the table last shown. A changed option takes effect when the user
 * enters the table tab again.
 */
#include "stats/scores/multi_subject_window.h"

#include "data/data_functions.h"
#include "data/data_ui.h"
#include "data/dataset.h"
#include "data/paged_rows_model.h"
#include "data/sql.h"
#include "data/tables.h"
#include "data/tdm.h"
#include "platform/app_error.h"
#include "platform/files/grid_export.h"
#include "platform/prompt.h"
#include "platform/report/grid_print.h"
#include "platform/report/report_layout.h"
#include "platform/report/report_preview.h"
#include "platform/ui/busy_cursor.h"
#include "platform/ui/input_rules.h"
#include "platform/ui/outfile.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_fit.h"
#include "platform/ui/window_parts.h"
#include "platform/ui/window_run.h"
#include "stats/scores/multi_statistics_window.h"
#include "stats/scores/score_export.h"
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
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace widgets;
using namespace multisubject;

namespace {
// Lists the ticked entries from top to bottom, empty when nothing is ticked. A disabled list still
// reports its ticks, so the caller decides whether they count, as filter() does.
QStringList checkedTexts(const QListWidget *list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() == Qt::Checked)
            out << list->item(i)->text();
    }
    return out;
}
} // namespace

TFormDKCLM::TFormDKCLM(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormDKCLM"));
    setWindowTitle(QStringLiteral("多科成绩处理"));
    // The window deletes itself when closed, so it must be created with new and not used after
    // closing.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    PageControl1 = named<QTabWidget>(QStringLiteral("PageControl1"), this);
    // The page order matters: PageControl1Change and showTable rely on 0 being the options and 1
    // the table.
    PageControl1->addTab(buildOptionsPage(), QStringLiteral("  选项设置  "));
    PageControl1->addTab(buildTablePage(), QStringLiteral("  数据显示  "));
    layout->addWidget(PageControl1);
    // Connected after both pages are added, because adding the first tab already emits
    // currentChanged and the handler would then run on a half-built window.
    connect(PageControl1, &QTabWidget::currentChanged, this,
            guarded([this](int i) { PageControl1Change(i); }));
    resizeToFit(this, QSize(820, 560));
    FormShow();
}

TFormDKCLM::~TFormDKCLM() = default;

// Qt makes radio buttons exclusive among those with the same parent. The four filter buttons live
// in one group box and the three order buttons in another, so each set keeps its own choice.
QWidget *TFormDKCLM::buildOptionsPage() {
    auto *page = new QWidget(this);
    auto *grid = new QGridLayout(page);
    auto *form = new QFormLayout;
    ComboBoxNJ = labelledCombo(form, "ComboBoxNJ", QStringLiteral("选择年级："));
    grid->addLayout(form, 0, 0);
    auto *subjects = new QGroupBox(QStringLiteral(" 选择科目 "), page);
    CheckListBox1 = named<QListWidget>(QStringLiteral("CheckListBox1"), subjects);
    (new QVBoxLayout(subjects))->addWidget(CheckListBox1);
    grid->addWidget(subjects, 1, 0, 3, 1);

    auto *filters = new QGroupBox(page);
    auto *f = new QGridLayout(filters);
    RadioButton1 =
        named<QRadioButton>(QStringLiteral("RadioButton1"), filters, QStringLiteral("全部本年级数据"));
    RadioButton2 =
        named<QRadioButton>(QStringLiteral("RadioButton2"), filters, QStringLiteral("指定显示班级"));
    RadioButton3 = named<QRadioButton>(QStringLiteral("RadioButton3"), filters, QStringLiteral("指定考号"));
    RBbf = named<QRadioButton>(QStringLiteral("RBbf"), filters, QStringLiteral("部分考号"));
    CListBoxBJ = named<QListWidget>(QStringLiteral("CListBoxBJ"), filters);
    Edit2 = edit("Edit2", filters);
    Edit3 = edit("Edit3", filters);
    BFbegin = edit("BFbegin", filters);
    BFend = edit("BFend", filters);
    BFtext = edit("BFtext", filters);
    // A new number box must join this list to get both the digit rule and the key handling of
    // eventFilter.
    for (QLineEdit *e : {Edit2, Edit3, BFbegin, BFend, BFtext}) {
        e->setValidator(input::digits(e));
        e->installEventFilter(this);
    }
    RadioButton1->setChecked(true);
    f->addWidget(RadioButton1, 0, 0);
    f->addWidget(RadioButton2, 1, 0);
    f->addWidget(CListBoxBJ, 1, 1, 1, 4);
    f->addWidget(RadioButton3, 2, 0);
    f->addWidget(new QLabel(QStringLiteral("从"), filters), 2, 1);
    f->addWidget(Edit2, 2, 2);
    f->addWidget(new QLabel(QStringLiteral("到"), filters), 2, 3);
    f->addWidget(Edit3, 2, 4);
    f->addWidget(RBbf, 3, 0);
    auto *partial = new QHBoxLayout;
    partial->addWidget(new QLabel(QStringLiteral("考号中从"), filters));
    partial->addWidget(BFbegin);
    partial->addWidget(new QLabel(QStringLiteral("位到第"), filters));
    partial->addWidget(BFend);
    partial->addWidget(new QLabel(QStringLiteral("位是"), filters));
    partial->addWidget(BFtext);
    f->addLayout(partial, 3, 1, 1, 4);
    grid->addWidget(filters, 0, 1, 2, 1);
    for (QRadioButton *r : {RadioButton1, RadioButton2, RadioButton3, RBbf})
        connect(r, &QRadioButton::toggled, this, [this] { filterChanged(); });

    auto *order = new QGroupBox(QStringLiteral(" 排序方式 "), page);
    auto *o = new QHBoxLayout(order);
    RadioButton4 = named<QRadioButton>(QStringLiteral("RadioButton4"), order, QStringLiteral("按考号排序"));
    RadioButton6 = named<QRadioButton>(QStringLiteral("RadioButton6"), order, QStringLiteral("按年级名次"));
    RadioButton5 = named<QRadioButton>(QStringLiteral("RadioButton5"), order, QStringLiteral("按班级名次"));
    RadioButton4->setChecked(true);
    for (QRadioButton *r : {RadioButton4, RadioButton6, RadioButton5})
        o->addWidget(r);
    grid->addWidget(order, 2, 1);
    auto *output = new QGroupBox(QStringLiteral(" 输出设置 "), page);
    auto *out = new QHBoxLayout(output);
    // Neither box is connected to a slot. XS reads them when the table is shown, and the export
    // reads them through gradeRanksShown and classRanksShown.
    CBjmc = checkBox("CBjmc", QStringLiteral("显示年级名次"), output);
    CBbmc = checkBox("CBbmc", QStringLiteral("显示班级名次"), output);
    out->addWidget(CBjmc);
    out->addWidget(CBbmc);
    grid->addWidget(output, 3, 1);
    // The activated signal comes from a user's choice, not from setCurrentIndex, so resetting the
    // combo inside the handler does not call it again.
    connect(ComboBoxNJ, &QComboBox::activated, this, guarded([this] { ComboBoxNJChange(); }));
    // RadioButton1 was checked before the toggled signals were connected, so the enabled state of
    // the boxes has to be set once by hand.
    filterChanged();
    return page;
}

QWidget *TFormDKCLM::buildTablePage() {
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    // One model serves the window for its whole life; showTable clears or reopens it, so the grid
    // never needs a new setModel call.
    m_model = new PagedRowsModel(this);
    DBGridEh1 = named<QTableView>(QStringLiteral("DBGridEh1"), page);
    DBGridEh1->setModel(m_model);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setToolTip(QStringLiteral("您可以随意调整列宽，得到您所需的报表样式！"));
    layout->addWidget(DBGridEh1);
    // Visible during a subset build, and hidden again by the scope guard in showTable.
    GradProgress1 = named<QProgressBar>(QStringLiteral("GradProgress1"), page);
    GradProgress1->hide();
    layout->addWidget(GradProgress1);
    auto *row = new QHBoxLayout;
    BitBtn5 = button("BitBtn5", QStringLiteral("数据导出(&O)"), page);
    BitBtn3 = button("BitBtn3", QStringLiteral("数据统计(&T)"), page);
    BitBtn4 = button("BitBtn4", QStringLiteral("打印数据(&P)"), page);
    BitBtn1 = button("BitBtn1", QStringLiteral("关闭(&X)"), page);
    row->addStretch();
    for (QPushButton *b : {BitBtn5, BitBtn3, BitBtn4, BitBtn1})
        row->addWidget(b);
    layout->addLayout(row);
    connect(BitBtn5, &QPushButton::clicked, this, guarded([this] { BitBtn5Click(); }));
    connect(BitBtn3, &QPushButton::clicked, this, guarded([this] { BitBtn3Click(); }));
    connect(BitBtn4, &QPushButton::clicked, this, guarded([this] { BitBtn4Click(); }));
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    return page;
}

// The number boxes take digits, Backspace and Enter. Enter walks the partial-number boxes from the
// start position to the end position to the digits; Esc in a number box is swallowed rather than
// closing the window, as any key a number box does not take.
bool TFormDKCLM::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress || !qobject_cast<QLineEdit *>(watched))
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (watched == BFbegin)
            BFend->setFocus(Qt::OtherFocusReason);
        else if (watched == BFend)
            BFtext->setFocus(Qt::OtherFocusReason);
        // Enter is consumed in every number box, also where the focus stays put, so that it cannot
        // reach the dialog and press its default button.
        return true;
    }
    // Returning true stops Esc before QDialog can treat it as a rejection. Other keys go on to the
    // box, where the validator turns away what is not a digit.
    return key == Qt::Key_Escape;
}

void TFormDKCLM::FormShow() {
    fillGradeNames(ComboBoxNJ);
}

// Both lists and m_subjects are emptied first, so an early return cannot leave classes or subjects
// of the previous grade on offer.
void TFormDKCLM::ComboBoxNJChange() {
    CheckListBox1->clear();
    CListBoxBJ->clear();
    m_subjects.clear();
    if (ComboBoxNJ->currentIndex() < 0 || !Adoinit(ComboBoxNJ))
        return;
    m_gradeNumber = GetComboNJID(ComboBoxNJ);
    Tdm &dm = Tdm::instance();
    if (!hasTable(dm.gradedb(), tables::Total)) {
        Prompt::instance().information(NoTotalTableMessage);
        // With the index at -1, tabRefusal answers NoGradeMessage and the table tab stays closed
        // until another grade is picked.
        ComboBoxNJ->setCurrentIndex(-1);
        return;
    }
    // The coalesce drops NULL class codes together with blank ones, so no empty entry appears in
    // the class list.
    QSqlQuery classes =
        sql::exec(dm.gradedb(), QStringLiteral("select distinct bjdm from ZCj where "
                                               "trim(coalesce(bjdm, '')) <> '' order by bjdm"));
    while (classes.next()) {
        auto *item = new QListWidgetItem(classes.value(0).toString(), CListBoxBJ);
        item->setCheckState(Qt::Unchecked);
    }
    // m_subjects and CheckListBox1 are filled in the same order. Subjects start ticked while
    // classes start unticked, so the class filter needs a deliberate choice.
    m_subjects = mergedSubjects(dm.gradedb(), dm.sysdb());
    for (const SubjectRef &s : std::as_const(m_subjects)) {
        auto *item = new QListWidgetItem(s.name, CheckListBox1);
        item->setCheckState(Qt::Checked);
    }
}

// Changing the choice toggles two buttons, one off and one on, so this runs twice per click. It
// works out everything from the current button states and must stay harmless when repeated.
void TFormDKCLM::filterChanged() {
    CListBoxBJ->setEnabled(RadioButton2->isChecked());
    Edit2->setEnabled(RadioButton3->isChecked());
    Edit3->setEnabled(RadioButton3->isChecked());
    for (QLineEdit *e : {BFbegin, BFend, BFtext})
        e->setEnabled(RBbf->isChecked());
    // The exam number range is wiped as soon as another filter is chosen; the partial-number boxes
    // and the class ticks keep their contents.
    if (!RadioButton3->isChecked()) {
        Edit2->clear();
        Edit3->clear();
    }
    if (RBbf->isChecked())
        BFbegin->setFocus(Qt::OtherFocusReason);
}

// Reads just the inputs of the chosen button, whatever the other boxes hold. With RadioButton1
// none of the branches is taken and the default Filter is returned. The texts are passed on as
// typed; tabRefusal hands them to filterRefusal before a table is shown.
Filter TFormDKCLM::filter() const {
    Filter f;
    if (RadioButton2->isChecked()) {
        f.kind = Filter::Kind::Classes;
        f.classes = checkedTexts(CListBoxBJ);
    } else if (RadioButton3->isChecked()) {
        f.kind = Filter::Kind::Range;
        f.from = Edit2->text();
        f.to = Edit3->text();
    } else if (RBbf->isChecked()) {
        f.kind = Filter::Kind::Partial;
        f.begin = BFbegin->text();
        f.end = BFend->text();
        f.digits = BFtext->text();
    }
    return f;
}

// Returns the message that keeps the user on the present tab, or nothing when the change may go
// ahead. The grade is tested first, so a missing grade is reported before a problem in the filter.
std::optional<QString> TFormDKCLM::tabRefusal() const {
    if (ComboBoxNJ->currentIndex() < 0)
        return NoGradeMessage;
    return filterRefusal(filter());
}

// Walks m_subjects instead of the ticked names, so the result keeps the list order. Matching is by
// displayed name, which therefore has to be distinct within a grade.
QList<SubjectRef> TFormDKCLM::tickedSubjects() const {
    const QStringList names = checkedTexts(CheckListBox1);
    QList<SubjectRef> out;
    for (const SubjectRef &s : m_subjects) {
        if (names.contains(s.name))
            out.append(s);
    }
    return out;
}

// Runs after the tab has already changed, so a refusal has to switch back. Each successful entry
// to the table tab rebuilds the view from the current choices.
void TFormDKCLM::PageControl1Change(int index) {
    if (const auto refusal = tabRefusal()) {
        // Without the blocker, switching back would call this handler again, which would refuse
        // again and flip the tabs without end.
        const QSignalBlocker block(PageControl1);
        PageControl1->setCurrentIndex(index == 1 ? 0 : 1);
        Prompt::instance().information(*refusal);
        return;
    }
    if (index == 1)
        showTable();
}

// Shows the table for the current choices in three steps: build the subset if needed, set m_state,
// then open the model and adjust its columns. If no subset is needed or its build fails, built
// stays false and makeState is told so.
void TFormDKCLM::showTable() {
    BusyCursor busy;
    Tdm &dm = Tdm::instance();
    const QList<SubjectRef> ticked = tickedSubjects();
    bool built = false;
    if (needsSubset(int(ticked.size()), int(m_subjects.size()))) {
        // Emptied before the build so that the grid does not show rows of the former table while
        // the new one is being written.
        m_model->clear();
        ProgressBarRun bar(GradProgress1);
        StoppableRun run(StopQuestion, StopAndCloseQuestion);
        run.setDisplay(&bar);
        GradProgress1->show();
        const auto hide = qScopeGuard([this] { GradProgress1->hide(); });
        try {
            // Declared inside the try block, so the hold on the window has ended before the catch
            // block shows its message.
            const WindowRun hold(this, run, {PageControl1});
            built = buildSubset(dm.gradedb(), dm.sysdb(), m_gradeNumber, ticked, run);
        } catch (const AppError &e) {
            // A failed build shows the merged table with every subject.
            busy.release();
            Prompt::instance().information(e.message());
        }
        // A stop requested too late to prevent the build is ignored: built is true and the
        // finished table is shown. On a real stop m_state keeps its former value.
        if (!built && run.stopRequested()) {
            // Stopped: the previous tables are kept and the choices are shown again.
            const QSignalBlocker block(PageControl1);
            PageControl1->setCurrentIndex(0);
            return;
        }
    }
    const Order order = RadioButton6->isChecked()   ? Order::GradeRank
                        : RadioButton5->isChecked() ? Order::ClassRank
                                                    : Order::ExamNumber;
    // m_state is replaced before the model is opened because the query and column names come from
    // it. XS comes last, since it needs the new columns to exist.
    m_state = makeState(ComboBoxNJ->currentText(), m_subjects, ticked, built, filter(), order);
    m_model->open(dm.gradedb(), m_state.paged(), m_state.columnNames());
    XS();
}

void TFormDKCLM::XS() {
    const int remark = 2;
    DBGridEh1->setColumnWidth(remark, 60);
    // Hidden flags belong to column positions and survive a new table, so all are cleared before
    // the rank columns are hidden afresh.
    for (int c = 0; c < m_model->columnCount(); ++c)
        DBGridEh1->setColumnHidden(c, false);
    if (m_state.ticked.isEmpty())
        return;
    for (qsizetype i = 0; i < m_state.subjects.size(); ++i) {
        if (!m_state.ticked.contains(m_state.subjects[i]))
            continue;
        // Five fixed columns come first, then score, grade rank and class rank for each subject.
        // The subject at index 1 starts at 8, with its ranks in 9 and 10. multiFields uses the
        // same layout, so change both together.
        const int first = 5 + int(i) * 3;
        DBGridEh1->setColumnHidden(first + 1, !CBjmc->isChecked());
        DBGridEh1->setColumnHidden(first + 2, !CBbmc->isChecked());
    }
}

int TFormDKCLM::rowCount() const {
    return m_model->rowCount();
}

// Mirrors the early return in XS, so that the export offers rank columns exactly when the grid
// shows them.
bool TFormDKCLM::gradeRanksShown() const {
    // With no subject ticked every rank column is shown, whatever the box says.
    return CBjmc->isChecked() || m_state.ticked.isEmpty();
}

bool TFormDKCLM::classRanksShown() const {
    return CBbmc->isChecked() || m_state.ticked.isEmpty();
}

void TFormDKCLM::BitBtn5Click() {
    // The wizard writes what the table shows: its rows in its order, through its filter.
    ExportWizardSetup setup;
    // Taken at the moment of the click. The rank boxes are on the other tab, and coming back from
    // there runs XS again, so grid and fields agree.
    setup.fields = scoreexport::multiFields(m_state, gradeRanksShown(), classRanksShown());
    setup.grid = DBGridEh1;
    setup.connection = Tdm::ADOConnection2;
    setup.sql = m_state.sql();
    setup.values = m_state.values;
    setup.fileStem = scoreexport::multiFileStem(GetActiveKSName(), m_state);
    setup.gridColumnNames = m_state.columnNames();
    setup.numbersAsText = false;
    auto *wizard = new Tdataout(std::move(setup), this);
    wizard->setObjectName(QStringLiteral("dataoutDKCJM"));
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    wizard->exec();
}

void TFormDKCLM::BitBtn3Click() {
    auto *window = new TFormdataTJM(Tdm::instance().gradedb(), m_state, rowCount(), GetActiveKSName(), this);
    window->exec();
}

// The title is grade and date, with the class label in between when it is not blank. Columns
// hidden by XS are left out through visibleColumns.
void TFormDKCLM::BitBtn4Click() {
    report::GridPrintOptions options;
    options.pageTitle = GetActiveKSName() + QStringLiteral("多科成绩数据");
    const QString label = m_state.classLabel.trimmed();
    const QString date = report::dateText(QDate::currentDate());
    options.title = label.isEmpty()
                        ? m_state.grade + QLatin1Char(' ') + date
                        : m_state.grade + QStringLiteral(" 班级:") + label + QLatin1Char(' ') + date;
    options.landscape = true;
    // No document means there is nothing to preview, so the handler simply ends.
    if (const auto document = windowparts::gridPrintShowingProgress(
            *m_model, report::visibleColumns(*DBGridEh1), options, this))
        report::preview(*document, this);
}
