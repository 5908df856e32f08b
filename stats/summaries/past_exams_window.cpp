/*
 * Runs the dialog that compares one grade across its merged exams, as a chart or as a report grid.
 * Choosing a grade loads its exams; choosing a subject then runs a ChartRequest through
 * chartPoints and appends the values to the bar series and to the line series. The report path
 * instead turns the ticked exams and subjects into m_exams and m_reportSubjects, fills LCzcj from
 * them and opens it in a paged model. Those two lists must keep matching the table, because
 * sorting and column display rebuild the column list from them. The radio buttons hold the scope
 * and the mode, and the handlers read them anew at each action.
 */
#include "stats/summaries/past_exams_window.h"

#include "data/data_ui.h"
#include "data/dataset.h"
#include "data/paged_rows_model.h"
#include "data/sql.h"
#include "data/tables.h"
#include "data/tdm.h"
#include "platform/app_error.h"
#include "platform/prompt.h"
#include "platform/report/bar_chart.h"
#include "platform/report/grid_print.h"
#include "platform/report/report_preview.h"
#include "platform/ui/outfile.h"
#include "platform/ui/save_dialog.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_fit.h"
#include "platform/ui/window_parts.h"
#include "platform/ui/window_run.h"

#include <QBarCategoryAxis>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedBarSeries>
#include <QStackedLayout>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// The title of a chart with no points yet; chartTitle replaces it once a value is drawn. The outer
// spaces are trimmed when the title is passed on for printing.
const QString ChartTitle = u" 历次统计数据显示  "_s;
const savedialog::Kind ChartFiles{u"chart"_s, u"位图文件(*.bmp);;所有文件(*.*)"_s, {u"bmp"_s, QString()}};

using widgets::button;

QCheckBox *check(QAnyStringView name, const QString &caption, bool on, QWidget *parent) {
    QCheckBox *c = widgets::checkBox(name, caption, parent);
    c->setChecked(on);
    return c;
}

// The validator accepts digits only but also an empty text, which is why scopeChecked has to test
// for emptiness. The field starts disabled and setScope enables it for the scope it belongs to.
QLineEdit *digitsEdit(QAnyStringView name, int maxLength, QWidget *parent) {
    QLineEdit *e = widgets::edit(name, parent);
    e->setMaxLength(maxLength);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), e));
    e->setEnabled(false);
    return e;
}

// Texts come back in list order, not in the order they were ticked, and that order becomes the
// order of the chart's points and of the report's columns.
QStringList checkedTexts(const QListWidget *list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() == Qt::Checked)
            texts << list->item(i)->text();
    }
    return texts;
}

void addCheckable(QListWidget *list, const QString &text) {
    // Passing the list to the constructor appends the item and gives the list ownership of it, so
    // nothing here deletes it.
    auto *item = new QListWidgetItem(text, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Setting a state, even the unchecked one, is what makes the view draw a check box; the flag
    // alone only lets the user change it.
    item->setCheckState(Qt::Unchecked);
}
} // namespace

// Builds the widgets first, then connects them, then sets the starting state. Initial values set
// while building therefore run no handler, and setReportMode and setScope find every widget they
// touch already created.
TFormLCCJBJ::TFormLCCJBJ(QWidget *parent) : QDialog(parent) {
    setObjectName(u"FormLCCJBJ"_s);
    setWindowTitle(u"历次成绩数据比较"_s);
    // The dialog deletes itself when closed, also through reject, so it must be created with new
    // and not used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    QWidget *left = buildLeftPanel();
    left->setFixedWidth(220);
    // The choices of grade, exams and scope scroll where the screen is lower than they are tall;
    // what is compared, with the button that starts the comparison, stays in sight below them.
    QScrollArea *leftArea = scrollable(left);
    // Leaves room for the vertical scroll bar beside the 220 pixel panel. With a bar of 17 pixels
    // the area is 237 wide, so the bar never covers the panel and no horizontal bar is needed.
    const int leftWidth = 220 + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    leftArea->setFixedWidth(leftWidth);
    leftArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QWidget *contentBox = buildContentBox();
    contentBox->setFixedWidth(leftWidth);
    auto *leftColumn = new QVBoxLayout;
    leftColumn->addWidget(leftArea, 1);
    leftColumn->addWidget(contentBox, 1);
    top->addLayout(leftColumn);
    top->addWidget(buildDisplay(), 1);
    layout->addLayout(top, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(u"图形显示："_s, this));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(u"ComboBox1"_s);
    // The order matters: ComboBox1Change takes index 0 as the bars and index 1 as the line.
    ComboBox1->addItems({u"柱形图"_s, u"曲线图"_s});
    bottom->addWidget(ComboBox1);
    // Qt Charts draws flat charts: the 3D switch and its depth are kept as settings only.
    CheckBox1 = check(u"CheckBox1"_s, u"3D"_s, true, this);
    bottom->addWidget(CheckBox1);
    ScrollBar1 = new QScrollBar(Qt::Horizontal, this);
    ScrollBar1->setObjectName(u"ScrollBar1"_s);
    ScrollBar1->setRange(1, 100);
    ScrollBar1->setValue(1);
    ScrollBar1->setFixedWidth(100);
    bottom->addWidget(ScrollBar1);
    auto *BitBtn2 = button(u"BitBtn2"_s, u"清除显示(&C)"_s, this);
    bottom->addWidget(BitBtn2);
    Panel4 = new QWidget(this);
    Panel4->setObjectName(u"Panel4"_s);
    auto *panel = new QHBoxLayout(Panel4);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(new QLabel(u"表格调整："_s, Panel4));
    CheckBox2 = check(u"CheckBox2"_s, u"自适应显示区域"_s, false, Panel4);
    JMC = check(u"JMC"_s, u"显示级名次"_s, true, Panel4);
    Bmc = check(u"Bmc"_s, u"显示班名次"_s, true, Panel4);
    panel->addWidget(CheckBox2);
    panel->addWidget(JMC);
    panel->addWidget(Bmc);
    bottom->addWidget(Panel4);
    bottom->addStretch();
    layout->addLayout(bottom);
    // The buttons on a row of their own, so the window fits a narrow screen.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtn4 = button(u"BitBtn4"_s, u"保存图表(&S)"_s, this);
    BitBtn3 = button(u"BitBtn3"_s, u"打印图表(&P)"_s, this);
    auto *BitBtn1 = button(u"BitBtn1"_s, u"关闭(&X)"_s, this);
    buttons->addWidget(BitBtn4);
    buttons->addWidget(BitBtn3);
    buttons->addWidget(BitBtn1);
    layout->addLayout(buttons);
    resizeToFit(this, QSize(900, 600));

    // The activated signal comes only from the user's choice, not from setCurrentIndex, so
    // handlers can reset a box to -1 without being called again. It also comes when the same entry
    // is chosen twice.
    connect(ComboBoxNJ, &QComboBox::activated, this, guarded([this] { ComboBoxNJChange(); }));
    connect(RadioButton1, &QRadioButton::clicked, this, [this] { setScope(ChartScope::Grade); });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] { setScope(ChartScope::Class); });
    connect(RadioButton3, &QRadioButton::clicked, this, [this] { setScope(ChartScope::ExamNumber); });
    connect(RadioButton4, &QRadioButton::clicked, this, [this] { setReportMode(false); });
    connect(RadioButton5, &QRadioButton::clicked, this, [this] { setReportMode(true); });
    connect(ComboBox2, &QComboBox::activated, this, guarded([this] { ComboBox2Change(); }));
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    // CheckBox1 starts checked and the scroll bar starts enabled, so the two agree before the
    // first toggle.
    connect(CheckBox1, &QCheckBox::toggled, ScrollBar1, &QWidget::setEnabled);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool fit) {
        // In Stretch mode the header sets the section sizes itself and ignores requested widths.
        // Going back to Interactive therefore calls dbgridXS to put the report's own widths back.
        DBGridEh1->horizontalHeader()->setSectionResizeMode(fit ? QHeaderView::Stretch
                                                                : QHeaderView::Interactive);
        if (!fit)
            dbgridXS();
    });
    connect(JMC, &QCheckBox::toggled, this, [this] { dbgridXS(); });
    connect(Bmc, &QCheckBox::toggled, this, [this] { dbgridXS(); });
    connect(DBGridEh1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { DBGridEh1TitleBtnClick(section); });
    connect(BitBtn3, &QPushButton::clicked, this, guarded([this] { BitBtn3Click(); }));
    connect(BitBtn4, &QPushButton::clicked, this, guarded([this] { BitBtn4Click(); }));
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    runGuarded([this] { comboxinit(); });
    // The clicked signal does not fire for setChecked, so the starting mode and scope are applied
    // here by hand, matching the radio buttons checked while building.
    setReportMode(false);
    setScope(ChartScope::Grade);
}

QWidget *TFormLCCJBJ::buildLeftPanel() {
    auto *left = new QWidget(this);
    auto *layout = new QVBoxLayout(left);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *gradeBox = new QGroupBox(u" 选择年级 "_s, left);
    auto *gradeLayout = new QVBoxLayout(gradeBox);
    ComboBoxNJ = new QComboBox(gradeBox);
    ComboBoxNJ->setObjectName(u"ComboBoxNJ"_s);
    gradeLayout->addWidget(ComboBoxNJ);
    layout->addWidget(gradeBox);

    auto *examBox = new QGroupBox(u" 历次考试名称"_s, left);
    auto *examLayout = new QVBoxLayout(examBox);
    CheckListBox1 = new QListWidget(examBox);
    CheckListBox1->setObjectName(u"CheckListBox1"_s);
    examLayout->addWidget(CheckListBox1);
    layout->addWidget(examBox, 1);

    auto *scopeBox = new QGroupBox(u"比较范围"_s, left);
    auto *scopeLayout = new QGridLayout(scopeBox);
    // Radio buttons exclude each other within one parent. These three share scopeBox while the two
    // mode buttons live in contentBox, so scope and mode are chosen independently.
    RadioButton1 = widgets::named<QRadioButton>(u"RadioButton1"_s, scopeBox, u"年级"_s);
    RadioButton2 = widgets::named<QRadioButton>(u"RadioButton2"_s, scopeBox, u"班级"_s);
    RadioButton3 = widgets::named<QRadioButton>(u"RadioButton3"_s, scopeBox, u"考号"_s);
    RadioButton1->setChecked(true);
    Edit1 = digitsEdit(u"Edit1"_s, 10, scopeBox);
    Edit2 = digitsEdit(u"Edit2"_s, 18, scopeBox);
    scopeLayout->addWidget(RadioButton1, 0, 0);
    scopeLayout->addWidget(RadioButton2, 1, 0);
    scopeLayout->addWidget(Edit1, 1, 1);
    scopeLayout->addWidget(RadioButton3, 2, 0);
    scopeLayout->addWidget(Edit2, 2, 1);
    layout->addWidget(scopeBox);
    return left;
}

QWidget *TFormLCCJBJ::buildContentBox() {
    auto *contentBox = new QGroupBox(u"比较内容"_s, this);
    auto *contentLayout = new QVBoxLayout(contentBox);
    RadioButton4 = widgets::named<QRadioButton>(u"RadioButton4"_s, contentBox, u"图形比较科目"_s);
    RadioButton4->setChecked(true);
    ComboBox2 = new QComboBox(contentBox);
    ComboBox2->setObjectName(u"ComboBox2"_s);
    RadioButton5 = widgets::named<QRadioButton>(u"RadioButton5"_s, contentBox, u"报表统计科目"_s);
    CHListKM = new QListWidget(contentBox);
    CHListKM->setObjectName(u"CHListKM"_s);
    auto *BitBtn5 = button(u"BitBtn5"_s, u"开始统计(&S)"_s, contentBox);
    contentLayout->addWidget(RadioButton4);
    contentLayout->addWidget(ComboBox2);
    contentLayout->addWidget(RadioButton5);
    contentLayout->addWidget(CHListKM, 1);
    contentLayout->addWidget(BitBtn5);
    connect(BitBtn5, &QPushButton::clicked, this, guarded([this] { BitBtn5Click(); }));
    return contentBox;
}

QWidget *TFormLCCJBJ::buildDisplay() {
    auto *area = new QWidget(this);
    auto *stack = new QStackedLayout(area);
    // StackAll lets setReportMode choose between grid and chart with setVisible alone; the
    // layout's current index plays no part.
    stack->setStackingMode(QStackedLayout::StackAll);

    DBChart1 = new BarChartView(u"DBChart1"_s, u"Series1"_s, area);
    QChart *chart = DBChart1->chart();
    // The line chart runs over the bars' places and the same value axis.
    Series2 = new QLineSeries(chart);
    Series2->setObjectName(u"Series2"_s);
    Series2->setColor(Qt::darkGreen);
    Series2->setPointsVisible(true);
    Series2->setPointLabelsVisible(true);
    // The value alone: the series' own format writes the point's place on the axis before it.
    Series2->setPointLabelsFormat(u"@yPoint"_s);
    Series2->setPointLabelsClipping(false);
    Series2->setPointLabelsFont(DBChart1->labelFont());
    // The series has to belong to the chart before attachAxis can work, and the chart takes
    // ownership of it here.
    chart->addSeries(Series2);
    Series2->attachAxis(DBChart1->categoryAxis());
    Series2->attachAxis(DBChart1->valueAxis());
    // Hidden because ComboBox1 starts on the bar entry.
    Series2->hide();
    DBChart1->showData({ChartTitle, {}});

    m_model = new PagedRowsModel(this);
    DBGridEh1 = windowparts::readOnlyGrid("DBGridEh1", area);
    DBGridEh1->setModel(m_model);
    DBGridEh1->setToolTip(u"可随意调整列宽，并按点击列排序！"_s);
    DBGridEh1->horizontalHeader()->setSectionsClickable(true);

    stack->addWidget(DBGridEh1);
    stack->addWidget(DBChart1);
    return area;
}

void TFormLCCJBJ::comboxinit() {
    Tdm &dm = Tdm::instance();
    fillGradeNames(ComboBoxNJ);
    ComboBox2->clear();
    ComboBox2->addItem(TotalEntry);
    CHListKM->clear();
    addCheckable(CHListKM, TotalEntry);
    // Kept as a member so that the name chosen in either list can later be turned back into its
    // subject code by findSubject.
    m_subjects = subjectList(dm.sysdb());
    for (const SubjectRef &s : std::as_const(m_subjects)) {
        ComboBox2->addItem(s.name);
        addCheckable(CHListKM, s.name);
    }
    // Leaves no subject selected, since choosing one draws at once and needs a grade first.
    ComboBox2->setCurrentIndex(-1);
}

void TFormLCCJBJ::ComboBoxNJChange() {
    const QString grade = ComboBoxNJ->currentText();
    if (grade.isEmpty())
        return;
    // Cleared before the query, so exams of the grade chosen earlier do not stay ticked under the
    // new one.
    CheckListBox1->clear();
    const QStringList exams = mergedExams(Tdm::instance().sysdb(), grade);
    if (exams.isEmpty()) {
        Prompt::instance().information(NoPastExamsMessage);
        return;
    }
    for (const QString &exam : exams)
        addCheckable(CheckListBox1, exam);
    m_gradeNumber = GetComboNJID(ComboBoxNJ);
}

// Adjusts the two code fields only; the radio buttons stay the source that scope() reads. Clearing
// the field of a scope not chosen also matters to BitBtn3Click, which puts whatever Edit1 holds
// into the print title.
void TFormLCCJBJ::setScope(ChartScope chosen) {
    if (chosen != ChartScope::Class)
        Edit1->clear();
    if (chosen != ChartScope::ExamNumber)
        Edit2->clear();
    Edit1->setEnabled(chosen == ChartScope::Class);
    Edit2->setEnabled(chosen == ChartScope::ExamNumber);
}

// Switches what is visible and enabled, and relabels the two shared buttons. Their handlers do not
// look at the labels but test RadioButton5 themselves.
void TFormLCCJBJ::setReportMode(bool report) {
    ComboBox2->setEnabled(!report);
    CHListKM->setEnabled(report);
    DBGridEh1->setVisible(report);
    DBChart1->setVisible(!report);
    Panel4->setVisible(report);
    BitBtn4->setText(report ? u"导出数据(&O)"_s : u"保存图表(&S)"_s);
    BitBtn3->setText(report ? u"打印预览(&P)"_s : u"打印图表(&P)"_s);
}

ChartScope TFormLCCJBJ::scope() const {
    if (RadioButton2->isChecked())
        return ChartScope::Class;
    if (RadioButton3->isChecked())
        return ChartScope::ExamNumber;
    return ChartScope::Grade;
}

// Empty for the whole grade, and also for a class or examinee not typed in yet; scopeChecked tells
// these cases apart.
QString TFormLCCJBJ::scopeCode() const {
    switch (scope()) {
    case ChartScope::Class:
        return Edit1->text().trimmed();
    case ChartScope::ExamNumber:
        return Edit2->text().trimmed();
    case ChartScope::Grade:
        break;
    }
    return {};
}

bool TFormLCCJBJ::scopeChecked() {
    if (scope() == ChartScope::Class && scopeCode().isEmpty()) {
        Prompt::instance().information(u"请输入班级代码!"_s);
        return false;
    }
    if (scope() == ChartScope::ExamNumber && scopeCode().isEmpty()) {
        Prompt::instance().information(u"请输入学生考号!"_s);
        return false;
    }
    return true;
}

// Adds to the chart instead of replacing it, so several subjects can stand side by side until
// BitBtn2Click clears them. Choosing the same subject again appends its points a second time.
void TFormLCCJBJ::ComboBox2Change() {
    if (ComboBoxNJ->currentText().isEmpty() || m_gradeNumber.isEmpty()) {
        // Resets the box when nothing is drawn, so it does not show a subject that is missing from
        // the chart.
        ComboBox2->setCurrentIndex(-1);
        Prompt::instance().information(u"请先选择年级！"_s);
        return;
    }
    if (!scopeChecked()) {
        ComboBox2->setCurrentIndex(-1);
        return;
    }
    ChartRequest request;
    request.gradeNumber = m_gradeNumber;
    request.exams = checkedTexts(CheckListBox1);
    request.entry = ComboBox2->currentText();
    // The total has no subject code, so kmid stays empty for it.
    request.kmid = request.entry == TotalEntry
                       ? QString()
                       : findSubject(m_subjects, request.entry).value_or(SubjectRef{}).code;
    request.scope = scope();
    request.code = scopeCode();
    // Starts from the data already shown, which keeps the earlier bars.
    report::ChartData shown = DBChart1->data();
    shown.title = ChartTitle;
    for (const ChartPoint &point : chartPoints(request)) {
        // An outcome without a value is reported and skipped. The loop need not tell a missing
        // subject from an outcome that ends the comparison, because chartPoints already ends its
        // list at the latter.
        if (point.status != ChartPoint::Status::Value) {
            Prompt::instance().information(chartMessage(point));
            continue;
        }
        shown.title = chartTitle(request.scope, ComboBoxNJ->currentText(), request.code, point.name);
        shown.bars.append({point.label, point.value});
        // The count before appending is the index of the bar just added, so line point and bar
        // share a category. With two bars present, three new points get x = 2, 3 and 4. This holds
        // only while both series grow and are cleared together.
        Series2->append(double(Series2->count()), point.value);
    }
    DBChart1->showData(shown);
    ComboBox1Change();
}

// Both series carry the same values, so changing the chart kind only switches visibility and reads
// nothing again.
void TFormLCCJBJ::ComboBox1Change() {
    DBChart1->series()->setVisible(ComboBox1->currentIndex() == 0);
    Series2->setVisible(ComboBox1->currentIndex() == 1);
}

void TFormLCCJBJ::BitBtn2Click() {
    DBChart1->showData({DBChart1->data().title, {}});
    // Has to go together with the bars: points left here would make the next x values start beyond
    // the first bar.
    Series2->clear();
    ComboBox2->setCurrentIndex(-1);
}

void TFormLCCJBJ::BitBtn5Click() {
    Prompt &prompt = Prompt::instance();
    if (!RadioButton5->isChecked()) {
        prompt.information(u"请选中报表统计科目，并选择要统计的科目再进行统计！"_s);
        return;
    }
    if (!scopeChecked())
        return;
    // Rebuilt from the ticks at every run and kept as members, because openReport and dbgridXS
    // derive the columns from them long after this handler has returned.
    m_exams.clear();
    for (const QString &exam : checkedTexts(CheckListBox1))
        m_exams.append({exam, pastExamDatabase(exam, m_gradeNumber)});
    if (m_exams.isEmpty()) {
        prompt.information(u"不能装载历次考试名称，请检查是否选择了考试名称!"_s);
        return;
    }
    m_reportSubjects.clear();
    for (const QString &name : checkedTexts(CHListKM)) {
        if (name == TotalEntry) {
            m_reportSubjects.append({tables::Total, TotalEntry});
        } else {
            const QString code = findSubject(m_subjects, name).value_or(SubjectRef{}).code;
            // The code becomes part of a table name, so a subject that is not found, or whose code
            // sql::isCode refuses, is left out of the report.
            if (sql::isCode(code))
                m_reportSubjects.append({tables::score(code), name});
        }
    }
    if (m_reportSubjects.isEmpty()) {
        prompt.information(u"不能装载统计科目数组,请检查是否选择了科目!"_s);
        return;
    }
    const QSqlDatabase sys = Tdm::instance().sysdb();
    // The model reads its pages from LCzcj, so it is emptied before createReportTable drops that
    // table.
    m_model->clear();
    createReportTable(sys, m_exams, m_reportSubjects);
    // Both fields left empty means the whole grade; at most one of them is filled.
    ReportScope reportScope;
    if (scope() == ChartScope::Class)
        reportScope.classCode = scopeCode();
    else if (scope() == ChartScope::ExamNumber)
        reportScope.examNumber = scopeCode();
    // The result of fillReportTable is not used, as the report opens either way. After a refused
    // question it shows the pairs written before the failure, and after a stopped run it is empty.
    runGuarded([&] {
        ProgressDialogRun progress(this, u"历次成绩数据比较"_s, u"正在统计历次成绩，请稍候..."_s);
        fillReportTable(
            sys, m_exams, m_reportSubjects, reportScope, ComboBoxNJ->currentText(),
            [&prompt, &progress](const QString &message) {
                // Asked with the progress dialog closed, so the question never opens over it.
                return progress.askClosed([&] { return prompt.question(message) == Prompt::Ok; });
            },
            progress);
    });
    // A new report may have other columns, so an old section number could point to a different
    // field. With -1 the first click on a title also sorts ascending.
    m_sortSection = -1;
    openReport();
}

void TFormLCCJBJ::openReport() {
    // Queries every column, ranks included, so model column c is all[c]. Showing or hiding ranks
    // then needs no new query.
    const QVector<ReportColumn> all = reportColumns(m_exams, m_reportSubjects, true, true);
    PagedQuery query{u"LCzcj"_s, {}, {}, {}, u"考号"_s};
    QStringList titles;
    for (const ReportColumn &c : all) {
        // Field names are built from exam and subject names, so they are quoted before they enter
        // the SQL.
        query.columns << sql::quoteIdent(c.field);
        titles << c.field;
    }
    // A title's order, ties in exam-number order.
    if (m_sortSection >= 0 && m_sortSection < all.size())
        query.order = sql::quoteIdent(all[m_sortSection].field) +
                      (m_sortOrder == Qt::DescendingOrder ? u" desc"_s : QString()) + u", 考号"_s;
    runGuarded([&] { m_model->open(Tdm::instance().sysdb(), query, titles); });
    dbgridXS();
}

// Applies the headings, visibility and widths to the open model. It runs after each opening and
// whenever a rank box changes, and does nothing while no report is open.
void TFormLCCJBJ::dbgridXS() {
    if (m_model->columnCount() == 0)
        return;
    const QVector<ReportColumn> all = reportColumns(m_exams, m_reportSubjects, true, true);
    const QVector<ReportColumn> shown =
        reportColumns(m_exams, m_reportSubjects, JMC->isChecked(), Bmc->isChecked());
    for (int c = 0; c < m_model->columnCount(); ++c)
        DBGridEh1->setColumnHidden(c, true);
    for (const ReportColumn &column : shown) {
        // Positions in the two lists differ once ranks are hidden, so the field name links them.
        // With one exam, one subject and grade ranks off, the class rank is entry 4 of shown but
        // model column 5.
        const auto at = std::find_if(all.begin(), all.end(),
                                     [&](const ReportColumn &c) { return c.field == column.field; });
        const int c = int(at - all.begin());
        // A field that is not found yields all.size(), which this test also skips when the model
        // holds all the columns.
        if (c >= m_model->columnCount())
            continue;
        // The exam's name is the upper line shared by its columns, the subject the lower one.
        m_model->setHeaderData(c, Qt::Horizontal,
                               column.upper.isEmpty() ? column.lower : column.upper + u'\n' + column.lower);
        DBGridEh1->setColumnHidden(c, false);
        // Widths are doubled for the grid, so the default of 40 becomes 80 pixels; in Stretch mode
        // the header decides instead.
        if (!CheckBox2->isChecked())
            DBGridEh1->setColumnWidth(c, column.width * 2);
    }
}

// The first click on a title sorts ascending and each further click on the same one reverses it;
// another title starts ascending again. The report is reopened because the sorting is done by the
// query, not on the rows already loaded.
void TFormLCCJBJ::DBGridEh1TitleBtnClick(int section) {
    if (section < 0)
        return;
    if (section == m_sortSection)
        m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    else
        m_sortOrder = Qt::AscendingOrder;
    m_sortSection = section;
    openReport();
}

void TFormLCCJBJ::BitBtn3Click() {
    if (!RadioButton5->isChecked()) {
        charts::printChart(*DBChart1, DBChart1->data().title.trimmed(), this);
        return;
    }
    report::GridPrintOptions options;
    const QString date = report::dateText(QDate::currentDate());
    // Only filled in class scope, since setScope clears Edit1 for the others; class 3 gives
    // "班级:3", three spaces and the date, otherwise the date stands alone.
    const QString classCode = Edit1->text().trimmed();
    options.title = classCode.isEmpty() ? date : u"班级:"_s + classCode + u"   "_s + date;
    options.pageTitle = u"历次成绩数据"_s;
    options.landscape = true;
    options.pageTitleStyle = {u"华文中宋"_s, 14, true};
    windowparts::previewGrid(*DBGridEh1, options, this);
}

// Exports the grid in report mode and saves the chart as a picture otherwise.
void TFormLCCJBJ::BitBtn4Click() {
    if (RadioButton5->isChecked()) {
        outfile(*DBGridEh1, u"历次成绩比较"_s);
        return;
    }
    charts::saveChart(*DBChart1, u"保存图表"_s, QString(), ChartFiles);
}
