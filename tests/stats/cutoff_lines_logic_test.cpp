/*
 * Checks how cutoff line input is refused, turned into numbers and stored. The refusal table runs
 * cutoffInputRefusal alone, the conversion test runs cutoffScore alone, and the CutoffSave tests
 * send whole inputs through saveCutoffLines into an SQLite file below a TestHome directory. An
 * input lists grade, subject, excellent, good and pass score as strings; rows() reads the stored
 * numbers back from FSX in the same score order, so a mixed-up column shows as a wrong value.
 */
#include "data/sql.h"
#include "platform/app_error.h"
#include "stats/cutoff_lines.h"
#include "tests/support/test_home.h"

#include <QSqlDatabase>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct RefusalCase {
    const char *name;
    CutoffInput input;
    QString message; // empty: accepted
};

void PrintTo(const RefusalCase &c, std::ostream *os) {
    *os << c.name;
}

class CutoffRefusal : public ::testing::TestWithParam<RefusalCase> {};

// An accepted input gives no value, which value_or turns into the empty message of the accepted
// cases.
TEST_P(CutoffRefusal, ChecksChoiceThenCompleteness) {
    const RefusalCase &c = GetParam();
    const auto refusal = cutoffInputRefusal(c.input);
    EXPECT_EQ(refusal.value_or(QString()), c.message);
}

const QString choice = QStringLiteral("请选择您要设置的年级及科目！");
const QString incomplete = QStringLiteral("请输入完整的分数设置！");

// NothingChosen lacks the scores too and still expects the choice message, so the choice is
// checked first. PassAboveExcellent (10, 80, 99.) is accepted: the check does not compare the
// scores with each other.
INSTANTIATE_TEST_SUITE_P(
    Cases, CutoffRefusal,
    ::testing::Values(
        RefusalCase{"NoGrade", {u""_s, u"语文"_s, u"90"_s, u"80"_s, u"60"_s}, choice},
        RefusalCase{"NoSubject", {u"初一"_s, u""_s, u"90"_s, u"80"_s, u"60"_s}, choice},
        RefusalCase{"NothingChosen", {u""_s, u""_s, u""_s, u""_s, u""_s}, choice},
        RefusalCase{"BlankExcellent", {u"初一"_s, u"语文"_s, u" "_s, u"80"_s, u"60"_s}, incomplete},
        RefusalCase{"EmptyGood", {u"初一"_s, u"语文"_s, u"90"_s, u""_s, u"60"_s}, incomplete},
        RefusalCase{"EmptyPass", {u"初一"_s, u"语文"_s, u"90"_s, u"80"_s, u""_s}, incomplete},
        RefusalCase{"Complete", {u"初一"_s, u"语文"_s, u"90"_s, u"80"_s, u"60"_s}, QString()},
        RefusalCase{"PassAboveExcellent", {u"初一"_s, u"语文"_s, u"10"_s, u"80"_s, u"99."_s}, QString()}),
    [](const ::testing::TestParamInfo<RefusalCase> &testCase) { return std::string(testCase.param.name); });

TEST(CutoffScore, ConvertsDecimalsAndRefusesTheRest) {
    EXPECT_DOUBLE_EQ(cutoffScore(QStringLiteral("7.5")), 7.5);
    EXPECT_DOUBLE_EQ(cutoffScore(QStringLiteral(" 100 ")), 100.0);
    EXPECT_DOUBLE_EQ(cutoffScore(QStringLiteral("99.")), 99.0);
    EXPECT_DOUBLE_EQ(cutoffScore(QStringLiteral(".5")), 0.5);
    for (const char *bad : {".", "1..", "1e2", "-1", "abc", "nan"})
        EXPECT_THROW(cutoffScore(QString::fromLatin1(bad)), AppError) << bad;
}

class CutoffSave : public ::testing::Test {
protected:
    void SetUp() override {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cutoff_test"));
        db.setDatabaseName(home.home() + QStringLiteral("sysdata/gradedata.db"));
        ASSERT_TRUE(db.open());
    }
    void TearDown() override {
        db.close();
        // The member must let go of the connection first, as removeDatabase warns about a
        // connection still in use.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("cutoff_test"));
    }
    QList<QVariantList> rows() {
        QSqlQuery q = sql::exec(db, QStringLiteral("SELECT KMMC, YUXU, LIHA, JIGE FROM FSX ORDER BY rowid"));
        QList<QVariantList> out;
        while (q.next())
            out.append(
                {q.value(0).toString(), q.value(1).toDouble(), q.value(2).toDouble(), q.value(3).toDouble()});
        return out;
    }
    TestHome home;
    QSqlDatabase db;
};

// The third save changes the 语文 row in place: by rowid it still comes before 数学, with 99. stored
// as 99 and the padded 60 as 60.
TEST_F(CutoffSave, AppendsThenEditsOneRowPerSubject) {
    saveCutoffLines(db, {u"初一"_s, u"语文"_s, u"100"_s, u"60"_s, u"85"_s});
    saveCutoffLines(db, {u"初一"_s, u"数学"_s, u"90"_s, u"75"_s, u"60"_s});
    saveCutoffLines(db, {u"初一"_s, u"语文"_s, u"7.5"_s, u"99."_s, u" 60 "_s});
    const QList<QVariantList> expected = {{QStringLiteral("语文"), 7.5, 99.0, 60.0},
                                          {QStringLiteral("数学"), 90.0, 75.0, 60.0}};
    EXPECT_EQ(rows(), expected);
}

// A LIKE or a case-blind comparison would let english or Eng% touch the English row; three rows
// and the first one's 90 rule that out.
TEST_F(CutoffSave, MatchesTheSubjectExactly) {
    saveCutoffLines(db, {u"初一"_s, u"English"_s, u"90"_s, u"80"_s, u"60"_s});
    saveCutoffLines(db, {u"初一"_s, u"english"_s, u"70"_s, u"60"_s, u"50"_s});
    saveCutoffLines(db, {u"初一"_s, u"Eng%"_s, u"1"_s, u"2"_s, u"3"_s});
    EXPECT_EQ(rows().size(), 3);
    EXPECT_EQ(rows().at(0).at(1).toDouble(), 90.0);
}

// The first refused save has a good 95 before its bad 1.., so the kept 90 shows that no part of a
// refused input reaches the row.
TEST_F(CutoffSave, StoresNothingOnRefusedInput) {
    saveCutoffLines(db, {u"初一"_s, u"语文"_s, u"90"_s, u"80"_s, u"60"_s});
    EXPECT_THROW(saveCutoffLines(db, {u"初一"_s, u"语文"_s, u"95"_s, u"1.."_s, u"60"_s}), AppError);
    EXPECT_THROW(saveCutoffLines(db, {u"初一"_s, u"数学"_s, u"95"_s, u""_s, u"60"_s}), AppError);
    EXPECT_THROW(saveCutoffLines(db, {u""_s, u"数学"_s, u"95"_s, u"80"_s, u"60"_s}), AppError);
    const QList<QVariantList> expected = {{QStringLiteral("语文"), 90.0, 80.0, 60.0}};
    EXPECT_EQ(rows(), expected);
}

} // namespace
