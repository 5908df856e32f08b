/*
 * Checks the standard scores, (score - mean) / σ, that subjectStandardScores writes to bzfdk:
 * njbzf against the whole grade and bjbzf against the examinee's class. The tests fill cj1 through
 * SubjectDbs, run the calculation with a callback that answers the question about a class without
 * spread, and read bzfdk back as text rows in which ~ marks an empty value. Most check the
 * returned outcome together with the table, since a stopped run can still have written part of it.
 * A second form of the call also takes a RecordingRun, which notes progress and can stop the work.
 */
#include "platform/app_error.h"
#include "stats/scores/standard_scores.h"
#include "tests/stats/subject_query_fixture.h"
#include "tests/support/recording_run.h"

#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

using namespace zscores;
using namespace Qt::StringLiterals;

namespace {

using Values = QList<std::optional<double>>;

struct ZCase {
    const char *name;
    Values values;
    std::optional<Values> expected; // the grade standard scores; none: the grade has no spread
};

// googletest finds this overload through the namespace of ZCase, so it has to stay beside the
// type; a failure then prints the case name instead of the raw bytes.
void PrintTo(const ZCase &c, std::ostream *os) {
    *os << c.name;
}

// The golden values through the single-subject run: one examinee a value (none: an empty score),
// all in one class, the grade scores read back from bzfdk.
class StandardScores : public ::testing::TestWithParam<ZCase> {
protected:
    SubjectDbs dbs;
};

TEST_P(StandardScores, PopulationSigmaFourDecimalsHalfToEven) {
    const ZCase &c = GetParam();
    // Exam numbers run K0, K1, ... in value order. The cases have at most seven values, so the
    // text sort by kh below returns the rows in the same order; from K10 on it would not.
    for (qsizetype i = 0; i < c.values.size(); ++i)
        dbs.addScore(QStringLiteral("K%1").arg(i), QStringLiteral("01"),
                     c.values[i] ? QVariant(*c.values[i]) : QVariant());
    const Outcome outcome =
        subjectStandardScores(dbs.grade(), QStringLiteral("1"), [](const QString &) { return true; });
    QStringList expected;
    // A case without expected scores becomes a list of empty optionals of the same length, so
    // every row must still be there and read ~. {75} expects one row, not an empty table.
    for (const std::optional<double> &v : c.expected.value_or(Values(c.values.size())))
        expected << (v ? QString::number(*v) : QStringLiteral("~"));
    EXPECT_EQ(outcome, c.expected ? Outcome::Done : Outcome::GradeZeroSigma);
    EXPECT_EQ(dbs.rows(QStringLiteral("select njbzf from bzfdk order by kh")), expected);
}

// {0, 0, 60, 65, 70}: mean 39, σ 32; 21 / 32 = 0.65625 goes to 0.6562. Values whose floating-point
// σ is not exactly 0 but which are all equal (0.1 + 0.2 seven times) still count as no spread. A
// full-width blank counts as an empty score.
INSTANTIATE_TEST_SUITE_P(
    Golden, StandardScores,
    ::testing::Values(
        ZCase{"HalfToEven", {0, 0, 60, 65, 70}, Values{-1.2188, -1.2188, 0.6562, 0.8125, 0.9688}},
        ZCase{"TwoRows", {60, 80}, Values{-1, 1}},
        ZCase{"EmptyValuesIgnored", {60, std::nullopt, 80}, Values{-1, std::nullopt, 1}},
        ZCase{"AllEqual", {0.1, 0.1, 0.1}, std::nullopt}, ZCase{"OneValue", {75}, std::nullopt},
        ZCase{"NoValue", {std::nullopt}, std::nullopt},
        ZCase{"EqualInDecimalsNotInBinarySigma", Values(7, 0.1 + 0.2), std::nullopt}),
    [](const auto &c) { return std::string(c.param.name); });

// A score stored as blank text, ASCII or full-width, counts nowhere and gets no standard score.
TEST(StandardScoresBlank, BlankTextCountsNowhere) {
    // Only 60 and 80 count, giving mean 70 and σ 10, hence -1 and 1 for both grade and class. Were
    // the two blanks read as 0, the mean would drop to 35.
    SubjectDbs dbs;
    dbs.addScore(QStringLiteral("K1"), QStringLiteral("01"), 60);
    dbs.addScore(QStringLiteral("K2"), QStringLiteral("01"), 80);
    dbs.addScore(QStringLiteral("K3"), QStringLiteral("01"), QStringLiteral("\u3000"));
    dbs.addScore(QStringLiteral("K4"), QStringLiteral("01"), QStringLiteral("  "));
    EXPECT_EQ(subjectStandardScores(dbs.grade(), QStringLiteral("1"), [](const QString &) { return true; }),
              Outcome::Done);
    EXPECT_EQ(dbs.rows(QStringLiteral("select kh, njbzf, bjbzf from bzfdk order by kh")),
              (QStringList{u"K1|-1|-1"_s, u"K2|1|1"_s, u"K3|~|~"_s, u"K4|~|~"_s}));
}

class SubjectZ : public ::testing::Test {
protected:
    QStringList table() const {
        return dbs.rows(QStringLiteral("select kh, bjdm, zcj, njbzf, bjbzf from bzfdk order by kh"));
    }
    SubjectDbs dbs;
};

// Two classes; class 02 has a single examinee (σ 0): the question names it, OK leaves it empty.
TEST_F(SubjectZ, GradeAndClassScoresWithAOneExamineeClass) {
    dbs.addScore(QStringLiteral("K1"), QStringLiteral("01"), 60);
    dbs.addScore(QStringLiteral("K2"), QStringLiteral("01"), 80);
    dbs.addScore(QStringLiteral("K3"), QStringLiteral("02"), 70);
    // K4 counts in the grade mean but has no class: no question is asked for it and its class
    // score stays empty, while its grade score is 0.
    dbs.addScore(QStringLiteral("K4"), QVariant(), 70);
    QStringList asked;
    const Outcome outcome = subjectStandardScores(dbs.grade(), QStringLiteral("1"), [&](const QString &code) {
        asked << code;
        return true;
    });
    EXPECT_EQ(outcome, Outcome::Done);
    EXPECT_EQ(asked, QStringList{QStringLiteral("02")});
    // mean 70, σ = sqrt(50) = 7.0711: ±1.4142.
    EXPECT_EQ(table(),
              (QStringList{QStringLiteral("K1|01|60|-1.4142|-1"), QStringLiteral("K2|01|80|1.4142|1"),
                           QStringLiteral("K3|02|70|0|~"), QStringLiteral("K4|~|70|0|~")}));
}

// Classes are handled in code order. Class 01 gets -1 and 1, class 02 (70 and 70) has σ 0 and
// raises the question, and the refusal ends the run before class 03, where 50 and 90 would have
// given -1 and 1. The class score is the last column, so endsWith looks at it alone.
TEST_F(SubjectZ, CancelAtAZeroClassKeepsTheClassesBefore) {
    dbs.addScore(QStringLiteral("K1"), QStringLiteral("01"), 60);
    dbs.addScore(QStringLiteral("K2"), QStringLiteral("01"), 80);
    dbs.addScore(QStringLiteral("K3"), QStringLiteral("02"), 70);
    dbs.addScore(QStringLiteral("K4"), QStringLiteral("02"), 70);
    dbs.addScore(QStringLiteral("K5"), QStringLiteral("03"), 50);
    dbs.addScore(QStringLiteral("K6"), QStringLiteral("03"), 90);
    const Outcome outcome =
        subjectStandardScores(dbs.grade(), QStringLiteral("1"), [](const QString &) { return false; });
    EXPECT_EQ(outcome, Outcome::Stopped);
    const QStringList rows = table();
    EXPECT_TRUE(rows[0].endsWith(QStringLiteral("|-1"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[4].endsWith(QStringLiteral("|~"))) << "class 03 comes after the stop";
}

// The grade's spread is tested before the classes are looked at. The rows are still in bzfdk with
// their scores, but both standard score columns stay empty.
TEST_F(SubjectZ, AllScoresEqualWritesNothing) {
    dbs.addScore(QStringLiteral("K1"), QStringLiteral("01"), 70);
    dbs.addScore(QStringLiteral("K2"), QStringLiteral("02"), 70);
    const Outcome outcome = subjectStandardScores(dbs.grade(), QStringLiteral("1"), [](const QString &) {
        ADD_FAILURE() << "no class question after a zero grade σ";
        return true;
    });
    EXPECT_EQ(outcome, Outcome::GradeZeroSigma);
    EXPECT_EQ(table(), (QStringList{QStringLiteral("K1|01|70|~|~"), QStringLiteral("K2|02|70|~|~")}));
}

TEST_F(SubjectZ, WholeSubjectWhateverTheQueryShowsAndRebuiltEachRun) {
    dbs.addScore(QStringLiteral("K1"), QStringLiteral("01"), 60);
    dbs.addScore(QStringLiteral("K2"), QStringLiteral("02"), 80);
    const auto yes = [](const QString &) { return true; };
    subjectStandardScores(dbs.grade(), QStringLiteral("1"), yes);
    dbs.addScore(QStringLiteral("K3"), QStringLiteral("02"), 100);
    // The second run has to replace the first one's rows: adding to them would leave 2 + 3 = 5
    // instead of 3.
    subjectStandardScores(dbs.grade(), QStringLiteral("1"), yes);
    EXPECT_EQ(table().size(), 3);
}

// A long run shows its progress to the end; stopped halfway it leaves bzfdk as the run before wrote it.
TEST_F(SubjectZ, ProgressToTheEndAndAStopLeavesTheTableAsItWas) {
    const auto yes = [](const QString &) { return true; };
    dbs.addScore(QStringLiteral("K1"), QStringLiteral("01"), 60);
    dbs.addScore(QStringLiteral("K2"), QStringLiteral("02"), 80);
    subjectStandardScores(dbs.grade(), QStringLiteral("1"), yes);
    const QStringList before = table();
    ASSERT_EQ(before.size(), 2);
    // The 30 classes each receive scores 30 apart, such as 1, 31, 61, so none of them lacks
    // spread.
    dbs.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 40000) "
                            "insert into cj1 (kh, bjdm, zcj) select printf('M%06d', i), printf('%02d', i % "
                            "30), i % 150 from n"));

    RecordingRun stopping;
    stopping.cancelAfterValue(50);
    // A stop through the run gives no outcome at all, unlike a refused class question, which gives
    // Outcome::Stopped.
    EXPECT_EQ(subjectStandardScores(dbs.grade(), QStringLiteral("1"), yes, stopping), std::nullopt);
    EXPECT_GE(stopping.values.last(), 50);
    EXPECT_LT(stopping.values.last(), 60) << "stopped at the first step past 50";
    EXPECT_EQ(table(), before);

    RecordingRun run;
    EXPECT_EQ(subjectStandardScores(dbs.grade(), QStringLiteral("1"), yes, run), Outcome::Done);
    ASSERT_EQ(run.ranges, (QList<std::pair<int, int>>{{0, 100}}));
    EXPECT_TRUE(std::is_sorted(run.values.cbegin(), run.values.cend()));
    EXPECT_GE(QSet<int>(run.values.cbegin(), run.values.cend()).size(), 6) << "the bar moves";
    // The value before the last must already be 75 or more, so the bar can't jump from the
    // calculation straight to 100. With fewer than two values, value() yields 0 and the check
    // fails without reading out of range.
    EXPECT_GE(run.values.value(run.values.size() - 2), 75) << "and moves through the writing";
    EXPECT_EQ(run.values.last(), 100);
    EXPECT_EQ(table().size(), 40002);
}

// The subject number picks the score table, so subject 9 needs a cj9 that was never created. Only
// the start of the message is compared, which leaves room for details after it.
TEST_F(SubjectZ, MissingScoreTableIsTheFillMessage) {
    try {
        subjectStandardScores(dbs.grade(), QStringLiteral("9"), [](const QString &) { return true; });
        FAIL() << "no score table cj9";
    } catch (const AppError &e) {
        EXPECT_TRUE(e.message().startsWith(SubjectFillFailedMessage));
    }
}

} // namespace
