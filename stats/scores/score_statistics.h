#pragma once

#include "platform/report/chart_data.h"
#include "stats/scores/subject_query.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

// Statistics of a score column over the rows of a query: the four score bands and their rates,
// the extremes, average and sum, the text reports written from them and the bars of their chart.
// Shared by the statistics of one subject and of several subjects; no widget here.
namespace scorestats {

inline const QString NoCutoffsMessage = QStringLiteral("请设置此科目的分数线!");
inline const QString NoRowsMessage = QStringLiteral("没有可统计的成绩数据！");

// The lower limits of the bands "优秀", "良好" and "及格".
struct Cutoffs {
    double excellent = 0; // YUXU
    double good = 0;      // LIHA
    double pass = 0;      // JIGE
};

// The cut-off lines of a subject (FSX row whose KMMC is the subject name), nothing without a row.
// Raises DbError.
std::optional<Cutoffs> subjectCutoffs(const QSqlDatabase &gradedb, const QString &subject);

// Band limits of several subjects: 0.9, 0.8 and 0.6 of the summed full marks.
Cutoffs limitsOfFullMark(double fullMark);

// A set of rows to count: a derived table (a query in brackets) and its bound values, and the
// column that holds the score.
struct RowSource {
    QString from;
    QVariantList values;
    QString column = QStringLiteral("zcj"); // quoted here
};

// Counts of the bands; pass includes excellent and good. Rows without a score fall in no band.
struct BandCounts {
    int excellent = 0;
    int good = 0;
    int pass = 0;
    int poor = 0;
    friend bool operator==(const BandCounts &, const BandCounts &) = default;
};
// The rows a single-subject query shows, without its order (counting needs none).
RowSource queryRows(const SubjectQuery &query);

// One pass over the rows' scores. Raises DbError.
BandCounts countBands(const QSqlDatabase &db, const RowSource &rows, const Cutoffs &cutoffs);

// count * 10000 / rows rounded to a whole number with halves to the even neighbour, divided by
// 100: a percentage with at most two decimals, in the shortest form (1 of 3 is 33.33, 1 of 8 is
// 12.5). Empty for no rows.
QString bandRate(int count, int rows);
// count * 100 / rows with the fraction cut off (1 of 3 is 33, 2 of 7 is 28); 0 for no rows.
int wholeRate(int count, int rows);

// Highest, lowest, average and sum of the scores, each rounded to two decimals with halves to
// the even neighbour; the average and the sum are rounded from their exact decimal value (an
// average of exactly 80.125 gives 80.12, of 80.375 gives 80.38). Empty without scores.
struct Aggregates {
    int scored = 0; // rows with a score
    std::optional<double> highest, lowest, average, sum;
    std::optional<double> rawHighest, rawLowest; // unrounded
};
// One pass over the rows' scores. Raises DbError.
Aggregates aggregates(const QSqlDatabase &db, const RowSource &rows);

// value/divisor rounded to a whole number, halves to the even neighbour (divisor > 0).
qint64 divideHalfEven(qint64 value, qint64 divisor);

// What the reports' headings read.
struct ReportHeading {
    QString exam;
    QString grade;
    QString subject; // empty in the reports of several subjects
    QString classLabel;
    int rows = 0; // N: rows of the query shown
    QDate date;
};

// The report items, as the list of the statistics windows names them.
inline const QString BandsItem = QStringLiteral("优秀、良好、及格与低分数据");
inline const QString ValuesItem = QStringLiteral("最高分、最低分、平均分");
inline const QString SummaryItem = QStringLiteral("成绩统计结果");

inline const QString HelpTitle = QStringLiteral("成绩数据统计使用帮助");
// The text a report list shows before the first run.
QStringList helpLines();

// A chart: its title in two lines and its bars.
using Bar = report::Bar;
using ChartData = report::ChartData;

// The reports of one subject: bands (report 0), values (report 1), summary (report 2).
QStringList subjectBandLines(const ReportHeading &heading, const BandCounts &counts);
QStringList subjectValueLines(const ReportHeading &heading, const Aggregates &values);
QStringList subjectSummaryLines(const ReportHeading &heading, const Aggregates &values,
                                const Cutoffs &cutoffs, const BandCounts &counts);
ChartData subjectBandChart(const ReportHeading &heading, const BandCounts &counts);
ChartData subjectValueChart(const ReportHeading &heading, const Aggregates &values);

// The reports of several subjects.
QStringList multiBandLines(const ReportHeading &heading, const BandCounts &counts);
QStringList multiValueLines(const ReportHeading &heading, const Aggregates &values);
ChartData multiBandChart(const ReportHeading &heading, const BandCounts &counts);
ChartData multiValueChart(const ReportHeading &heading, const Aggregates &values);

} // namespace scorestats

namespace report {
struct Document;
}

namespace scorestats {

// The report list as a printed document: its lines in the list's font (the fixed-pitch 宋体, 14
// pixels high, so columns padded with blanks line up), one under the other, running onto further
// pages when they do not fit on one.
report::Document listDocument(const QString &name, const QStringList &lines);

} // namespace scorestats
