/*
 * Shows statistics for the rows selected by a multi-subject table, working on a copy of that
 * table's state. One path wraps the state's query as a row source and turns it into either score
 * bands or aggregate values, each as text lines and a chart. The other rebuilds the standard-score
 * table for the whole source, then shows its rows under the state's filter and order.
 */
#include "stats/scores/multi_statistics_window.h"

#include "platform/prompt.h"
#include "platform/ui/busy_cursor.h"
#include "platform/ui/window_fit.h"
#include "platform/ui/window_run.h"

#include <QComboBox>
#include <QTabWidget>

using namespace Qt::StringLiterals;

// The base is initialised before the members, so classLabel is read before state is moved from;
// the body must use m_state.
TFormdataTJM::TFormdataTJM(QSqlDatabase gradedb, multisubject::State state, int rows, QString exam,
                           QWidget *parent)
    : StatisticsWindow(std::move(exam), state.classLabel, parent), m_db(std::move(gradedb)),
      m_state(std::move(state)), m_rows(rows) {
    setObjectName(u"FormdataTJM"_s);
    buildReportAndChart({scorestats::BandsItem, scorestats::ValuesItem}, u" 按条件统计 "_s);
    PageControl1->addTab(buildStandardPage(m_exam + m_state.grade + u"多科标准分统计"_s,
                                           m_exam + m_state.grade + u"标准分成绩数据"_s, true, u"华文中宋"_s),
                         u"  标准分统计  "_s);
    resizeToFit(this, QSize(760, 560));
}

TFormdataTJM::~TFormdataTJM() = default;

scorestats::ReportHeading TFormdataTJM::heading() const {
    return {m_exam, m_state.grade, QString(), m_state.classLabel, m_rows, QDate::currentDate()};
}

QString TFormdataTJM::listFileName() const {
    return m_exam + m_state.grade;
}

QString TFormdataTJM::listTitle() const {
    return m_exam;
}

void TFormdataTJM::runReport() {
    using namespace scorestats;
    if (m_rows <= 0) {
        Prompt::instance().information(NoRowsMessage);
        return;
    }
    const BusyCursor busy;
    const RowSource rows{u'(' + m_state.sqlWithoutOrder() + u')', m_state.values, u"总成绩"_s};
    const ReportHeading h = heading();
    // Any index but 0, including -1 for no selection, takes the values branch.
    if (ComboBox1->currentIndex() == 0) {
        // Combined papers add nothing: ticked subjects of 150 and 100 plus a combined paper give
        // 250.
        const Cutoffs limits =
            limitsOfFullMark(multisubject::fullMark(m_db, m_state.ticked, m_state.subjects));
        const BandCounts counts = countBands(m_db, rows, limits);
        showLines(multiBandLines(h, counts));
        showChart(multiBandChart(h, counts));
    } else {
        const Aggregates values = aggregates(m_db, rows);
        showLines(multiValueLines(h, values));
        showChart(multiValueChart(h, values));
    }
    enableOutput();
}

void TFormdataTJM::runStandardScores() {
    multisubject::StandardScoresRun run;
    {
        // The inner scope destroys the progress dialog before any message or row is shown.
        ProgressDialogRun progress(this, u"标准分统计"_s, u"正在统计标准分..."_s);
        run = multisubject::multiStandardScores(m_db, m_state, askZeroClass(progress), progress);
    }
    if (run.stopped || !showsRows(run.total))
        return;
    // A subject without spread ends the subject loop with the total's message; the rows written so
    // far are shown.
    if (run.subjects == zscores::Outcome::GradeZeroSigma)
        Prompt::instance().information(zscores::GradeZeroSigmaMessage);
    QStringList titles;
    QList<int> fourDecimals;
    // standardQuery takes its fields from this same list, so a title's index is also its query
    // column: the total's standard scores fall at 6 and 7, the first subject's at 9 and 10.
    const auto columns = multisubject::standardColumns(m_state);
    for (const auto &[field, title] : columns) {
        // Standard scores, the total's and the subjects', are rounded to four decimals and shown
        // with four, so a column's values line up.
        if (field.endsWith(u"bzf"_s))
            fourDecimals << int(titles.size());
        titles << title;
    }
    showStandardRows(m_db, multisubject::standardQuery(m_state), titles, fourDecimals);
}
