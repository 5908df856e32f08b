/*
 * Checks the score statistics from raw scores to finished report lines. The database tests store
 * scores through a SubjectDbs, turn a query into a RowSource, and let countBands and aggregates
 * read through it; the counts and values then go with a ReportHeading into the line and chart
 * builders. The remaining tests call the rounding, limit and report functions directly with
 * hand-made numbers. Report lines are compared character by character, so a change of padding or
 * of a full-width colon fails here.
 */
#include "platform/report/report_layout.h"
#include "stats/scores/score_statistics.h"
#include "stats/scores/single_subject.h"
#include "tests/stats/subject_query_fixture.h"

#include <gtest/gtest.h>

using namespace scorestats;

namespace {

struct RateCase {
    const char *name;
    int count;
    int rows;
    // Text, not a number: trailing zeros are dropped (12.5, not 12.50) and a rate over no rows is
    // empty.
    const char *bandRate;
    int wholeRate;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RateCase; without it a failing case prints as raw bytes.
void PrintTo(const RateCase &c, std::ostream *os) {
    *os << c.name;
}

class Rates : public ::testing::TestWithParam<RateCase> {};

// The band rates keep two decimals with halves to the even neighbour; the summary's rates cut the
// fraction off.
TEST_P(Rates, BothRoundingRules) {
    const RateCase &c = GetParam();
    EXPECT_EQ(bandRate(c.count, c.rows), QString::fromUtf8(c.bandRate));
    EXPECT_EQ(wholeRate(c.count, c.rows), c.wholeRate);
}

// 1 of 20000 is 0.005 percent, exactly between 0.00 and 0.01, and goes to the even 0; 3 of 20000
// is 0.015 and goes to 0.02. NoRows pins that a zero divisor gives a result for both functions.
INSTANTIATE_TEST_SUITE_P(
    Golden, Rates,
    ::testing::Values(RateCase{"OneOfThree", 1, 3, "33.33", 33}, RateCase{"OneOfEight", 1, 8, "12.5", 12},
                      RateCase{"OneOfSixteen", 1, 16, "6.25", 6}, RateCase{"TwoOfSeven", 2, 7, "28.57", 28},
                      RateCase{"HalfHundredthToEvenZero", 1, 20000, "0", 0},
                      RateCase{"OneAndAHalfToEvenTwo", 3, 20000, "0.02", 0},
                      RateCase{"All", 4, 4, "100", 100}, RateCase{"NoRows", 0, 0, "", 0}),
    [](const auto &c) { return std::string(c.param.name); });

// 1.5 and 2.5 both give 2, while 2.6 is past the half and gives 3. The rule holds below zero too:
// -1.5 goes to -2.
TEST(DivideHalfEven, HalvesGoToTheEvenNeighbour) {
    EXPECT_EQ(divideHalfEven(5, 10), 0);
    EXPECT_EQ(divideHalfEven(15, 10), 2);
    EXPECT_EQ(divideHalfEven(25, 10), 2);
    EXPECT_EQ(divideHalfEven(26, 10), 3);
    EXPECT_EQ(divideHalfEven(-15, 10), -2);
}

// The row count is the divisor of the rates in the lines: one excellent score under heading(4)
// prints as 25%. The fixed date keeps the expected text the same on every run.
ReportHeading heading(int rows, const QString &label = {}) {
    return {QStringLiteral("期中"), QStringLiteral("初一"), QStringLiteral("数学"), label, rows,
            QDate(2026, 3, 4)};
}

// The derived table holds placeholders for the values, so both parts must come from the same
// query.
RowSource source(const SubjectQuery &query) {
    return {query.derived(), query.values};
}

class ScoreRows : public ::testing::Test {
protected:
    // Numbers run K001, K002 and so on, all in class 01. The counter restarts with each call, so a
    // second call in one test would repeat them.
    void scores(const QList<QVariant> &values) {
        int i = 0;
        for (const QVariant &v : values)
            dbs.addScore(QStringLiteral("K%1").arg(++i, 3, 10, QLatin1Char('0')), QStringLiteral("01"), v);
    }
    SubjectDbs dbs;
};

// Cut-offs 85, 75, 60 over 90, 80, 70, 50: one excellent, one good, three passing, one poor.
TEST_F(ScoreRows, BandsCountOverTheQueryAndReportTheirRates) {
    scores({90, 80, 70, 50});
    dbs.exec(QStringLiteral("insert into FSX (KMMC, YUXU, LIHA, JIGE) values ('数学', 85, 75, 60)"));
    const auto cutoffs = subjectCutoffs(dbs.grade(), QStringLiteral("数学"));
    // Must stop the test here, because the optional is dereferenced below.
    ASSERT_TRUE(cutoffs);
    EXPECT_FALSE(subjectCutoffs(dbs.grade(), QStringLiteral("语文")));
    const BandCounts counts = countBands(dbs.grade(), source(SubjectDbs::subjectOne()), *cutoffs);
    // The passing count includes the excellent and good rows, so the four counts add up to 6 over
    // 4 rows.
    EXPECT_EQ(counts, (BandCounts{1, 1, 3, 1}));

    const QStringList lines = subjectBandLines(heading(4), counts);
    const QString blank(58, u' ');
    const QString rule = QStringLiteral("    ") + QString(51, u'=') + QStringLiteral("     ");
    const QStringList expected{
        blank,
        QStringLiteral("     期中优秀、良好、及格与低分数据统计数据显示       "),
        blank,
        QStringLiteral("        年级:初一  科目:数学                "),
        rule,
        blank,
        QStringLiteral("      优秀人数: 1                 优秀率:25%"),
        blank,
        QStringLiteral("      良好人数: 1                 良好率:25%"),
        blank,
        QStringLiteral("      及格人数: 3                 及格率:75%"),
        blank,
        QStringLiteral("      较差人数: 1                 较差率:25%"),
        rule,
        QStringLiteral("       在库人数为:4          统计日期:") + report::dateText(QDate(2026, 3, 4)),
    };
    EXPECT_EQ(lines, expected);

    const Aggregates values = aggregates(dbs.grade(), source(SubjectDbs::subjectOne()));
    // The label comes with a trailing space, which the scope line below no longer has.
    const QStringList summary =
        subjectSummaryLines(heading(4, QStringLiteral("01 ")), values, *cutoffs, counts);
    EXPECT_EQ(summary[3], QStringLiteral("        年级:初一  科目:数学     班级:01"));
    // The average is 290 / 4 = 72.5.
    EXPECT_EQ(summary[6], QStringLiteral("           人数：4             平均分：72.5"));
    EXPECT_EQ(summary[8], QStringLiteral("         最高分：90            最低分：50"));
    EXPECT_EQ(summary[10], QStringLiteral("         及格分：60            及格率：75%"));
    EXPECT_EQ(summary[12], QStringLiteral("         优秀分：85            优秀率：25%"));
}

// A class restriction and an absentee's 0 change the counts; empty scores fall in no band.
TEST_F(ScoreRows, RestrictionAndEmptyScores) {
    scores({90, 0, QVariant()});
    dbs.addScore(QStringLiteral("K900"), QStringLiteral("02"), 95);
    const SubjectQuery one =
        classRows(SubjectDbs::subjectOne(), {QStringLiteral("01")}, SubjectOrder::ExamNumber);
    const BandCounts counts = countBands(dbs.grade(), source(one), {85, 75, 60});
    // 90 counts as excellent and passing, 0 as poor. Without the class restriction, the 95 of
    // class 02 would make it two excellent and two passing.
    EXPECT_EQ(counts, (BandCounts{1, 0, 1, 1}));
    const Aggregates a = aggregates(dbs.grade(), source(one));
    // The empty score is left out of the divisor as well: 90 / 2 = 45, not 90 / 3 = 30.
    EXPECT_EQ(a.scored, 2);
    EXPECT_EQ(a.lowest, 0.0);
    EXPECT_EQ(a.average, 45.0);
}

struct AverageCase {
    const char *name;
    QList<QVariant> scores;
    double average;
    double sum;
};

void PrintTo(const AverageCase &c, std::ostream *os) {
    *os << c.name;
}

// GoogleTest builds a new fixture for each case, so each starts with its own databases and can
// number from K1 again.
class Averages : public ::testing::TestWithParam<AverageCase> {
protected:
    SubjectDbs dbs;
};

// Averages and sums round their exact value to two decimals, halves to the even neighbour.
TEST_P(Averages, RoundHalfToEven) {
    const AverageCase &c = GetParam();
    int i = 0;
    for (const QVariant &v : c.scores)
        dbs.addScore(QStringLiteral("K%1").arg(++i), QStringLiteral("01"), v);
    const Aggregates a = aggregates(dbs.grade(), source(SubjectDbs::subjectOne()));
    EXPECT_EQ(a.average, c.average);
    EXPECT_EQ(a.sum, c.sum);
}

// Down averages 80.125 and goes to 80.12; Up averages 80.375 and goes to 80.38. In SumHalfToEven
// the sum 0.125 becomes 0.12, and the average comes from the exact 0.0625, giving 0.06.
INSTANTIATE_TEST_SUITE_P(Golden, Averages,
                         ::testing::Values(AverageCase{"Down", {80, 80.25}, 80.12, 160.25},
                                           AverageCase{"Up", {80.25, 80.5}, 80.38, 160.75},
                                           AverageCase{"ThirdsOfAPoint", {70.1, 70.1, 70.2}, 70.13, 210.4},
                                           AverageCase{"SumHalfToEven", {0.125, 0.0}, 0.06, 0.12}),
                         [](const auto &c) { return std::string(c.param.name); });

TEST(ValueReport, LinesAndChartBars) {
    Aggregates a;
    a.highest = 98.5;
    a.lowest = 12;
    a.average = 80.12;
    a.sum = 160.25;
    const QStringList lines = subjectValueLines(heading(2), a);
    EXPECT_EQ(lines[6], QStringLiteral("           最高分数                     98.5"));
    EXPECT_EQ(lines[12], QStringLiteral("             总分数                     160.25"));
    const ChartData chart = subjectValueChart(heading(2), a);
    // Guards the index 2 used below.
    ASSERT_EQ(chart.bars.size(), 3);
    EXPECT_EQ(chart.bars[2].label, QStringLiteral("平均分数"));
    EXPECT_EQ(chart.bars[2].value, 80.12);
    EXPECT_EQ(chart.title.section(u'\n', 0, 0), QStringLiteral("最高分、最低分、平均分统计数据显示  "));
}

TEST(MultiReport, ScopeLineAndBandIndent) {
    // With the subject cleared the scope line shows the grade alone; the class part appears once a
    // label is set.
    ReportHeading h = heading(8);
    h.subject.clear();
    QStringList lines = multiBandLines(h, {1, 2, 3, 5});
    EXPECT_EQ(lines[1], QStringLiteral("      期中优秀、良好、及格与低分数据多科统计数据显示       "));
    EXPECT_EQ(lines[3], QStringLiteral("        年级:初一               "));
    // 1 of the heading's 8 rows is 12.5 percent.
    EXPECT_EQ(lines[6], QStringLiteral("         优秀人数: 1                 优秀率:12.5%"));
    h.classLabel = QStringLiteral("01 02 ");
    lines = multiBandLines(h, {1, 2, 3, 5});
    EXPECT_EQ(lines[3], QStringLiteral("        年级:初一   班级:01 02"));
    const ChartData chart = multiBandChart(h, {1, 2, 3, 5});
    EXPECT_EQ(chart.bars[3].label, QStringLiteral("较差人数"));
    // The bars carry the counts themselves, not the rates.
    EXPECT_EQ(chart.bars[3].value, 5.0);
    EXPECT_EQ(chart.title.section(u'\n', 1), QStringLiteral("       期中   年级:初一   班级:01 02"));
}

// Subjects of full marks 150, 150 and 100: 360 is excellent (and passing), 359.5 good.
TEST(BandLimits, NinetyEightySixtyPercentOfTheFullMark) {
    // 400 is the sum of the three full marks. The comparison allows a few units in the last place,
    // since factors such as 0.9 have no exact binary form.
    const Cutoffs c = limitsOfFullMark(400);
    EXPECT_DOUBLE_EQ(c.excellent, 360);
    EXPECT_DOUBLE_EQ(c.good, 320);
    EXPECT_DOUBLE_EQ(c.pass, 240);
}

} // namespace
