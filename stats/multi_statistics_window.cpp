/*
 * Runs statistics over a set of exam rows described by a query state and shows them as a text
 * report, a bar chart and a table of standard scores. The first report button wraps the state's
 * query as a subquery, counts over it, writes the lines into Memo1 and passes the bars on to
 * showChart. Saving and printing the report then read the widgets and not the database, so those
 * buttons stay disabled until a report has been made. The standard score page works on its own: it
 * rebuilds a result table, and m_model reads that table back through the state's filter and order.
 */
#include "stats/multi_statistics_window.h"

#include "data/sql.h"
#include "platform/app_error.h"
#include "platform/grid_print.h"
#include "platform/outfile.h"
#include "platform/prompt.h"
#include "platform/report_layout.h"
#include "platform/report_preview.h"
#include "platform/save_file.h"
#include "platform/widgets.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace widgets;

namespace {
// The suffix is added only when the name has none: "list" with "txt" becomes "list.txt", while
// "list.csv" stays as typed.
QString withSuffix(const QString &file, const QString &suffix) {
    return QFileInfo(file).suffix().isEmpty() ? file + QLatin1Char('.') + suffix : file;
}
} // namespace

// The dialog keeps its own state and row count, so a later change of the caller's filter or ticks
// does not reach an open window.
TFormdataTJM::TFormdataTJM(QSqlDatabase gradedb, multisubject::State state, int rows, QString exam,
                           QWidget *parent)
    : QDialog(parent), m_db(std::move(gradedb)), m_state(std::move(state)), m_rows(rows),
      m_exam(std::move(exam)) {
    setObjectName(QStringLiteral("FormdataTJM"));
    setWindowTitle(QStringLiteral("数据统计"));
    // Closing destroys the dialog, so it must be created on the heap and its pointer not used
    // after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    PageControl1 = named<QTabWidget>(QStringLiteral("PageControl1"), this);
    PageControl1->addTab(buildReportPage(), QStringLiteral(" 统计信息 "));
    DBChart1 = named<QChartView>(QStringLiteral("DBChart1"), this);
    DBChart1->chart()->setTitleBrush(Qt::blue);
    Series1 = new QBarSeries(DBChart1->chart());
    Series1->setObjectName(QStringLiteral("Series1"));
    Series1->setLabelsVisible(true);
    DBChart1->chart()->addSeries(Series1);
    PageControl1->addTab(DBChart1, QStringLiteral(" 统计图表显示 "));
    PageControl1->addTab(buildStandardPage(), QStringLiteral("  标准分统计  "));
    layout->addWidget(PageControl1);
    auto *row = new QHBoxLayout;
    BitBtn2 = button("BitBtn2", QStringLiteral("保存统计列表"), this);
    BitBtn3 = button("BitBtn3", QStringLiteral("打印列表"), this);
    BitBtn4 = button("BitBtn4", QStringLiteral("关闭(&X)"), this);
    // Until BitBtn1Click succeeds, Memo1 holds only the help lines and the chart has no bars, so
    // there is no report to save or print.
    BitBtn2->setEnabled(false);
    BitBtn3->setEnabled(false);
    row->addStretch();
    for (QPushButton *b : {BitBtn2, BitBtn3, BitBtn4})
        row->addWidget(b);
    layout->addLayout(row);
    connect(BitBtn2, &QPushButton::clicked, this, guarded([this] { BitBtn2Click(); }));
    connect(BitBtn3, &QPushButton::clicked, this, guarded([this] { BitBtn3Click(); }));
    connect(BitBtn4, &QPushButton::clicked, this, &QDialog::reject);
    // Index 0 is the report page, and the other two pages share the chart captions. BitBtn2Click
    // chooses between text and picture by the same index, so a page put in front of the report
    // would break both.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        const bool list = index == 0;
        BitBtn2->setText(list ? QStringLiteral("保存统计列表") : QStringLiteral("保存统计图表"));
        BitBtn3->setText(list ? QStringLiteral("打印列表") : QStringLiteral("打印图表"));
    });
    resize(760, 560);
}

TFormdataTJM::~TFormdataTJM() = default;

QWidget *TFormdataTJM::buildReportPage() {
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *row = new QHBoxLayout;
    ComboBox1 = combo("ComboBox1", page);
    // BitBtn1Click tells the items apart by position, with index 0 for the bands, so their order
    // matters.
    ComboBox1->addItems({scorestats::BandsItem, scorestats::ValuesItem});
    auto *count = named<QRadioButton>(QStringLiteral("RadioButton1"), page, QStringLiteral("人数"));
    count->setChecked(true);
    BitBtn1 = button("BitBtn1", QStringLiteral("开始统计(&S)"), page);
    row->addWidget(new QLabel(QStringLiteral("统计项目："), page));
    row->addWidget(ComboBox1);
    row->addWidget(count);
    row->addWidget(BitBtn1);
    layout->addLayout(row);
    Memo1 = named<QPlainTextEdit>(QStringLiteral("Memo1"), page);
    // Wrapping would split a long report line in two and spoil its columns.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(14);
    Memo1->setFont(font);
    Memo1->setPlainText(scorestats::helpLines().join(QLatin1Char('\n')));
    layout->addWidget(Memo1);
    connect(BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
    return page;
}

QWidget *TFormdataTJM::buildStandardPage() {
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    // The model has no query, and so no columns, until BitBtn8Click succeeds. The export and print
    // buttons work on whatever it then holds.
    m_model = new QSqlQueryModel(this);
    DBGridEh2 = named<QTableView>(QStringLiteral("DBGridEh2"), page);
    DBGridEh2->setModel(m_model);
    DBGridEh2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(DBGridEh2);
    auto *row = new QHBoxLayout;
    BitBtn8 = button("BitBtn8", QStringLiteral("开始统计(&S)"), page);
    BitBtn9 = button("BitBtn9", QStringLiteral("导出(&O)"), page);
    BitBtn10 = button("BitBtn10", QStringLiteral("打印报表(&P)"), page);
    for (QPushButton *b : {BitBtn8, BitBtn9, BitBtn10})
        row->addWidget(b);
    layout->addLayout(row);
    connect(BitBtn8, &QPushButton::clicked, this, guarded([this] { BitBtn8Click(); }));
    connect(BitBtn9, &QPushButton::clicked, this, guarded([this] {
                outfile(*DBGridEh2, m_exam + m_state.grade + QStringLiteral("多科标准分统计"));
            }));
    // Columns go to print as the grid shows them: only the visible ones, titled from the model's
    // headers and with their current widths.
    connect(BitBtn10, &QPushButton::clicked, this, guarded([this] {
                QList<report::GridColumn> columns;
                for (int section : visibleColumns(*DBGridEh2))
                    columns.append({section, m_model->headerData(section, Qt::Horizontal).toString(),
                                    double(DBGridEh2->columnWidth(section))});
                report::GridPrintOptions options;
                options.pageTitle = m_exam + m_state.grade + QStringLiteral("标准分成绩数据");
                // The label is empty unless the filter is by class, and makeState leaves a space
                // at its end. Classes 1 and 2 arrive as "1 2 " and print as "班级:1 2" before the
                // date.
                const QString label = m_state.classLabel.trimmed();
                const QString date = report::dateText(QDate::currentDate());
                options.title =
                    label.isEmpty() ? date : QStringLiteral("班级:") + label + QStringLiteral("   ") + date;
                options.landscape = true;
                report::preview(report::gridPrint(*m_model, columns, options), this);
            }));
    return page;
}

// The row count is the one given to the constructor and is not counted again; the date is read at
// each call.
scorestats::ReportHeading TFormdataTJM::heading() const {
    return {m_exam, m_state.grade, QString(), m_state.classLabel, m_rows, QDate::currentDate()};
}

void TFormdataTJM::BitBtn1Click() {
    using namespace scorestats;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard puts the cursor back on every way out, the early return and exceptions included.
    const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    if (m_rows <= 0) {
        Prompt::instance().information(NoRowsMessage);
        return;
    }
    // The parentheses let the counting code use the whole query as a table. The state's values go
    // with it because its text still holds their placeholders, and the column named last must
    // match the alias that sqlWithoutOrder gives zcj.
    const RowSource rows{QLatin1Char('(') + m_state.sqlWithoutOrder() + QLatin1Char(')'), m_state.values,
                         QStringLiteral("总成绩")};
    const ReportHeading h = heading();
    ChartData chart;
    if (ComboBox1->currentIndex() == 0) {
        // Only the bands need a full mark, so an unreadable mark stops this report and not the
        // other one. It throws before Memo1 is touched, which leaves the earlier report on screen.
        const Cutoffs limits =
            limitsOfFullMark(multisubject::fullMark(m_db, m_state.ticked, m_state.subjects));
        const BandCounts counts = countBands(m_db, rows, limits);
        Memo1->setPlainText(multiBandLines(h, counts).join(QLatin1Char('\n')));
        chart = multiBandChart(h, counts);
    } else {
        const Aggregates values = aggregates(m_db, rows);
        Memo1->setPlainText(multiValueLines(h, values).join(QLatin1Char('\n')));
        chart = multiValueChart(h, values);
    }
    showChart(chart);
    // Reached only when both the text and the chart are filled.
    BitBtn2->setEnabled(true);
    BitBtn3->setEnabled(true);
}

// Each bar becomes a set of its own with one value, so its label appears in the legend and it gets
// its own colour. Three bars give three sets side by side over a single category.
void TFormdataTJM::showChart(const scorestats::ChartData &shown) {
    QChart *chart = DBChart1->chart();
    // Clearing the series also deletes its old sets, so they need no separate delete.
    Series1->clear();
    // removeAxis hands the axis back to the caller, so without the delete each new report would
    // leave one behind.
    for (QAbstractAxis *axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    for (const scorestats::Bar &bar : shown.bars) {
        auto *set = new QBarSet(bar.label);
        set->append(bar.value);
        Series1->append(set);
    }
    chart->setTitle(shown.title);
    auto *axisX = new QBarCategoryAxis(chart);
    // The one category has an empty name because the sets carry the labels.
    axisX->append(QString());
    chart->addAxis(axisX, Qt::AlignBottom);
    Series1->attachAxis(axisX);
}

void TFormdataTJM::BitBtn2Click() {
    Prompt &prompt = Prompt::instance();
    QString error;
    if (PageControl1->currentIndex() == 0) {
        const QString file =
            prompt.saveFileName({QStringLiteral("保存统计列表"), m_exam + m_state.grade,
                                 QStringLiteral("文本文件(*.TXT) (*.txt);;所有文件(*.*) (*)")});
        // An empty name ends quietly. A failed write is thrown with its error text, to be dealt
        // with by the guarded wrapper of the click.
        if (!file.isEmpty() &&
            !savefile::writeWhole(withSuffix(file, QStringLiteral("txt")),
                                  (Memo1->toPlainText() + QLatin1Char('\n')).toUtf8(), &error))
            throw AppError(error);
        return;
    }
    const QString file = prompt.saveFileName(
        {QStringLiteral("保存统计图表"), m_exam, QStringLiteral("位图(*.BMP) (*.bmp);;所有文件(*.*) (*)")});
    if (file.isEmpty())
        return;
    // The picture is encoded in memory first, so it goes through the same writeWhole call as the
    // text.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The grab takes the chart at its present widget size, so a larger window gives a larger
    // picture.
    DBChart1->grab().toImage().save(&buffer, "BMP");
    if (!savefile::writeWhole(withSuffix(file, QStringLiteral("bmp")), bytes, &error))
        throw AppError(error);
}

void TFormdataTJM::BitBtn3Click() {
    report::preview(scorestats::listDocument(m_exam, Memo1->toPlainText().split(u'\n')), this);
}

void TFormdataTJM::BitBtn8Click() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    // This rebuilds zcjbzf, and the lambda puts the question about a class to the user. On either
    // outcome handled below, the method returns before the model gets a new query.
    const zscores::Outcome outcome =
        multisubject::multiStandardScores(m_db, m_state, [](const QString &code) {
            return Prompt::instance().question(code + zscores::ClassZeroSigmaQuestion) == Prompt::Ok;
        });
    if (outcome == zscores::Outcome::GradeZeroSigma) {
        Prompt::instance().information(zscores::GradeZeroSigmaMessage);
        return;
    }
    if (outcome == zscores::Outcome::Stopped)
        return;
    QSqlQuery q(m_db);
    // The text repeats the state's filter, so the state's values must be bound in their stored
    // order.
    q.prepare(multisubject::standardQuery(m_state));
    for (const QVariant &v : std::as_const(m_state.values))
        q.addBindValue(v);
    // setQuery takes a query that has already been executed.
    sql::exec(q);
    m_model->setQuery(std::move(q));
    // The model loads rows in batches, and export and print would otherwise see only the first
    // ones. Reading to the end also finishes the select, so it does not hold up the next drop of
    // zcjbzf.
    while (m_model->canFetchMore())
        m_model->fetchMore();
    // Headers can be set only once the query has given the model its columns. Position i matches
    // because standardQuery selects its fields in the order of this same list.
    const auto columns = multisubject::standardColumns(m_state);
    for (int i = 0; i < columns.size(); ++i)
        m_model->setHeaderData(i, Qt::Horizontal, columns[i].second);
}
