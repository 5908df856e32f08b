/*
 * Builds the dialog behind the statistics windows: a tab control over one bar of save, print and
 * close buttons. The constructor makes both; a derived window then calls buildReportAndChart
 * before adding other tabs, because the save and print buttons pick list or chart by tab index.
 * The start buttons call the derived window's runReport and runStandardScores, which can show
 * their results through showLines, showChart and showStandardRows. Saving and printing stay off
 * until enableOutput is called.
 */
#include "stats/scores/statistics_window.h"

#include "data/sql.h"
#include "platform/app_error.h"
#include "platform/files/grid_export.h"
#include "platform/files/save_file.h"
#include "platform/prompt.h"
#include "platform/report/bar_chart.h"
#include "platform/report/grid_print.h"
#include "platform/report/group_header_view.h"
#include "platform/report/report_layout.h"
#include "platform/report/report_preview.h"
#include "platform/ui/fixed_decimals_model.h"
#include "platform/ui/outfile.h"
#include "platform/ui/save_dialog.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_fit.h"
#include "platform/ui/window_parts.h"
#include "platform/ui/window_run.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace widgets;
using namespace Qt::StringLiterals;

namespace {

const savedialog::Kind ListFiles{
    u"statisticsList"_s, u"文本文件(*.TXT);;所有文件(*.*)"_s, {u"txt"_s, QString()}};
const savedialog::Kind ChartFiles{u"chart"_s, u"位图(*.BMP);;所有文件(*.*)"_s, {u"bmp"_s, QString()}};

// These follow the order of the addTab calls in buildReportAndChart and must change with it.
constexpr int ReportPage = 0;
constexpr int ChartPage = 1;

} // namespace

StatisticsWindow::StatisticsWindow(QString exam, QString classLabel, QWidget *parent)
    : QDialog(parent), m_exam(std::move(exam)), m_classLabel(std::move(classLabel)) {
    setWindowTitle(u"数据统计"_s);
    // The window deletes itself when closed, by BitBtn4 as well, since reject() honours this
    // attribute; so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    PageControl1 = named<QTabWidget>(u"PageControl1"_s, this);
    layout->addWidget(PageControl1);
    layout->addWidget(buildButtons());
    // Connected after buildButtons because captionsFor uses BitBtn2 and BitBtn3, and adding the
    // first tab already emits currentChanged.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int page) { captionsFor(page); });
}

StatisticsWindow::~StatisticsWindow() = default;

void StatisticsWindow::buildReportAndChart(const QStringList &items, const QString &groupTitle) {
    auto *page = named<QWidget>(u"TabSheet1"_s, this);
    auto *layout = new QVBoxLayout(page);
    auto *row = new QHBoxLayout;
    if (groupTitle.isEmpty()) {
        layout->addLayout(row);
    } else {
        auto *group = new QGroupBox(groupTitle, page);
        group->setLayout(row);
        layout->addWidget(group);
    }
    ComboBox1 = combo("ComboBox1", page);
    ComboBox1->addItems(items);
    RadioButton1 = named<QRadioButton>(u"RadioButton1"_s, page, u"人数"_s);
    RadioButton1->setChecked(true);
    // Its sibling "百分比" is never shown.
    RadioButton2 = named<QRadioButton>(u"RadioButton2"_s, page, u"百分比"_s);
    RadioButton2->hide();
    BitBtn1 = button("BitBtn1", u"开始统计(&S)"_s, page);
    row->addWidget(new QLabel(u"统计项目："_s, page));
    for (QWidget *w : std::initializer_list<QWidget *>{ComboBox1, RadioButton1, RadioButton2, BitBtn1})
        row->addWidget(w);
    Memo1 = named<QPlainTextEdit>(u"Memo1"_s, page);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The list lines its columns up with blanks: a fixed-width face, as in its printout.
    QFont font = report::fontFor({report::FixedPitchFamily, report::pixelsToPoints(14), false});
    // Setting the pixel size replaces the point size from fontFor, so the font is 14 pixels on
    // screen whatever the resolution.
    font.setPixelSize(14);
    Memo1->setFont(font);
    // The help text stays until the first showLines, which replaces the whole content.
    Memo1->setPlainText(scorestats::helpLines().join(u'\n'));
    layout->addWidget(Memo1);
    // runReport is virtual and called only on a click, so this page can be built from a derived
    // constructor.
    connect(BitBtn1, &QPushButton::clicked, this, guarded([this] { runReport(); }));
    PageControl1->addTab(page, u" 统计信息 "_s);

    DBChart1 = new BarChartView(u"DBChart1"_s, u"Series1"_s, this);
    // Small enough that the window, its tabs and buttons fit a small laptop screen.
    DBChart1->setMinimumSize(560, 300);
    PageControl1->addTab(DBChart1, u" 统计图表显示 "_s);
}

QWidget *StatisticsWindow::buildButtons() {
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    BitBtn2 = button("BitBtn2", u"保存统计列表"_s, bar);
    BitBtn3 = button("BitBtn3", u"打印列表"_s, bar);
    BitBtn4 = button("BitBtn4", u"关闭(&X)"_s, bar);
    // No report exists yet, so there is nothing to save or print; enableOutput turns both on, for
    // list and chart alike.
    BitBtn2->setEnabled(false);
    BitBtn3->setEnabled(false);
    row->addStretch();
    for (QPushButton *b : {BitBtn2, BitBtn3, BitBtn4})
        row->addWidget(b);
    connect(BitBtn2, &QPushButton::clicked, this, guarded([this] { BitBtn2Click(); }));
    connect(BitBtn3, &QPushButton::clicked, this, guarded([this] { BitBtn3Click(); }));
    connect(BitBtn4, &QPushButton::clicked, this, &QDialog::reject);
    return bar;
}

// Only builds the page; the caller has to add the returned widget as a tab. Rows pass from
// m_standardRows through m_standardShown, which sets the decimals, to the grid.
QWidget *StatisticsWindow::buildStandardPage(const QString &exportName, const QString &printTitle,
                                             bool landscape, const QString &titleFont) {
    auto *page = named<QWidget>(u"TabSheet4"_s, this);
    auto *layout = new QVBoxLayout(page);
    m_standardRows = new PagedRowsModel(this);
    m_standardShown = new FixedDecimalsModel(this);
    m_standardShown->setSourceModel(m_standardRows);
    DBGridEh2 = named<QTableView>(u"DBGridEh2"_s, page);
    GroupHeaderView::install(DBGridEh2);
    DBGridEh2->setModel(m_standardShown);
    DBGridEh2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh2->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(DBGridEh2);
    auto *row = new QHBoxLayout;
    BitBtn8 = button("BitBtn8", u"开始统计(&S)"_s, page);
    BitBtn9 = button("BitBtn9", u"导出(&O)"_s, page);
    BitBtn10 = button("BitBtn10", u"打印报表(&P)"_s, page);
    for (QPushButton *b : {BitBtn8, BitBtn9, BitBtn10})
        row->addWidget(b);
    layout->addLayout(row);
    connect(BitBtn8, &QPushButton::clicked, this, guarded([this] { runStandardScores(); }));
    // The strings are captured by value, as the parameters they come from are gone by the time of
    // a click. The grid is looked up through this at that moment.
    connect(BitBtn9, &QPushButton::clicked, this,
            guarded([this, exportName] { exportGrid(*DBGridEh2, exportName); }));
    connect(BitBtn10, &QPushButton::clicked, this, guarded([this, printTitle, landscape, titleFont] {
                printGrid(*DBGridEh2, printTitle, landscape, titleFont);
            }));
    return page;
}

void StatisticsWindow::showLines(const QStringList &lines) {
    Memo1->setPlainText(lines.join(u'\n'));
}

QStackedBarSeries *StatisticsWindow::series() const {
    return DBChart1->series();
}

void StatisticsWindow::showChart(const scorestats::ChartData &shown) {
    DBChart1->showData(shown);
}

void StatisticsWindow::enableOutput() {
    BitBtn2->setEnabled(true);
    BitBtn3->setEnabled(true);
}

void StatisticsWindow::captionsFor(int page) {
    const bool chart = page == ChartPage;
    BitBtn2->setText(chart ? u"保存统计图表"_s : u"保存统计列表"_s);
    BitBtn3->setText(chart ? u"打印图表"_s : u"打印列表"_s);
}

// The list while the report page is shown, the chart on every other page.
void StatisticsWindow::BitBtn2Click() {
    Prompt &prompt = Prompt::instance();
    QString error;
    if (PageControl1->currentIndex() == ReportPage) {
        const auto chosen = savedialog::askSave(u"保存统计列表"_s, ListFiles, listFileName());
        if (!chosen)
            return;
        // Saves the text as Memo1 holds it, ended by a newline and marked as UTF-8 by a byte order
        // mark; a failed write is raised as AppError with the reason from error.
        if (!savefile::writeWhole(chosen->file, savefile::utf8WithBom(Memo1->toPlainText() + u'\n'), &error))
            throw AppError(error);
        prompt.information(savedialog::writtenMessage(u"统计列表已保存："_s, chosen->file));
        return;
    }
    charts::saveChart(*DBChart1, u"保存统计图表"_s, m_exam, ChartFiles);
}

// The chart's print job and proposed PDF: the exam and the title's first line.
QString StatisticsWindow::chartName() const {
    // With exam "期中" and a title whose first line is " 数学", this gives "期中数学": trimming touches
    // the title's line, not the exam name.
    return m_exam + DBChart1->data().title.section(u'\n', 0, 0).trimmed();
}

void StatisticsWindow::BitBtn3Click() {
    if (PageControl1->currentIndex() == ReportPage) {
        // The printout is made from the text in Memo1, split back into lines, so it matches what
        // is shown and saved.
        report::preview(scorestats::listDocument(listTitle(), Memo1->toPlainText().split(u'\n')), this);
        return;
    }
    charts::printChart(*DBChart1, chartName(), this);
}

zscores::ZeroClassQuestion StatisticsWindow::askZeroClass(ProgressDialogRun &progress) {
    // The returned function refers to progress, so it must not be used after that run has ended.
    return [&progress](const QString &code) {
        return progress.askClosed([&code] {
            // The question text begins with a blank, so the class code can stand right before it.
            // Any answer but Ok returns false, which planColumn turns into Stopped.
            return Prompt::instance().question(code + zscores::ClassZeroSigmaQuestion) == Prompt::Ok;
        });
    };
}

bool StatisticsWindow::showsRows(zscores::Outcome outcome) {
    // Only the missing spread is explained to the user; a stop was their own answer, so it ends
    // without a message.
    if (outcome == zscores::Outcome::GradeZeroSigma) {
        Prompt::instance().information(zscores::GradeZeroSigmaMessage);
        return false;
    }
    return outcome != zscores::Outcome::Stopped;
}

void StatisticsWindow::showStandardRows(const QSqlDatabase &db, const PagedQuery &query,
                                        const QStringList &titles, const QList<int> &fourDecimals) {
    m_standardRows->open(db, query, titles);
    // Decimals set for an earlier query would otherwise stay on columns that may now hold
    // something else.
    m_standardShown->clearDecimals();
    for (const int column : fourDecimals)
        m_standardShown->setDecimals(column, 4);
}

void StatisticsWindow::exportGrid(QTableView &grid, const QString &name) {
    outfile(grid, name);
}

void StatisticsWindow::printGrid(QTableView &grid, const QString &pageTitle, bool landscape,
                                 const QString &titleFont) {
    report::GridPrintOptions options;
    options.pageTitle = pageTitle;
    options.margins = QMarginsF(2, 2, 2, 2); // the statistics grids use the page to its edges
    if (!titleFont.isEmpty())
        options.pageTitleStyle.family = titleFont;
    const QString label = m_classLabel.trimmed();
    const QString date = report::dateText(QDate::currentDate());
    // A label " 1 2 " gives "班级:1 2", three blanks and the date; a blank one leaves the date
    // alone, without an empty heading.
    options.title = label.isEmpty() ? date : u"班级:"_s + label + u"   "_s + date;
    options.landscape = landscape;
    windowparts::previewGrid(grid, options, this);
}
