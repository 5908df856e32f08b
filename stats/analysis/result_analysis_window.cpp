/*
 * Runs the analysis dialog for one grade and subject, with a page of choices, one of score bands
 * and one of right-answer rates. Picking a subject sets ScoreTableName; the class and exam number
 * filters are taken when the user changes page. A page change first passes PageControl1Changing,
 * and a refusal puts the old tab back. Entering a result page then rebuilds its table in the grade
 * database and reopens the Tdm dataset under its grid. Clicks in the rate grid record a question
 * for the right and wrong lists, and reports built here go out through showReport.
 */
#include "stats/analysis/result_analysis_window.h"

#include "data/data_ui.h"
#include "data/dataset.h"
#include "data/sql.h"
#include "data/tables.h"
#include "data/tdm.h"
#include "platform/app_error.h"
#include "platform/prompt.h"
#include "platform/report/grid_print.h"
#include "platform/report/report_preview.h"
#include "platform/ui/busy_cursor.h"
#include "platform/ui/input_rules.h"
#include "platform/ui/outfile.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_fit.h"
#include "platform/ui/window_parts.h"
#include "reading/answer_codes.h"
#include "stats/analysis/analysis_documents.h"
#include "stats/analysis/print_choice_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Extra entry after the subjects, told apart by its text: it selects the merged table instead of a
// subject's and is refused on the rate page.
const QString TotalItem = u"总成绩"_s;

using widgets::button;
using widgets::combo;
using windowparts::setUsable;

QLineEdit *numberEdit(QAnyStringView name, const QString &text, QWidget *parent) {
    QLineEdit *edit = widgets::edit(name, parent, text);
    edit->setValidator(input::digits(edit));
    return edit;
}

QTableView *grid(const QString &name, QWidget *parent) {
    QTableView *view = windowparts::readOnlyGrid(name, parent);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    return view;
}

// Waits with the wait cursor and the view's updates suspended for as long as it lives.
class BusyView {
public:
    // Holds for its scope: the destructor turns updates back on even when a database call throws,
    // because a view left switched off would no longer repaint.
    explicit BusyView(QWidget *view) : m_view(view) { m_view->setUpdatesEnabled(false); }
    ~BusyView() { m_view->setUpdatesEnabled(true); }
    BusyView(const BusyView &) = delete;
    BusyView &operator=(const BusyView &) = delete;

private:
    // Declared first: the cursor is set before the updates stop and restored after they resume.
    BusyCursor m_cursor;
    QWidget *m_view;
};

} // namespace

TFormKSJGFX::TFormKSJGFX(QWidget *parent)
    : QDialog(parent), m_viewer([this](const report::Document &doc) { report::preview(doc, this); }) {
    setObjectName(u"FormKSJGFX"_s);
    setWindowTitle(u"考试结果分析"_s);
    rateLayout = report::PageSetup{}.pageLayout();
    auto *layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(u"PageControl1"_s);
    PageControl1->addTab(buildUnitPage(), u"  单位设置  "_s);
    PageControl1->addTab(buildBandPage(), u"  分数段统计  "_s);
    PageControl1->addTab(buildRatePage(), u"  正答率统计  "_s);
    layout->addWidget(PageControl1, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    auto *BitBtn1 = button(u"BitBtn1"_s, u"关闭(&X)"_s, this);
    bottom->addWidget(BitBtn1);
    layout->addLayout(bottom);
    resizeToFit(this, QSize(820, 560));

    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    // Connected after the tabs are added, as adding the first one already emits currentChanged.
    connect(PageControl1, &QTabWidget::currentChanged, this,
            guarded([this](int page) { PageControl1Change(page); }));
    runGuarded([this] { FormShow(); });
}

QWidget *TFormKSJGFX::buildUnitPage() {
    auto *page = new QWidget(this);
    auto *grid = new QGridLayout(page);

    auto *unit = new QGroupBox(u" 统计单位 "_s, page);
    auto *unitLayout = new QVBoxLayout(unit);
    RadioNJ = new QRadioButton(u"按年级统计"_s, unit);
    RadioNJ->setObjectName(u"RadioNJ"_s);
    RadioNJ->setChecked(true);
    RadioBJ = new QRadioButton(u"按班级统计"_s, unit);
    RadioBJ->setObjectName(u"RadioBJ"_s);
    CBkhbf = new QCheckBox(u"按考号统计"_s, unit);
    CBkhbf->setObjectName(u"CBkhbf"_s);
    unitLayout->addWidget(RadioNJ);
    unitLayout->addWidget(RadioBJ);
    unitLayout->addWidget(CBkhbf);
    grid->addWidget(unit, 0, 0);

    auto *bands = new QGroupBox(u" 分数段设置 "_s, page);
    auto *bandForm = new QFormLayout(bands);
    Edit1 = numberEdit(u"Edit1"_s, u"100"_s, bands);
    Edit2 = numberEdit(u"Edit2"_s, u"30"_s, bands);
    Edit3 = numberEdit(u"Edit3"_s, u"10"_s, bands);
    bandForm->addRow(u"上限分数："_s, Edit1);
    bandForm->addRow(u"下限分数："_s, Edit2);
    bandForm->addRow(u"分数段距："_s, Edit3);
    grid->addWidget(bands, 0, 1);

    // Each entry carries the address of the member to fill, so one loop builds all three boxes;
    // names must keep the same order.
    const std::tuple<QString, QString, QComboBox **> lists[] = {
        {u" 年级选择 "_s, u"选择您要统计的年级："_s, &ComboBoxnj},
        {u" 科目选择 "_s, u"选择您要统计的科目："_s, &ComboBoxkm},
        {u" 班级选择 "_s, u"选择您要统计的班级："_s, &ComboBoxbj}};
    const QString names[] = {u"ComboBoxnj"_s, u"ComboBoxkm"_s, u"ComboBoxbj"_s};
    int i = 0;
    for (const auto &[title, label, box] : lists) {
        auto *group = new QGroupBox(title, page);
        auto *form = new QFormLayout(group);
        *box = combo(names[i], group);
        form->addRow(label, *box);
        // Places the boxes at (1,0), (1,1) and (2,0); cell (2,1) is left for the exam number
        // pattern below.
        grid->addWidget(group, 1 + i / 2, i % 2);
        ++i;
    }
    // Statistics by grade are the starting choice, and a class counts only for statistics by
    // class, so the list stays off until unitChanged turns it on.
    setUsable(ComboBoxbj, false);

    auto *pattern = new QGroupBox(u" 统计考号 "_s, page);
    auto *patternForm = new QFormLayout(pattern);
    EDkhbf = new QLineEdit(pattern);
    EDkhbf->setObjectName(u"EDkhbf"_s);
    EDkhbf->setToolTip(u"考号位数应与实际考号一致"_s);
    EDkhbf->setValidator(input::matching(u"[0-9*]*"_s, EDkhbf));
    patternForm->addRow(u"用*号代替部分考号："_s, EDkhbf);
    setUsable(EDkhbf, false);
    grid->addWidget(pattern, 2, 1);

    // Esc closes the window from the grids and lists, not from a text box.
    windowparts::enterMovesFocus(this, {{Edit1, Edit2}, {Edit2, Edit3}, {Edit3, nullptr}, {EDkhbf, nullptr}});
    // activated is emitted for the user's own choice, so code can set an index to -1 without
    // starting these handlers.
    connect(ComboBoxnj, &QComboBox::activated, this, guarded([this] { ComboBoxnjChange(); }));
    connect(ComboBoxkm, &QComboBox::activated, this, guarded([this] { ComboBoxkmChange(); }));
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{RadioNJ, RadioBJ})
        connect(b, &QAbstractButton::clicked, this, guarded([this] { unitChanged(); }));
    // Clearing on both turns keeps an old pattern from coming back when the box is ticked again.
    connect(CBkhbf, &QCheckBox::clicked, this, guarded([this] {
                EDkhbf->clear();
                setUsable(EDkhbf, CBkhbf->isChecked());
                if (CBkhbf->isChecked())
                    EDkhbf->setFocus();
            }));
    return page;
}

QWidget *TFormKSJGFX::buildBandPage() {
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    DBGridEh1 = grid(u"DBGridEh1"_s, page);
    DBGridEh1->setToolTip(u"您可以随意调整列宽，得到您所需的报表样式！"_s);
    m_bandModel = new DatasetModel(Tdm::instance().FSDTJ, this);
    DBGridEh1->setModel(m_bandModel);
    layout->addWidget(DBGridEh1, 1);
    auto *buttons = new QHBoxLayout;
    auto *BitBtn3 = button(u"BitBtn3"_s, u"打印报表(&P)"_s, page);
    auto *BitBtn2 = button(u"BitBtn2"_s, u"导出(&O).."_s, page);
    buttons->addStretch();
    buttons->addWidget(BitBtn3);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);
    connect(BitBtn3, &QPushButton::clicked, this, guarded([this] { BitBtn3Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this,
            guarded([this] { exportGrid(DBGridEh1, bandExportName(names())); }));
    return page;
}

QWidget *TFormKSJGFX::buildRatePage() {
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    DBGridEh2 = grid(u"DBGridEh2"_s, page);
    m_rateModel = new DatasetModel(Tdm::instance().ZDL, this);
    // Each pair is a dataset field and its heading. The heading of the rate has a % that its field
    // lacks, so comparisons go by the field name from rateField.
    QList<DatasetModel::Column> columns{
        {u"题号"_s, u"题号"_s}, {u"答案"_s, u"答案"_s}, {u"正答率"_s, u"正答率%"_s}};
    for (const ChoiceColumn &c : choiceColumns())
        columns.append({c.field, c.field});
    m_rateModel->setColumns(columns);
    m_rateModel->setTitleHint(2, u"单击标题正答率可排序"_s);
    DBGridEh2->setModel(m_rateModel);
    DBGridEh2->horizontalHeader()->setSectionsClickable(true);
    for (int c = 0; c < 7; ++c)
        DBGridEh2->setColumnWidth(c, c < 2 ? 50 : 70);
    layout->addWidget(DBGridEh2, 1);
    auto *buttons = new QHBoxLayout;
    auto *BitBtn4 = button(u"BitBtn4"_s, u"打印报表(&P)"_s, page);
    auto *BitBtn5 = button(u"BitBtn5"_s, u"导出(&O).."_s, page);
    auto *BitBtn6 = button(u"BitBtn6"_s, u"难度系数(&H)"_s, page);
    BitBtn7 = button(u"BitBtn7"_s, u"正答(&R)"_s, page);
    BitBtn8 = button(u"BitBtn8"_s, u"错答(&W)"_s, page);
    // Both buttons need a question recorded by DBGridEh2CellClick, so they stay off until a
    // question number is clicked.
    BitBtn7->setEnabled(false);
    BitBtn8->setEnabled(false);
    buttons->addStretch();
    for (QPushButton *b : {BitBtn4, BitBtn5, BitBtn6, BitBtn7, BitBtn8})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    connect(DBGridEh2, &QTableView::clicked, this,
            guarded([this](const QModelIndex &i) { DBGridEh2CellClick(i); }));
    connect(DBGridEh2, &QTableView::doubleClicked, this,
            guarded([this](const QModelIndex &i) { DBGridEh2DblClick(i); }));
    connect(DBGridEh2->horizontalHeader(), &QHeaderView::sectionClicked, this,
            guarded([this](int section) { DBGridEh2TitleBtnClick(section); }));
    connect(BitBtn4, &QPushButton::clicked, this, guarded([this] {
                TFormPrint dialog(this);
                dialog.exec();
            }));
    connect(BitBtn5, &QPushButton::clicked, this,
            guarded([this] { exportGrid(DBGridEh2, rateExportName(names())); }));
    connect(BitBtn6, &QPushButton::clicked, this, guarded([this] { BitBtn6Click(); }));
    connect(BitBtn7, &QPushButton::clicked, this, guarded([this] { rightWrongClick(true); }));
    connect(BitBtn8, &QPushButton::clicked, this, guarded([this] { rightWrongClick(false); }));
    return page;
}

// The texts are read live, but the combos sit on the first page and leaving it runs
// PageControl1Changing, so on a result page they agree with StatClassCode.
AnalysisNames TFormKSJGFX::names() const {
    return {GetActiveKSName(), ComboBoxnj->currentText(), ComboBoxkm->currentText(), StatClassCode};
}

void TFormKSJGFX::FormShow() {
    fillGradeNames(ComboBoxnj);
    fillSubjectNames(ComboBoxkm);
    ComboBoxkm->addItem(TotalItem);
    // The user has to choose an entry, because ScoreTableName is set by that choice and not by
    // filling the list.
    ComboBoxkm->setCurrentIndex(-1);
}

void TFormKSJGFX::ComboBoxnjChange() {
    if (ComboBoxnj->currentText().isEmpty())
        return;
    if (!Adoinit(ComboBoxnj))
        return;
    // ScoreTableName and the class list were read for the earlier grade. With no subject chosen,
    // PageControl1Changing refuses to go on until ComboBoxkmChange has run again.
    ComboBoxkm->setCurrentIndex(-1);
}

void TFormKSJGFX::ComboBoxkmChange() {
    if (ComboBoxnj->currentText().isEmpty()) {
        ComboBoxkm->setCurrentIndex(-1);
        Prompt::instance().information(u"请选择要统计的年级！"_s);
        ComboBoxnj->setFocus();
        return;
    }
    const QString subject = ComboBoxkm->currentText();
    const QSqlDatabase db = Tdm::instance().gradedb();
    QString table;
    if (subject == TotalItem) {
        table = tables::Total;
    } else {
        // The score table is found by the subject's code, which is kept in m_kmid because
        // createZDL needs it as well.
        if (const std::optional<SubjectRef> s = findSubject(Tdm::instance().sysdb(), subject))
            m_kmid = s->code;
        table = tables::score(m_kmid);
    }
    // When the table is missing the subject is cleared before returning, so a page change cannot
    // go on with the ScoreTableName of an earlier subject.
    if (!TableExists(table)) {
        ComboBoxkm->setCurrentIndex(-1);
        Prompt::instance().information(subject == TotalItem ? u"无该年级的总成绩数据！"_s
                                                            : u"无该科目成绩数据！"_s);
        return;
    }
    ScoreTableName = table;
    // The classes of the table are listed even when the unit is the grade, because enterBandPage
    // then takes its classes from this list.
    ComboBoxbj->clear();
    ComboBoxbj->addItems(classCodes(db, table));
    // Adding to an empty combo selects its first item, so that choice is taken back; otherwise
    // statistics by class could start on a class nobody picked.
    ComboBoxbj->setCurrentIndex(-1);
}

void TFormKSJGFX::unitChanged() {
    setUsable(ComboBoxbj, RadioBJ->isChecked());
}

// Returns whether the move may go on and, on the way, sets the filter that both result pages use.
// It runs for a move back to the first page too.
bool TFormKSJGFX::PageControl1Changing() {
    Prompt &prompt = Prompt::instance();
    // Empty stands for no single class. It is cleared before the branch below may fill it, as a
    // class from an earlier run would otherwise narrow the figures of the whole grade.
    StatClassCode.clear();
    if (ComboBoxnj->currentText().isEmpty() || ComboBoxkm->currentText().isEmpty()) {
        prompt.information(u"请完整的选择要统计的年级与科目！"_s);
        return false;
    }
    if (RadioBJ->isChecked()) {
        if (ComboBoxbj->currentText().isEmpty()) {
            prompt.information(u"请选择班级！"_s);
            return false;
        }
        StatClassCode = ComboBoxbj->currentText();
    }
    KhLikePattern.clear();
    if (CBkhbf->isChecked()) {
        if (EDkhbf->text().trimmed().isEmpty()) {
            prompt.information(u"请输入要统计的部分考号，并确保考号与实际考号一致！"_s);
            return false;
        }
        KhLikePattern = EDkhbf->text().trimmed();
    }
    if (const auto refusal = bandSettingsRefusal(Edit1->text(), Edit2->text(), Edit3->text())) {
        prompt.error(*refusal);
        return false;
    }
    return true;
}

// The signal arrives after the tab has switched, so m_page still holds the page to return to when
// the move is refused.
void TFormKSJGFX::PageControl1Change(int page) {
    if (page == m_page)
        return;
    // Starts as false so that a check that throws counts as a refusal.
    bool allowed = false;
    runGuarded([&] { allowed = PageControl1Changing(); });
    if (!allowed) {
        const QSignalBlocker block(PageControl1);
        PageControl1->setCurrentIndex(m_page);
        return;
    }
    m_page = page;
    if (page == 1)
        enterBandPage();
    else if (page == 2)
        enterRatePage();
}

void TFormKSJGFX::enterBandPage() {
    const BusyView busy(DBGridEh1);
    const BandLimits limits = parseBandLimits(Edit1->text(), Edit2->text(), Edit3->text());
    QStringList classes;
    if (!StatClassCode.isEmpty()) {
        classes << StatClassCode;
    } else {
        for (int i = 0; i < ComboBoxbj->count(); ++i)
            classes << ComboBoxbj->itemText(i);
    }
    Dataset &fsd = *Tdm::instance().FSDTJ;
    // Closed while insertFSD works and reopened afterwards, so the grid reads the new figures and
    // not the old result set.
    fsd.close();
    insertFSD(Tdm::instance().gradedb(), ScoreTableName, limits, classes, KhLikePattern);
    fsd.setSql(u"select * from fsd"_s);
    fsd.open();
}

void TFormKSJGFX::enterRatePage() {
    if (ComboBoxkm->currentText() == TotalItem) {
        {
            // m_page is still 2 here, so an unblocked switch to tab 0 would run PageControl1Change
            // and its checks again; m_page is then set by hand.
            const QSignalBlocker block(PageControl1);
            PageControl1->setCurrentIndex(0);
        }
        m_page = 0;
        Prompt::instance().error(u"总成绩不能统计正答率！"_s);
        return;
    }
    const BusyView busy(DBGridEh2);
    Dataset &zdl = *Tdm::instance().ZDL;
    zdl.close();
    const ZdlResult result = createZDL(Tdm::instance().gradedb(), m_kmid, ScoreTableName, filter());
    // Back to ID order, so the next click on the rate heading sorts ascending.
    m_rateSort = 0;
    zdl.setSql(u"select * from ZDL order by ID"_s);
    zdl.open();
    for (const QString &message : result.messages)
        Prompt::instance().information(message);
}

// Gives the dataset field behind a grid column, or an empty string when there is none, which then
// matches no field name in the callers.
QString TFormKSJGFX::rateField(int column) const {
    const int c = m_rateModel->datasetColumn(column);
    return c >= 0 ? Tdm::instance().ZDL->fieldNames().value(c) : QString();
}

void TFormKSJGFX::DBGridEh2CellClick(const QModelIndex &index) {
    const QString th = m_rateModel->data(m_rateModel->index(index.row(), 0)).toString().trimmed();
    const bool onNumber = index.column() == 0 && !th.isEmpty();
    BitBtn7->setEnabled(onNumber);
    BitBtn8->setEnabled(onNumber);
    if (!onNumber)
        return;
    // The first character is the paper and the rest the number: "A12" gives A and 12.
    CurPaperLetter = th.at(0);
    CurQuestionNo = th.mid(1).toInt();
    // The key is stored with the question, since rightWrongClick has no grid row to read it from.
    CurStdAnswer = m_rateModel->data(m_rateModel->index(index.row(), 1)).toString().trimmed();
}

void TFormKSJGFX::DBGridEh2DblClick(const QModelIndex &index) {
    const QString th = m_rateModel->data(m_rateModel->index(index.row(), 0)).toString().trimmed();
    // An empty result ends the handler, so a list opens only from a column for which choiceLetters
    // returns letters.
    const QString letters = choiceLetters(rateField(index.column()));
    if (th.isEmpty() || letters.isEmpty())
        return;
    const QChar paper = th.at(0);
    const int q = th.mid(1).toInt();
    const QVector<ListedExaminee> rows = choiceList(Tdm::instance().gradedb(), ScoreTableName, paper, q,
                                                    LettersToCode(letters).at(0), filter());
    if (rows.isEmpty())
        return;
    showReport(choiceListReport(choiceListTitle(names(), paper, q, letters), rows, QDate::currentDate()));
}

void TFormKSJGFX::DBGridEh2TitleBtnClick(int section) {
    const QString field = rateField(section);
    QString order;
    if (field == u"题号"_s) {
        m_rateSort = 0;
        DBGridEh2->horizontalHeader()->setSortIndicatorShown(false);
        order = u"ID"_s;
    } else if (field == u"正答率"_s) {
        // From 0 the first click gives 1, the next -1, then 1 again; ID order returns through the
        // question number heading or a new visit to the page.
        m_rateSort = m_rateSort == 1 ? -1 : 1;
        DBGridEh2->horizontalHeader()->setSortIndicatorShown(true);
        DBGridEh2->horizontalHeader()->setSortIndicator(section, m_rateSort == 1 ? Qt::AscendingOrder
                                                                                 : Qt::DescendingOrder);
        // ID comes second so that questions with equal rates keep a fixed order.
        order = m_rateSort == 1 ? u"\"正答率\" ASC, ID"_s : u"\"正答率\" DESC, ID"_s;
    } else {
        return;
    }
    Dataset &zdl = *Tdm::instance().ZDL;
    zdl.setSql(u"select * from ZDL order by "_s + order);
    try {
        zdl.open();
    } catch (const AppError &) {
        // A table that cannot be sorted stays empty until its page is entered again.
    }
}

void TFormKSJGFX::BitBtn3Click() {
    report::GridPrintOptions options;
    options.pageTitle = GetActiveKSName() + u"分数段统计成绩数据"_s;
    // The class is put in with its space only when one is set, which leaves no extra gap in the
    // title for a whole grade.
    options.title = ComboBoxnj->currentText() + u"  "_s + ComboBoxkm->currentText() + u"  "_s +
                    (StatClassCode.isEmpty() ? QString() : StatClassCode + u' ') +
                    report::dateText(QDate::currentDate());
    showReport(report::gridPrint(*m_bandModel, report::visibleColumns(*DBGridEh1), options));
}

void TFormKSJGFX::exportGrid(QTableView *view, const QString &proposed) {
    outfile(*view, proposed);
}

void TFormKSJGFX::BitBtn6Click() {
    Dataset &zdl = *Tdm::instance().ZDL;
    QVector<RateRow> rows;
    // With a closed dataset the list stays empty and the report is still shown. Rows are taken in
    // dataset order, so the report follows the sort chosen in the grid.
    if (zdl.isOpen()) {
        const int th = zdl.fieldIndex(u"题号"_s);
        const int rate = zdl.fieldIndex(u"正答率"_s);
        for (int r = 0; r < zdl.rowCount(); ++r)
            rows.append({zdl.cell(r, th).toString(), zdl.cell(r, rate).toDouble()});
    }
    showReport(
        difficultyReport(difficultyTitle(names()), difficultySubtitle(names()), rows, QDate::currentDate()));
}

// Works from the question that the last click on a question number stored; the filter is the one
// set on the page change.
void TFormKSJGFX::rightWrongClick(bool right) {
    // For a question without key "正答" lists nobody, as the table counts nobody right.
    const QVector<ListedExaminee> rows =
        rightWrongList(Tdm::instance().gradedb(), ScoreTableName, CurPaperLetter, CurQuestionNo, CurStdAnswer,
                       filter(), right);
    if (rows.isEmpty())
        return;
    showReport(rightWrongReport(rightWrongTitle(names(), CurQuestionNo, right), rows, CurQuestionNo,
                                QDate::currentDate()));
}

// The datasets are shared through Tdm and not owned by the window, so they are closed here; the
// exists check covers an exit in which Tdm is already gone.
void TFormKSJGFX::done(int result) {
    if (Tdm::exists()) {
        for (Dataset *d : {Tdm::instance().ZDL, Tdm::instance().FSDTJ})
            d->close();
    }
    QDialog::done(result);
}
