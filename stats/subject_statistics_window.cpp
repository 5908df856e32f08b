/*
 * Runs the statistics dialog of one subject: tabs for a text report, a chart, part scores and
 * standard scores above a shared button bar. The constructor builds the pages, and the button
 * handlers then work from the stored database and query. A report run counts the query's rows,
 * writes the text to Memo1 and, for two of the three reports, rebuilds the chart; after that,
 * saving and printing are enabled. The part and standard score pages first prepare their tables
 * and then load a result into their own grids.
 */
#include "stats/subject_statistics_window.h"

#include "data/sql.h"
#include "platform/app_error.h"
#include "platform/grid_print.h"
#include "platform/outfile.h"
#include "platform/prompt.h"
#include "platform/report_layout.h"
#include "platform/report_preview.h"
#include "platform/save_file.h"
#include "platform/widgets.h"
#include "stats/part_scores.h"
#include "stats/standard_scores.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlTableModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace widgets;

namespace {

const QString TextFilter = QStringLiteral("文本文件(*.TXT) (*.txt);;所有文件(*.*) (*)");
const QString BitmapFilter = QStringLiteral("位图(*.BMP) (*.bmp);;所有文件(*.*) (*)");

// A wait cursor for the length of a run, restored however the run ends.
auto waitCursor() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The caller must keep the guard in a named local; a discarded one would restore the cursor at
    // once.
    return qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
}

// The file name with the extension added when it has none.
QString withSuffix(const QString &file, const QString &suffix) {
    // An extension already typed is kept whatever it is: "list" becomes "list.txt", while
    // "list.dat" stays.
    return QFileInfo(file).suffix().isEmpty() ? file + QLatin1Char('.') + suffix : file;
}

QTableView *readOnlyGrid(const char *name, QWidget *parent, QSqlQueryModel *model) {
    auto *grid = named<QTableView>(QString::fromLatin1(name), parent);
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    return grid;
}

// The order counts twice: the fields form the select list and the titles are set by the same
// index, so a column added here gets both.
const QList<std::pair<QString, QString>> StandardColumns{
    {QStringLiteral("kh"), QStringLiteral("考号")},
    {QStringLiteral("xm"), QStringLiteral("姓名")},
    {QStringLiteral("bjdm"), QStringLiteral("班级")},
    {QStringLiteral("zcj"), QStringLiteral("总成绩")},
    {QStringLiteral("njbzf"), QStringLiteral("年级标准分")},
    {QStringLiteral("bjbzf"), QStringLiteral("班级标准分")},
    {QStringLiteral("njmc"), QStringLiteral("年级名次")},
    {QStringLiteral("bjmc"), QStringLiteral("班级名次")}};

} // namespace

TFormdataTJ::TFormdataTJ(QSqlDatabase gradedb, SubjectQuery query, int rows, QString exam, QWidget *parent)
    : QDialog(parent), m_db(std::move(gradedb)), m_query(std::move(query)), m_rows(rows),
      m_exam(std::move(exam)) {
    setObjectName(QStringLiteral("FormdataTJ"));
    setWindowTitle(QStringLiteral("数据统计"));
    // Closing deletes the window, so it must be created with new, and a plain pointer kept
    // elsewhere dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    PageControl1 = named<QTabWidget>(QStringLiteral("PageControl1"), this);
    // The tab order is report 0, chart 1, part scores 2, standard scores 3. The page, save and
    // print handlers compare against these numbers, so inserting a tab means changing them too.
    PageControl1->addTab(buildReportPage(), QStringLiteral(" 统计信息 "));
    DBChart1 = named<QChartView>(QStringLiteral("DBChart1"), this);
    DBChart1->chart()->setTitleBrush(Qt::blue);
    DBChart1->setMinimumSize(560, 360);
    Series1 = new QBarSeries(DBChart1->chart());
    Series1->setObjectName(QStringLiteral("Series1"));
    Series1->setLabelsVisible(true);
    DBChart1->chart()->addSeries(Series1);
    PageControl1->addTab(DBChart1, QStringLiteral(" 统计图表显示 "));
    PageControl1->addTab(buildPartPage(), QStringLiteral("  部份分显示  "));
    PageControl1->addTab(buildStandardPage(), QStringLiteral("  标准分统计  "));
    layout->addWidget(PageControl1);
    layout->addWidget(buildButtons());
    // Connected only now, because adding the first tab already emits currentChanged and the
    // handler writes to BitBtn2 and BitBtn3, which buildButtons creates.
    connect(PageControl1, &QTabWidget::currentChanged, this,
            guarded([this](int i) { PageControl1Change(i); }));
    resize(720, 560);
}

TFormdataTJ::~TFormdataTJ() = default;

QWidget *TFormdataTJ::buildReportPage() {
    auto *page = named<QWidget>(QStringLiteral("TabSheet1"), this);
    auto *layout = new QVBoxLayout(page);
    auto *row = new QHBoxLayout;
    ComboBox1 = combo("ComboBox1", page);
    // BitBtn1Click picks the report by index, so this order is part of its logic: 0 bands, 1
    // values, 2 summary.
    ComboBox1->addItems({scorestats::BandsItem, scorestats::ValuesItem, scorestats::SummaryItem});
    RadioButton1 = named<QRadioButton>(QStringLiteral("RadioButton1"), page, QStringLiteral("人数"));
    RadioButton1->setChecked(true);
    RadioButton2 = named<QRadioButton>(QStringLiteral("RadioButton2"), page, QStringLiteral("百分比"));
    RadioButton2->hide();
    BitBtn1 = button("BitBtn1", QStringLiteral("开始统计(&S)"), page);
    row->addWidget(new QLabel(QStringLiteral("统计项目："), page));
    for (QWidget *w : std::initializer_list<QWidget *>{ComboBox1, RadioButton1, RadioButton2, BitBtn1})
        row->addWidget(w);
    layout->addLayout(row);
    Memo1 = named<QPlainTextEdit>(QStringLiteral("Memo1"), page);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(14);
    Memo1->setFont(font);
    // The help text stands here until the first report. BitBtn2 and BitBtn3 are disabled until
    // then, so it cannot be saved or printed as a list.
    Memo1->setPlainText(scorestats::helpLines().join(QLatin1Char('\n')));
    layout->addWidget(Memo1);
    connect(BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
    return page;
}

QWidget *TFormdataTJ::buildPartPage() {
    auto *page = named<QWidget>(QStringLiteral("TabSheet3"), this);
    auto *layout = new QVBoxLayout(page);
    m_partModel = new QSqlQueryModel(this);
    DBGridEh1 = readOnlyGrid("DBGridEh1", page, m_partModel);
    layout->addWidget(DBGridEh1);
    layout->addWidget(buildTitlePanel(page));
    auto *row = new QHBoxLayout;
    Button1 = button("Button1", QStringLiteral("设置部分标题(&B)"), page);
    row->addWidget(Button1);
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    BitBtn5 = button("BitBtn5", QStringLiteral("开始统计(&S)"), page);
    BitBtn7 = button("BitBtn7", QStringLiteral("导出(&O)"), page);
    BitBtn6 = button("BitBtn6", QStringLiteral("打印报表(&P)"), page);
    for (QPushButton *b : {BitBtn5, BitBtn7, BitBtn6})
        row->addWidget(b);
    layout->addLayout(row);
    connect(BitBtn5, &QPushButton::clicked, this, guarded([this] { BitBtn5Click(); }));
    connect(BitBtn7, &QPushButton::clicked, this,
            guarded([this] { exportGrid(DBGridEh1, QStringLiteral("部分成绩数据")); }));
    connect(BitBtn6, &QPushButton::clicked, this,
            guarded([this] { printGrid(DBGridEh1, QStringLiteral("部分成绩数据")); }));
    return page;
}

QWidget *TFormdataTJ::buildTitlePanel(QWidget *parent) {
    Panel1 = named<QWidget>(QStringLiteral("Panel1"), parent);
    auto *layout = new QVBoxLayout(Panel1);
    auto *tools = new QHBoxLayout;
    const QList<std::pair<const char *, QString>> names{
        {"ToolButton1_6", QStringLiteral("编辑")}, {"ToolButton1_1", QStringLiteral("保存")},
        {"ToolButton1_2", QStringLiteral("刷新")}, {"ToolButton1_3", QStringLiteral("增加")},
        {"ToolButton1_4", QStringLiteral("删除")}, {"ToolButton1_5", QStringLiteral("取消")}};
    QList<QToolButton *> buttons;
    for (const auto &[name, hint] : names) {
        auto *b = named<QToolButton>(QString::fromLatin1(name), Panel1);
        b->setText(hint);
        b->setToolTip(hint);
        tools->addWidget(b);
        buttons << b;
    }
    // The edit button at index 0 is left out, so setTitlesEditable cannot disable the one button
    // that unlocks the panel. The connects below index the full list, where 1 saves and 5 cancels.
    m_titleButtons = buttons.mid(1);
    auto *quit = button("SpeedButton1", QStringLiteral("退出设置(&E)"), Panel1);
    tools->addWidget(quit);
    layout->addLayout(tools);
    DBGridEh3 = named<QTableView>(QStringLiteral("DBGridEh3"), Panel1);
    layout->addWidget(DBGridEh3);
    // Stays hidden until Button1Click has created m_titles. The tool button handlers use that
    // pointer without a check, so the panel must not be shown any other way.
    Panel1->hide();
    connect(quit, &QPushButton::clicked, Panel1, &QWidget::hide);
    connect(buttons[0], &QToolButton::clicked, this, [this] { setTitlesEditable(true); });
    connect(buttons[1], &QToolButton::clicked, this, guarded([this] {
                // A row that cannot be stored stays in the grid as typed.
                m_titles->submitAll();
                setTitlesEditable(false);
            }));
    // select drops edits that were not submitted, so a refresh also discards typed changes.
    connect(buttons[2], &QToolButton::clicked, this, [this] { m_titles->select(); });
    connect(buttons[3], &QToolButton::clicked, this, [this] { m_titles->insertRow(m_titles->rowCount()); });
    connect(buttons[4], &QToolButton::clicked, this, guarded([this] {
                // The row is -1 while no cell is current; then nothing is asked or deleted.
                const int row = DBGridEh3->currentIndex().row();
                if (m_titles->rowCount() == 0 || row < 0)
                    return;
                if (Prompt::instance().question(QStringLiteral("删除当前记录？"), Prompt::Ok | Prompt::Cancel,
                                                QStringLiteral("提示")) != Prompt::Ok)
                    return;
                // Under OnManualSubmit removeRow only marks the row; submitAll carries the
                // deletion out, together with any other edits still pending.
                m_titles->removeRow(row);
                m_titles->submitAll();
            }));
    connect(buttons[5], &QToolButton::clicked, this, [this] { m_titles->revertAll(); });
    return Panel1;
}

// Opens the title panel, locked at first. ensureTitleTable comes before the model because setTable
// reads the table's fields. Later clicks reuse the model and only select again, which drops edits
// left from an earlier visit.
void TFormdataTJ::Button1Click() {
    partscores::ensureTitleTable(m_db);
    if (!m_titles) {
        m_titles = new QSqlTableModel(this, m_db);
        m_titles->setTable(QStringLiteral("bfsz"));
        m_titles->setEditStrategy(QSqlTableModel::OnManualSubmit);
        m_titles->setSort(0, Qt::AscendingOrder);
        DBGridEh3->setModel(m_titles);
    }
    m_titles->select();
    m_titles->setHeaderData(0, Qt::Horizontal, QStringLiteral("部分"));
    m_titles->setHeaderData(1, Qt::Horizontal, QStringLiteral("标题"));
    setTitlesEditable(false);
    Panel1->show();
}

// Switches together everything that shows the edit state: the edit triggers, the background and
// the buttons in m_titleButtons. It gets false on opening and after a save, so the panel is locked
// at those points.
void TFormdataTJ::setTitlesEditable(bool editable) {
    DBGridEh3->setEditTriggers(editable ? QAbstractItemView::AllEditTriggers
                                        : QAbstractItemView::NoEditTriggers);
    QPalette palette = DBGridEh3->palette();
    palette.setColor(QPalette::Base, editable ? Qt::white : Qt::lightGray);
    DBGridEh3->setPalette(palette);
    for (QToolButton *b : std::as_const(m_titleButtons))
        b->setEnabled(editable);
}

QWidget *TFormdataTJ::buildStandardPage() {
    auto *page = named<QWidget>(QStringLiteral("TabSheet4"), this);
    auto *layout = new QVBoxLayout(page);
    m_standardModel = new QSqlQueryModel(this);
    DBGridEh2 = readOnlyGrid("DBGridEh2", page, m_standardModel);
    layout->addWidget(DBGridEh2);
    auto *row = new QHBoxLayout;
    BitBtn8 = button("BitBtn8", QStringLiteral("开始统计(&S)"), page);
    BitBtn9 = button("BitBtn9", QStringLiteral("导出(&O)"), page);
    BitBtn10 = button("BitBtn10", QStringLiteral("打印报表(&P)"), page);
    for (QPushButton *b : {BitBtn8, BitBtn9, BitBtn10})
        row->addWidget(b);
    layout->addLayout(row);
    connect(BitBtn8, &QPushButton::clicked, this, guarded([this] { BitBtn8Click(); }));
    connect(BitBtn9, &QPushButton::clicked, this,
            guarded([this] { exportGrid(DBGridEh2, QStringLiteral("标准分统计")); }));
    connect(BitBtn10, &QPushButton::clicked, this,
            guarded([this] { printGrid(DBGridEh2, QStringLiteral("标准分成绩数据")); }));
    return page;
}

QWidget *TFormdataTJ::buildButtons() {
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    BitBtn2 = button("BitBtn2", QStringLiteral("保存统计列表"), bar);
    BitBtn3 = button("BitBtn3", QStringLiteral("打印列表"), bar);
    BitBtn4 = button("BitBtn4", QStringLiteral("关闭(&X)"), bar);
    // Off until BitBtn1Click completes a report; a run that stops for missing cutoffs or for no
    // rows does not enable them.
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

// m_rows is the count handed over at construction and is not counted again, while the date is
// taken at each call.
scorestats::ReportHeading TFormdataTJ::heading() const {
    return {m_exam, m_query.grade, m_query.subject, m_query.classLabel(), m_rows, QDate::currentDate()};
}

scorestats::RowSource TFormdataTJ::rowSource() const {
    return scorestats::queryRows(m_query);
}

// Checks first, then counts, then shows: cutoffs and row number are settled before the rows are
// read, and an early return leaves the last report and chart in place.
void TFormdataTJ::BitBtn1Click() {
    using namespace scorestats;
    const auto restore = waitCursor();
    const int item = ComboBox1->currentIndex();
    std::optional<Cutoffs> cutoffs;
    // The values report (index 1) uses no cutoffs, so missing ones stop only the other two. This
    // test is also what allows *cutoffs to be read in their branches.
    if (item != 1) {
        cutoffs = subjectCutoffs(m_db, m_query.subject);
        if (!cutoffs) {
            Prompt::instance().information(NoCutoffsMessage);
            return;
        }
    }
    // No rows to count (an empty restriction): no rates and no values to show.
    if (m_rows <= 0) {
        Prompt::instance().information(NoRowsMessage);
        return;
    }
    const ReportHeading h = heading();
    if (item == 0) {
        const BandCounts counts = countBands(m_db, rowSource(), *cutoffs);
        showLines(subjectBandLines(h, counts));
        showChart(subjectBandChart(h, counts));
    } else if (item == 1) {
        const Aggregates values = aggregates(m_db, rowSource());
        showLines(subjectValueLines(h, values));
        showChart(subjectValueChart(h, values));
    } else {
        const Aggregates values = aggregates(m_db, rowSource());
        const BandCounts counts = countBands(m_db, rowSource(), *cutoffs);
        showLines(subjectSummaryLines(h, values, *cutoffs, counts));
    }
    BitBtn2->setEnabled(true);
    BitBtn3->setEnabled(true);
}

void TFormdataTJ::showLines(const QStringList &lines) {
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
}

void TFormdataTJ::showChart(const scorestats::ChartData &shown) {
    QChart *chart = DBChart1->chart();
    // clear also deletes the old sets, so no pointer to a bar set may be kept between runs.
    Series1->clear();
    for (QAbstractAxis *axis : chart->axes()) {
        // removeAxis hands ownership back to the caller, hence the delete. axes() returned a copy,
        // so the list can be walked while the chart loses its axes.
        chart->removeAxis(axis);
        delete axis;
    }
    // One set a bar, so each bar has a colour of its own and its value on it.
    for (const scorestats::Bar &bar : shown.bars) {
        auto *set = new QBarSet(bar.label);
        set->append(bar.value);
        Series1->append(set);
    }
    chart->setTitle(shown.title);
    auto *axisX = new QBarCategoryAxis(chart);
    // Every set holds a single value, so one blank category is enough: three bars give three sets
    // side by side over it, named by their own labels.
    axisX->append(QString());
    chart->addAxis(axisX, Qt::AlignBottom);
    Series1->attachAxis(axisX);
}

// Vets a move to the part score page. m_prevPage holds the last page accepted, so a refused move
// from 0 to 2 puts the user back on 0 and leaves m_prevPage at 0.
void TFormdataTJ::PageControl1Change(int index) {
    const bool chart = index == 1;
    BitBtn2->setText(chart ? QStringLiteral("保存统计图表") : QStringLiteral("保存统计列表"));
    BitBtn3->setText(chart ? QStringLiteral("打印图表") : QStringLiteral("打印列表"));
    if (index == 2) {
        if (const auto refusal = partscores::partPageRefusal(m_db, m_query.kmid)) {
            Prompt::instance().information(*refusal);
            // Without the blocker the step back would emit currentChanged and run this handler a
            // second time, nested in the first.
            const QSignalBlocker block(PageControl1);
            PageControl1->setCurrentIndex(m_prevPage);
            return;
        }
    }
    m_prevPage = index;
}

void TFormdataTJ::BitBtn2Click() {
    Prompt &prompt = Prompt::instance();
    if (PageControl1->currentIndex() == 0) {
        const QString file = prompt.saveFileName(
            {QStringLiteral("保存统计列表"), m_exam + m_query.grade + m_query.subject, TextFilter});
        // An empty name ends the save with nothing written and no error raised.
        if (file.isEmpty())
            return;
        QString error;
        if (!savefile::writeWhole(withSuffix(file, QStringLiteral("txt")),
                                  (Memo1->toPlainText() + QLatin1Char('\n')).toUtf8(), &error))
            throw AppError(error);
        return;
    }
    const QString file = prompt.saveFileName({QStringLiteral("保存统计图表"), m_exam, BitmapFilter});
    if (file.isEmpty())
        return;
    // The picture is encoded in memory first, so a failed encoding raises before the chosen file
    // is touched. grab takes the chart at its current widget size, which decides the size of the
    // bitmap.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!DBChart1->grab().toImage().save(&buffer, "BMP"))
        throw AppError(QStringLiteral("不能保存图表"));
    QString error;
    if (!savefile::writeWhole(withSuffix(file, QStringLiteral("bmp")), bytes, &error))
        throw AppError(error);
}

void TFormdataTJ::BitBtn3Click() {
    if (PageControl1->currentIndex() == 0) {
        // The text comes from the memo and is split back into the lines showLines joined, so the
        // printout matches what is displayed.
        report::preview(
            scorestats::listDocument(m_exam + ComboBox1->currentText(), Memo1->toPlainText().split(u'\n')),
            this);
        return;
    }
    // The chart goes to paper as it is drawn, fitted to the page, through the print preview.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintPreviewDialog dialog(&printer, this);
    // The preview requests painting whenever it needs the pages again, so the drawing must be
    // repeatable. The painter is local so that painting ends before control returns to the
    // preview.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *target) {
        QPainter painter(target);
        DBChart1->render(&painter);
    });
    // exec blocks until the preview closes, which keeps the stack-held printer alive for as long
    // as the dialog uses it.
    dialog.exec();
}

void TFormdataTJ::BitBtn5Click() {
    const auto restore = waitCursor();
    const QList<partscores::TbzdaBFF> parts = partscores::partList(m_db, m_query.kmid);
    partscores::buildPartTable(m_db, m_query, parts);
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("select * from bf"));
    sql::exec(q);
    // setQuery needs a query that has already been executed, hence the separate exec above.
    m_partModel->setQuery(std::move(q));
}

// Scores are worked out for the whole subject in bzfdk, and then only the rows matching the query
// are shown, so a single class still carries scores measured against the whole grade. If the grade
// has no spread or the user stops, the grid is not reloaded.
void TFormdataTJ::BitBtn8Click() {
    const auto restore = waitCursor();
    const zscores::Outcome outcome =
        zscores::subjectStandardScores(m_db, m_query.kmid, [](const QString &code) {
            return Prompt::instance().question(code + zscores::ClassZeroSigmaQuestion) == Prompt::Ok;
        });
    if (outcome == zscores::Outcome::GradeZeroSigma) {
        Prompt::instance().information(zscores::GradeZeroSigmaMessage);
        return;
    }
    if (outcome == zscores::Outcome::Stopped)
        return;
    QStringList fields;
    for (const auto &[field, title] : StandardColumns)
        fields << field;
    QSqlQuery q(m_db);
    // The query's own conditions are applied to bzfdk. Values are bound by position, so they must
    // be added in the order m_query lists them.
    q.prepare(m_query.sqlOn(QStringLiteral("bzfdk"), fields.join(QStringLiteral(", "))));
    for (const QVariant &v : std::as_const(m_query.values))
        q.addBindValue(v);
    sql::exec(q);
    m_standardModel->setQuery(std::move(q));
    // The model may load a large result in batches; fetching to the end makes it hold the whole
    // result before the grid is printed or exported.
    while (m_standardModel->canFetchMore())
        m_standardModel->fetchMore();
    for (int i = 0; i < StandardColumns.size(); ++i)
        m_standardModel->setHeaderData(i, Qt::Horizontal, StandardColumns[i].second);
}

// For exam "期中", grade "高一" and subject "数学", BitBtn9 passes on "期中高一数学标准分统计".
void TFormdataTJ::exportGrid(QTableView *grid, const QString &what) {
    outfile(*grid, m_exam + m_query.grade + m_query.subject + what);
}

// Follows the grid as displayed: columns come from visibleColumns, and widths are read from the
// view, so a column the user resized is passed on at its new width.
void TFormdataTJ::printGrid(QTableView *grid, const QString &what) {
    QList<report::GridColumn> columns;
    for (int section : visibleColumns(*grid))
        columns.append({section, grid->model()->headerData(section, Qt::Horizontal).toString(),
                        double(grid->columnWidth(section))});
    report::GridPrintOptions options;
    options.pageTitle = m_exam + m_query.grade + QLatin1Char(' ') + m_query.subject + what;
    const QString label = m_query.classLabel().trimmed();
    const QString date = report::dateText(QDate::currentDate());
    // A blank label gives the date alone; the label "1班" gives "班级:1班", three spaces and the date.
    options.title = label.isEmpty() ? date : QStringLiteral("班级:") + label + QStringLiteral("   ") + date;
    report::preview(report::gridPrint(*grid->model(), columns, options), this);
}
