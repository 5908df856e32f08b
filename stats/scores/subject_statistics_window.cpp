/*
 * Shows the statistics of one subject's query: band, value and summary reports with charts, a grid
 * of part scores and a grid of standard scores. The connection, the query and its row count are
 * fixed at construction, and every page works from them. Reports are computed from the query's
 * rows, whereas the two grids first have a table built or scores calculated in the database and
 * then read the result. The part page also has a hidden panel for editing the part titles, whose
 * model exists only once Button1Click has run.
 */
#include "stats/scores/subject_statistics_window.h"

#include "data/score_columns.h"
#include "data/sql.h"
#include "platform/app_error.h"
#include "platform/prompt.h"
#include "platform/sql_grid_model.h"
#include "platform/ui/busy_cursor.h"
#include "platform/ui/grid_editing.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_fit.h"
#include "platform/ui/window_parts.h"
#include "platform/ui/window_run.h"
#include "stats/scores/part_scores.h"
#include "stats/scores/standard_scores.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlTableModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace widgets;

namespace {

// The order here is the order of the grid columns. runStandardScores() takes both the field names
// and the headings from this list.
const QList<FieldTitle> StandardColumns = [] {
    using enum ScoreColumn;
    return scoreColumns({ExamNumber, Name, Class, Total, GradeStandard, ClassStandard, GradeRank, ClassRank});
}();

} // namespace

// The base class is initialised before the members, so classLabel() is read before query is moved
// into m_query. Using query in the body would find it moved from.
TFormdataTJ::TFormdataTJ(QSqlDatabase gradedb, SubjectQuery query, int rows, QString exam, QWidget *parent)
    : StatisticsWindow(std::move(exam), query.classLabel(), parent), m_db(std::move(gradedb)),
      m_query(std::move(query)), m_rows(rows) {
    setObjectName(QStringLiteral("FormdataTJ"));
    buildReportAndChart({scorestats::BandsItem, scorestats::ValuesItem, scorestats::SummaryItem});
    // PageControl1Change() recognises the part page by index 2, so adding or moving tabs means
    // changing that number too.
    PageControl1->addTab(buildPartPage(), QStringLiteral("  部份分显示  "));
    PageControl1->addTab(
        buildStandardPage(m_exam + m_query.grade + m_query.subject + QStringLiteral("标准分统计"),
                          m_exam + m_query.grade + QLatin1Char(' ') + m_query.subject +
                              QStringLiteral("标准分成绩数据"),
                          false),
        QStringLiteral("  标准分统计  "));
    // Connected once the tabs are in place, because QTabWidget emits currentChanged when its first
    // tab is added.
    connect(PageControl1, &QTabWidget::currentChanged, this,
            guarded([this](int i) { PageControl1Change(i); }));
    resizeToFit(this, QSize(720, 560));
}

TFormdataTJ::~TFormdataTJ() = default;

QWidget *TFormdataTJ::buildPartPage() {
    auto *page = named<QWidget>(QStringLiteral("TabSheet3"), this);
    auto *layout = new QVBoxLayout(page);
    // The model has no query yet; the grid stays empty until BitBtn5Click() gives it one.
    m_partModel = new SqlGridModel(this);
    DBGridEh1 = windowparts::readOnlyGrid("DBGridEh1", page);
    DBGridEh1->setModel(m_partModel);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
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
    connect(BitBtn7, &QPushButton::clicked, this, guarded([this] {
                exportGrid(*DBGridEh1,
                           m_exam + m_query.grade + m_query.subject + QStringLiteral("部分成绩数据"));
            }));
    connect(BitBtn6, &QPushButton::clicked, this, guarded([this] {
                printGrid(*DBGridEh1,
                          m_exam + m_query.grade + QLatin1Char(' ') + m_query.subject +
                              QStringLiteral("部分成绩数据"),
                          false);
            }));
    return page;
}

QWidget *TFormdataTJ::buildTitlePanel(QWidget *parent) {
    Panel1 = named<QWidget>(QStringLiteral("Panel1"), parent);
    auto *layout = new QVBoxLayout(Panel1);
    auto *tools = new QHBoxLayout;
    // The handlers below address the buttons by their place in this list: 0 edit, 1 save, 2
    // refresh, 3 add, 4 delete, 5 cancel. Reordering it would attach the actions to the wrong
    // buttons.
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
    // Leaves out the edit button, which must stay usable while the other five are disabled, since
    // it is what enables them.
    m_titleButtons = buttons.mid(1);
    auto *quit = button("SpeedButton1", QStringLiteral("退出设置(&E)"), Panel1);
    tools->addWidget(quit);
    layout->addLayout(tools);
    DBGridEh3 = named<QTableView>(QStringLiteral("DBGridEh3"), Panel1);
    layout->addWidget(DBGridEh3);
    // The button handlers use m_titles without a check. Keeping the panel hidden until
    // Button1Click() has created the model is what makes that valid.
    Panel1->hide();
    // Only hides the panel. Edits not yet saved stay in the model until select() discards them, as
    // happens when Button1Click() opens the panel again.
    connect(quit, &QPushButton::clicked, Panel1, &QWidget::hide);
    connect(buttons[0], &QToolButton::clicked, this, [this] { setTitlesEditable(true); });
    connect(buttons[1], &QToolButton::clicked, this, guarded([this] {
                // The cell being typed into is part of what is saved; a row that cannot be
                // stored stays in the grid as typed.
                gridedit::commitEditor(DBGridEh3);
                m_titles->submitAll();
                setTitlesEditable(false);
            }));
    // select() reads the table again and discards unsaved changes, so the open editor is dropped
    // rather than committed.
    connect(buttons[2], &QToolButton::clicked, this, [this] {
        gridedit::dropEditor(DBGridEh3);
        m_titles->select();
    });
    connect(buttons[3], &QToolButton::clicked, this, [this] {
        // The new row's first cell takes what is typed next.
        gridedit::commitEditor(DBGridEh3);
        // Counted after the commit; the count is the index just past the last row, so the new row
        // is appended.
        const int row = m_titles->rowCount();
        if (m_titles->insertRow(row))
            gridedit::startTyping(DBGridEh3, row);
    });
    connect(buttons[4], &QToolButton::clicked, this, guarded([this] {
                gridedit::commitEditor(DBGridEh3);
                // The row is -1 when no cell is current.
                const int row = DBGridEh3->currentIndex().row();
                if (m_titles->rowCount() == 0 || row < 0)
                    return;
                if (!Prompt::instance().confirmDestructive(QStringLiteral("删除当前记录？"),
                                                           Prompt::Ok | Prompt::Cancel,
                                                           QStringLiteral("提示")))
                    return;
                // Under manual submit, removing a stored row only marks it; submitAll() performs
                // the deletion. It also writes every other pending edit in the grid, not just this
                // one.
                m_titles->removeRow(row);
                m_titles->submitAll();
            }));
    // Undoes all changes since the last submit, including added rows, and leaves the grid
    // editable.
    connect(buttons[5], &QToolButton::clicked, this, [this] {
        gridedit::dropEditor(DBGridEh3);
        m_titles->revertAll();
    });
    return Panel1;
}

void TFormdataTJ::Button1Click() {
    // The table must exist before setTable(), which reads its columns.
    partscores::ensureTitleTable(m_db);
    if (!m_titles) {
        m_titles = new QSqlTableModel(this, m_db);
        m_titles->setTable(QStringLiteral("bfsz"));
        // Edits stay in the model until submitAll(), which is what lets the cancel button take
        // them back.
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

// Switches the grid and the five buttons together, with a grey background marking the read-only
// state. Code changing one without the other would leave buttons active on a locked grid.
void TFormdataTJ::setTitlesEditable(bool editable) {
    DBGridEh3->setEditTriggers(editable ? QAbstractItemView::AllEditTriggers
                                        : QAbstractItemView::NoEditTriggers);
    QPalette palette = DBGridEh3->palette();
    palette.setColor(QPalette::Base, editable ? Qt::white : Qt::lightGray);
    DBGridEh3->setPalette(palette);
    for (QToolButton *b : std::as_const(m_titleButtons))
        b->setEnabled(editable);
}

// The row count is the one handed to the constructor and is not counted again, while the date is
// that of the call.
scorestats::ReportHeading TFormdataTJ::heading() const {
    return {m_exam, m_query.grade, m_query.subject, m_query.classLabel(), m_rows, QDate::currentDate()};
}

scorestats::RowSource TFormdataTJ::rowSource() const {
    return scorestats::queryRows(m_query);
}

void TFormdataTJ::runReport() {
    using namespace scorestats;
    const int item = ComboBox1->currentIndex();
    std::optional<Cutoffs> cutoffs;
    // The item numbers follow the list given to buildReportAndChart(): 0 bands, 1 values, 2
    // summary. Only the values report does without cutoffs, so the other branches may dereference
    // the optional.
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
    const BusyCursor busy;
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
    // Reached only after a report has been shown; the early returns above leave the output state
    // untouched.
    enableOutput();
}

QString TFormdataTJ::listFileName() const {
    return m_exam + m_query.grade + m_query.subject;
}

QString TFormdataTJ::listTitle() const {
    return m_exam + ComboBox1->currentText();
}

// The tab has already changed when this runs, so a refusal has to switch back. That calls this
// handler again with the earlier index: going from 0 to a refused 2 leads to a nested call with 0,
// which passes and keeps m_prevPage at 0.
void TFormdataTJ::PageControl1Change(int index) {
    if (index == 2) {
        if (const auto refusal = partscores::partPageRefusal(m_db, m_query.kmid)) {
            Prompt::instance().information(*refusal);
            // The page shown before returns, with its captions.
            PageControl1->setCurrentIndex(m_prevPage);
            return;
        }
    }
    m_prevPage = index;
}

void TFormdataTJ::BitBtn5Click() {
    const BusyCursor busy;
    const QList<partscores::TbzdaBFF> parts = partscores::partList(m_db, m_query.kmid);
    // Fills table bf for the current query, so it has to run before the select below.
    partscores::buildPartTable(m_db, m_query, parts);
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("select * from bf"));
    sql::exec(q);
    m_partModel->setQuery(std::move(q));
}

void TFormdataTJ::runStandardScores() {
    std::optional<zscores::Outcome> outcome;
    {
        ProgressDialogRun progress(this, QStringLiteral("标准分统计"), QStringLiteral("正在统计标准分..."));
        // Only the subject's kmid is passed, not the class restriction, which is applied further
        // down when the rows are shown.
        outcome = zscores::subjectStandardScores(m_db, m_query.kmid, askZeroClass(progress), progress);
    }
    // Stopped: the table and its grid stay as they were.
    if (!outcome || !showsRows(*outcome))
        return;
    QStringList fields, titles;
    QList<int> fourDecimals; // standard scores are rounded to four decimals and shown with four
    for (const auto &[field, title] : StandardColumns) {
        if (field.endsWith(QLatin1String("bzf")))
            fourDecimals << int(fields.size());
        fields << field;
        titles << title;
    }
    // Reusing the query's condition, bound values and order gives the grid the same selection and
    // sorting as the score query, read from bzfdk.
    showStandardRows(m_db,
                     {sql::quoteIdent(QStringLiteral("bzfdk")), fields, m_query.where, m_query.values,
                      m_query.orderClause()},
                     titles, fourDecimals);
}
