/*
 * Checks how the rows of one subject's score table are picked, ordered, completed and shown. The
 * find functions turn a base query into one with its own condition, bound values, class codes and
 * order; the tests run it on a small SQLite database and compare the exam numbers that come back.
 * completeScoreTable is the function here that writes: it inserts examinees missing from the score
 * table and refreshes names from the system database, and its tests demand that it takes effect
 * whole or not at all. The last test opens such queries in the paged grid model.
 */
#include "data/data_functions.h"
#include "data/paged_rows_model.h"
#include "data/sql.h"
#include "stats/scores/single_subject.h"
#include "tests/stats/subject_query_fixture.h"
#include "tests/support/recording_run.h"

#include <QAbstractItemModelTester>
#include <QSet>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Reads the literals as UTF-8, so expected rows may hold Chinese names.
QStringList list(std::initializer_list<const char *> items) {
    QStringList out;
    for (const char *item : items)
        out << QString::fromUtf8(item);
    return out;
}

// --- Pattern find ------------------------------------------------------------------------------

struct PatternCase {
    const char *name;
    const char *pattern;
    // Empty means no restriction to classes.
    QStringList classes;
    QStringList expected; // in exam-number order
};

void PrintTo(const PatternCase &c, std::ostream *os) {
    *os << c.name;
}

class PatternFind : public ::testing::TestWithParam<PatternCase> {
protected:
    // The class is taken from the third and fourth characters. The numbers have four, five, seven
    // and eight characters, so a star that matched none or several would show: 01010011 fits
    // 010100* only if the star takes two characters.
    void SetUp() override {
        for (const char *kh :
             {"0101", "01011", "0101001", "0101002", "0102001", "0102011", "01010011", "0_01001"})
            dbs.addScore(QString::fromLatin1(kh), QString::fromLatin1(kh).mid(2, 2), 80);
    }
    SubjectDbs dbs;
};

TEST_P(PatternFind, MatchesTheWholeNumberOneCharacterPerStar) {
    const PatternCase &c = GetParam();
    const SubjectQuery query = patternRows(SubjectDbs::subjectOne(), QString::fromLatin1(c.pattern),
                                           c.classes, SubjectOrder::ExamNumber);
    EXPECT_EQ(dbs.examNumbers(query), c.expected);
    // The query must keep the ticked codes beside its condition, as the class label is built from
    // them.
    EXPECT_EQ(query.classCodes, c.classes);
}

// Read as a LIKE wildcard, the underscore in 0_01001 would also find 0101001, and 0101% would find
// all five numbers that begin with 0101. In RestrictedToClasses, 0101001 fits the pattern as well
// and is kept out by its class alone.
INSTANTIATE_TEST_SUITE_P(
    Table, PatternFind,
    ::testing::Values(
        // Four digits and one star: exactly five characters; a star never matches nothing.
        PatternCase{"FourDigitsOneStar", "0101*", {}, list({"01011"})},
        PatternCase{"StarsInside", "01*2*01", {}, list({"0102001"})},
        PatternCase{"TrailingStars", "010100*", {}, list({"0101001", "0101002"})},
        PatternCase{"StarsOnly", "****", {}, list({"0101"})}, PatternCase{"NoMatch", "9*", {}, {}},
        // Typed characters match only themselves, the LIKE wildcards included.
        PatternCase{"UnderscoreIsLiteral", "0_01001", {}, list({"0_01001"})},
        PatternCase{"PercentIsLiteral", "0101%", {}, {}},
        PatternCase{"RestrictedToClasses", "010*0*1", list({"02"}), list({"0102001", "0102011"})},
        PatternCase{"TwoClasses", "01*****", list({"01", "02"}),
                    list({"0101001", "0101002", "0102001", "0102011"})}),
    [](const ::testing::TestParamInfo<PatternCase> &testCase) { return std::string(testCase.param.name); });

// --- Range find --------------------------------------------------------------------------------

struct RangeCase {
    const char *name;
    const char *from;
    const char *to;
    // The exact message expected for a refused pair of bounds; a missing bound and a bad one have
    // different messages.
    QString refusal;      // empty: the range runs
    QStringList expected; // rows found, in kh order (text order)
};

void PrintTo(const RangeCase &c, std::ostream *os) {
    *os << c.name;
}

class RangeFind : public ::testing::TestWithParam<RangeCase> {
protected:
    // The numbers run from one to eighteen digits, so comparing them as plain text, as 32-bit
    // integers or as doubles would give wrong ranges.
    void SetUp() override {
        for (const char *kh : {"9", "10", "999999999", "1000000000", "2147483648", "4294967296", "9999999999",
                               "123456789012345678", "123456789012345679", "999999999999999999"})
            dbs.addScore(QString::fromLatin1(kh), QVariant(), 80);
    }
    SubjectDbs dbs;
};

TEST_P(RangeFind, ComparesDigitStringsByLengthThenDigits) {
    const RangeCase &c = GetParam();
    const QString from = QString::fromLatin1(c.from), to = QString::fromLatin1(c.to);
    // No refusal becomes an empty string here, so one comparison covers both kinds of case.
    EXPECT_EQ(rangeRefusal(from, to).value_or(QString()), c.refusal);
    // A refused pair has no rows to compare, so the query is not run.
    if (!c.refusal.isEmpty())
        return;
    EXPECT_EQ(dbs.examNumbers(rangeRows(SubjectDbs::subjectOne(), from, to, {}, SubjectOrder::ExamNumber)),
              c.expected);
}

// The range test and the sort order differ on purpose: 9 to 10 is a valid range by length, yet the
// rows come back as 10, 9 because the order is by text. NothingBetween would find 2147483648 if 11
// and 99 were compared as text. The two bounds of EighteenDigits differ in the last digit only and
// would become the same double.
INSTANTIATE_TEST_SUITE_P(
    Table, RangeFind,
    ::testing::Values(
        RangeCase{"ShortNumbers", "9", "10", {}, list({"10", "9"})},
        RangeCase{"OneNumber", "10", "10", {}, list({"10"})},
        // Ten digits, past the 32-bit range.
        RangeCase{
            "TenDigits", "1000000000", "4294967296", {}, list({"1000000000", "2147483648", "4294967296"})},
        RangeCase{"AcrossLengths", "999999999", "1000000000", {}, list({"1000000000", "999999999"})},
        RangeCase{"EighteenDigits",
                  "123456789012345678",
                  "123456789012345679",
                  {},
                  list({"123456789012345678", "123456789012345679"})},
        RangeCase{"TenToEighteen",
                  "9999999999",
                  "123456789012345678",
                  {},
                  list({"123456789012345678", "9999999999"})},
        RangeCase{"Everything",
                  "1",
                  "999999999999999999",
                  {},
                  list({"10", "1000000000", "123456789012345678", "123456789012345679", "2147483648",
                        "4294967296", "9", "999999999", "9999999999", "999999999999999999"})},
        RangeCase{"NothingBetween", "11", "99", {}, {}},
        RangeCase{"EndBeforeStart", "10", "9", BadRangeMessage, {}},
        RangeCase{"EndBeforeStartLong", "123456789012345679", "123456789012345678", BadRangeMessage, {}},
        RangeCase{"NoStart", "", "10", NoRangeMessage, {}}, RangeCase{"NoEnd", "10", "", NoRangeMessage, {}},
        RangeCase{"NotDigits", "1a", "20", BadRangeMessage, {}}),
    [](const ::testing::TestParamInfo<RangeCase> &testCase) { return std::string(testCase.param.name); });

// Only the sign of the result is checked. Length decides first, so eighteen nines are greater than
// seventeen; digits decide between numbers of equal length.
TEST(CompareExamNumbers, ShorterFirstThenDigitByDigit) {
    EXPECT_LT(compareExamNumbers(QStringLiteral("9"), QStringLiteral("10")), 0);
    EXPECT_GT(compareExamNumbers(QStringLiteral("999999999999999999"), QStringLiteral("99999999999999999")),
              0);
    EXPECT_EQ(compareExamNumbers(QStringLiteral("0101001"), QStringLiteral("0101001")), 0);
    EXPECT_LT(compareExamNumbers(QStringLiteral("0101001"), QStringLiteral("0101002")), 0);
}

// 0102001 lies between the bounds, so only the class restriction can remove it.
TEST(RangeRows, RestrictsToTickedClassesAndKeepsTheBoundsAsValues) {
    SubjectDbs dbs;
    dbs.addScore(QStringLiteral("0101001"), QStringLiteral("01"), 70);
    dbs.addScore(QStringLiteral("0102001"), QStringLiteral("02"), 80);
    dbs.addScore(QStringLiteral("0103001"), QStringLiteral("03"), 90);
    const SubjectQuery query =
        rangeRows(SubjectDbs::subjectOne(), QStringLiteral("0101001"), QStringLiteral("0103001"),
                  list({"01", "03"}), SubjectOrder::ExamNumber);
    EXPECT_EQ(dbs.examNumbers(query), list({"0101001", "0103001"}));
    // Typed text never enters the statement.
    EXPECT_FALSE(query.where.contains(QStringLiteral("0101001")));
    // The bound travels as a bound value instead, so anyone who runs the statement must pass the
    // values with it.
    EXPECT_TRUE(query.values.contains(QStringLiteral("0103001")));
}

// --- Orders ------------------------------------------------------------------------------------

class Orders : public ::testing::Test {
protected:
    // Ranks run against the exam numbers, so a wrong sort column changes the result. The last row
    // has neither class nor rank.
    void SetUp() override {
        // kh, class, score, grade rank, class rank; the absentees have no ranks.
        dbs.addScore(QStringLiteral("0102001"), QStringLiteral("02"), 90, 1, 1);
        dbs.addScore(QStringLiteral("0101002"), QStringLiteral("01"), 80, 2, 1);
        dbs.addScore(QStringLiteral("0101001"), QStringLiteral("01"), 70, 3, 2);
        dbs.addScore(QStringLiteral("0102003"), QStringLiteral("02"), 0);
        dbs.addScore(QStringLiteral("0101003"), QStringLiteral("01"), 0);
        dbs.addScore(QStringLiteral("0109001"), QVariant(), 0);
    }
    SubjectDbs dbs;
};

// SQLite sorts NULL before any value, which puts rows without a rank first; ties among them fall
// back to the exam number.
TEST_F(Orders, EachOrderPutsRowsWithoutRankFirst) {
    const SubjectQuery base = SubjectDbs::subjectOne();
    EXPECT_EQ(dbs.examNumbers(classRows(base, {}, SubjectOrder::ExamNumber)),
              list({"0101001", "0101002", "0101003", "0102001", "0102003", "0109001"}));
    EXPECT_EQ(dbs.examNumbers(classRows(base, {}, SubjectOrder::GradeRank)),
              list({"0101003", "0102003", "0109001", "0102001", "0101002", "0101001"}));
    // Class rank orders by class first: the row without a class leads, then class 01 with its
    // absentee, rank 1 and rank 2, then class 02 in the same way.
    EXPECT_EQ(dbs.examNumbers(classRows(base, {}, SubjectOrder::ClassRank)),
              list({"0109001", "0101003", "0101002", "0101001", "0102003", "0102001"}));
    EXPECT_EQ(dbs.examNumbers(classRows(base, list({"02"}), SubjectOrder::GradeRank)),
              list({"0102003", "0102001"}));
}

TEST_F(Orders, DerivedTableSeesTheRowsOfTheQuery) {
    // Three rows match, with scores 70, 80 and 0, and the helper joins the columns with a bar:
    // 3|80|0.
    const SubjectQuery query = patternRows(SubjectDbs::subjectOne(), QStringLiteral("0101***"), list({"01"}),
                                           SubjectOrder::GradeRank);
    EXPECT_EQ(
        dbs.rows(QStringLiteral("select count(*), max(zcj), min(zcj) from ") + query.derived(), query.values),
        list({"3|80|0"}));
    // The same restriction and order over another table with the same columns.
    dbs.exec(QStringLiteral("create table bzfdk as select kh, xm, bjdm, zcj, njmc, bjmc from cj1"));
    // Table and column list are replaced, while the condition still needs the same bound values.
    // By grade rank the absentee comes first, then ranks 2 and 3.
    EXPECT_EQ(dbs.rows(query.sqlOn(QStringLiteral("bzfdk"), QStringLiteral("kh")), query.values),
              list({"0101003", "0101002", "0101001"}));
}

TEST_F(Orders, ClassListOffsForAllRowsKeepsTheOrderAndDropsFinds) {
    SubjectQuery found =
        patternRows(SubjectDbs::subjectOne(), QStringLiteral("0101***"), {}, SubjectOrder::ClassRank);
    // Condition and values must go together, or the values would no longer match the placeholders
    // of the statement. The order returns from class rank to exam number.
    const SubjectQuery every = allRows(found);
    EXPECT_TRUE(every.where.isEmpty());
    EXPECT_TRUE(every.values.isEmpty());
    EXPECT_EQ(every.order, SubjectOrder::ExamNumber);
    EXPECT_EQ(dbs.examNumbers(every).size(), 6);
}

// --- Absentee rows and names -------------------------------------------------------------------

class Absentees : public ::testing::Test {
protected:
    // Of the four names, 0101001 already has a score under a different name, so three are missing
    // from the score table. 0109009 has a score but no entry in the name table, and 01 is too
    // short to contain a class.
    void SetUp() override {
        dbs.execSys(
            QStringLiteral("create table xmk1 (kh varchar(20) primary key not null, ksname varchar(20))"));
        dbs.execSys(QStringLiteral("insert into xmk1 values ('0101001','张三'),('0102002','李四'),"
                                   "('0103003','王五'),('01','短号')"));
        dbs.addScore(QStringLiteral("0101001"), QStringLiteral("01"), 88, 1, 1, QStringLiteral("张山"));
        dbs.addScore(QStringLiteral("0109009"), QStringLiteral("09"), 77, 2, 1, QStringLiteral("赵六"));
    }
    // In the result a tilde stands for NULL and nothing between two bars for an empty text.
    QStringList table() {
        return dbs.rows(QStringLiteral("select kh, xm, bjdm, zcj, njmc, bjmc from cj1 order by kh"));
    }
    SubjectDbs dbs;
};

TEST_F(Absentees, AddsEachMissingExamineeOnceWithTheClassOfHisNumber) {
    // Start 2 counts from zero, so 0102002 gives class 02.
    const ClassPlace place{2, 2};
    EXPECT_EQ(completeScoreTable(dbs.grade(), dbs.sys(), QStringLiteral("1"), QStringLiteral("1"), place), 3);
    // Absentees get score 0 and no ranks. 01 ends before the class position and gets an empty
    // class, not NULL. 0101001 takes the name from the name table, while 0109009 keeps its own.
    const QStringList expected = list({"01|短号||0|~|~", "0101001|张三|01|88|1|1", "0102002|李四|02|0|~|~",
                                       "0103003|王五|03|0|~|~", "0109009|赵六|09|77|2|1"});
    EXPECT_EQ(table(), expected);
    // Choosing the subject again adds nothing and writes no row.
    const QStringList changes = dbs.rows(QStringLiteral("select total_changes()"));
    EXPECT_EQ(completeScoreTable(dbs.grade(), dbs.sys(), QStringLiteral("1"), QStringLiteral("1"), place), 0);
    EXPECT_EQ(table(), expected);
    EXPECT_EQ(dbs.rows(QStringLiteral("select total_changes()")), changes);
    // The class list never shows an empty code.
    EXPECT_EQ(subjectClassCodes(dbs.grade(), QStringLiteral("1")), list({"01", "02", "03", "09"}));
    // The system database is no longer attached, and no work table is left.
    EXPECT_EQ(dbs.rows(QStringLiteral("select count(*) from pragma_database_list where name = 'sysdata'")),
              list({"0"}));
    EXPECT_EQ(dbs.rows(QStringLiteral("select count(*) from sqlite_master where name = 'temp'")),
              list({"0"}));
}

TEST_F(Absentees, WithoutAClassPlaceTheyGetNoClass) {
    // With no class place the class is NULL for all three, unlike the empty text that the short
    // number gets when a place is given.
    EXPECT_EQ(completeScoreTable(dbs.grade(), dbs.sys(), QStringLiteral("1"), QStringLiteral("1"), {}), 3);
    EXPECT_EQ(dbs.rows(QStringLiteral("select kh, bjdm from cj1 where zcj = 0 order by kh")),
              list({"01|~", "0102002|~", "0103003|~"}));
}

TEST_F(Absentees, CorrectedNameShowsOnTheNextChoice) {
    // The first call stores the old name; the second must notice that it changed in the system
    // database although no examinee is missing any more.
    completeScoreTable(dbs.grade(), dbs.sys(), QStringLiteral("1"), QStringLiteral("1"), {});
    dbs.execSys(QStringLiteral("update xmk1 set ksname = '张叁' where kh = '0101001'"));
    completeScoreTable(dbs.grade(), dbs.sys(), QStringLiteral("1"), QStringLiteral("1"), {});
    EXPECT_EQ(dbs.rows(QStringLiteral("select xm from cj1 where kh = '0101001'")), list({"张叁"}));
}

TEST_F(Absentees, WithoutANameTableNothingChanges) {
    // The fixture creates xmk1 only, so there is no name table for 2. That counts as nothing
    // added, not as an error.
    EXPECT_EQ(completeScoreTable(dbs.grade(), dbs.sys(), QStringLiteral("1"), QStringLiteral("2"), {2, 2}),
              0);
    EXPECT_EQ(table().size(), 2);
}

// Completing a large grade shows its progress to the end; stopped halfway it leaves the score table
// as it was, absentees and names alike.
TEST_F(Absentees, ProgressToTheEndAndAStopChangesNothing) {
    // Adds the examinees 05000001 to 05040000.
    dbs.execSys(
        QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 40000) "
                       "insert into xmk1 select printf('05%06d', i), '考生' || i from n"));
    // Scores exist for the even numbers only, under an outdated name. That leaves 20000 rows to
    // insert and 20000 names to refresh, so both statements run long enough to report progress.
    dbs.exec(
        QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000) "
                       "insert into cj1 (kh, xm, bjdm, zcj) select printf('05%06d', i * 2), '旧名', '05', 60 "
                       "from n"));
    const QStringList before = table();
    RecordingRun stopping;
    // Asks for the stop once the reported progress has gone past 40.
    stopping.cancelAfterValue(40);
    // A stopped run returns no value, so callers can tell it from a run that added 0 rows.
    EXPECT_EQ(
        completeScoreTable(dbs.grade(), dbs.sys(), QStringLiteral("1"), QStringLiteral("1"), {}, stopping),
        std::nullopt);
    EXPECT_GE(stopping.values.last(), 40);
    EXPECT_LT(stopping.values.last(), 60) << "stopped at the first step past 40";
    EXPECT_EQ(table(), before);

    // Running again on the same connections also shows that the stop left nothing behind that
    // blocks a later call.
    RecordingRun run;
    // The 3 absentees of the fixture and the 20000 odd numbers.
    EXPECT_EQ(completeScoreTable(dbs.grade(), dbs.sys(), QStringLiteral("1"), QStringLiteral("1"), {}, run),
              std::optional<int>(3 + 20000));
    // The range is set once for the whole run, so the two statements share one scale and the bar
    // does not start over.
    ASSERT_EQ(run.ranges, (QList<std::pair<int, int>>{{0, 100}}));
    EXPECT_TRUE(std::is_sorted(run.values.cbegin(), run.values.cend()));
    EXPECT_GE(QSet<int>(run.values.cbegin(), run.values.cend()).size(), 6) << "the bar moves";
    // The value before the final 100 must already be high; a bar that jumped to the end after the
    // first statement would fail here.
    EXPECT_GE(run.values.value(run.values.size() - 2), 75) << "and moves through both statements";
    EXPECT_EQ(run.values.last(), 100);
    // All 20000 outdated names were replaced in the same run.
    EXPECT_EQ(dbs.rows(QStringLiteral("select count(*) from cj1 where xm = '旧名'")), list({"0"}));
}

// The trigger fires on updates alone, so the insert succeeds before the refresh fails on 0101001.
// SQLite's abort undoes just the failing statement; taking back the inserted rows is up to
// completeScoreTable.
TEST_F(Absentees, AFailingStatementChangesNothing) {
    // A trigger that refuses the name refresh: the inserted absentees must go with it.
    dbs.exec(QStringLiteral(
        "create trigger refuse before update on cj1 begin select raise(abort, 'refused'); end"));
    EXPECT_THROW(completeScoreTable(dbs.grade(), dbs.sys(), QStringLiteral("1"), QStringLiteral("1"), {2, 2}),
                 DbError);
    EXPECT_EQ(table().size(), 2);
    // The system database must be detached on the error path too, or it would stay attached to the
    // connection.
    EXPECT_EQ(dbs.rows(QStringLiteral("select count(*) from pragma_database_list where name = 'sysdata'")),
              list({"0"}));
}

// The start is the sum of the lengths before the class element, here the 2 of the grade. With no
// class element the place counts as not set, which is the case where absentees get no class.
TEST(ClassPlace, FollowsTheElementsBeforeTheClass) {
    const QVector<TElement> elements = {{GradeElement, 2}, {ClassElement, 3}, {SequenceElement, 3}};
    const ClassPlace place = classPlace(elements);
    EXPECT_EQ(place.start, 2);
    EXPECT_EQ(place.length, 3);
    EXPECT_FALSE(classPlace({{GradeElement, 2}, {SequenceElement, 3}}).isPlaced());
}

// --- Titles ------------------------------------------------------------------------------------

TEST(ExportTitle, NamesClassesOnlyWhileTheClassListIsEnabled) {
    // Codes are joined without a separator and followed by one suffix. Both the enabled list and
    // at least one code are needed; otherwise the title ends with the subject.
    const QString grade = QStringLiteral("高一"), subject = QStringLiteral("数学");
    EXPECT_EQ(exportTitle(grade, subject, true, list({"01", "02"})), QStringLiteral("高一数学0102班"));
    EXPECT_EQ(exportTitle(grade, subject, false, list({"01", "02"})), QStringLiteral("高一数学"));
    EXPECT_EQ(exportTitle(grade, subject, true, {}), QStringLiteral("高一数学"));
}

TEST(ClassLabel, EmptyWhileTheClassListIsDisabled) {
    SubjectQuery query = classRows(SubjectDbs::subjectOne(), list({"01", "02"}), SubjectOrder::ExamNumber);
    // The flag belongs to the query and is set after the query is built. Switching it off hides
    // the label although the class codes stay in the query.
    query.classListEnabled = true;
    EXPECT_EQ(query.classLabel(), QStringLiteral("01 02"));
    query.classListEnabled = false;
    EXPECT_TRUE(query.classLabel().isEmpty());
}

// --- The grid model ----------------------------------------------------------------------------

TEST(SubjectRows, ReadsOnlyThePagesShownAndFindsRowsInTheQuery) {
    SubjectDbs dbs;
    {
        // The inner block ends the prepared insert before the model opens its query on the same
        // connection.
        QSqlQuery insert(dbs.grade());
        // One transaction for all 5000 rows; otherwise SQLite would commit each insert separately,
        // which is far slower.
        dbs.exec(QStringLiteral("begin"));
        insert.prepare(QStringLiteral("insert into cj1 (kh, xm, bjdm, zcj, njmc) values (?, ?, ?, ?, ?)"));
        // Row i has exam number 01 plus i in five digits, class i mod 10 and grade rank 5000 - i,
        // so ordering by rank reverses the exam numbers.
        for (int i = 0; i < 5000; ++i) {
            insert.addBindValue(QStringLiteral("01%1").arg(i, 5, 10, QLatin1Char('0')));
            insert.addBindValue(QStringLiteral("考生%1").arg(i));
            insert.addBindValue(QStringLiteral("%1").arg(i % 10, 2, 10, QLatin1Char('0')));
            insert.addBindValue(i % 100);
            insert.addBindValue(5000 - i);
            ASSERT_TRUE(insert.exec());
        }
        dbs.exec(QStringLiteral("commit"));
    }
    PagedRowsModel model;
    // Attached before the first open, so that it also watches the model go from empty to filled.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    model.open(dbs.grade(), (classRows(SubjectDbs::subjectOne(), {}, SubjectOrder::GradeRank)).paged(),
               subjectColumnTitles());
    ASSERT_EQ(model.rowCount(), 5000);
    // i = 4999 has rank 1 and comes first.
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("0104999"));
    EXPECT_EQ(model.headerData(6, Qt::Horizontal).toString(), QStringLiteral("年级名次"));
    // Counting the rows and reading the first one may load one page at most.
    EXPECT_LE(model.heldRows(), PagedRowsModel::PageRows);
    EXPECT_EQ(model.value(4999, subjectColumnOf(QStringLiteral("kh"))).toString(), QStringLiteral("0100000"));
    // The result is a row position in the current order, even for rows on pages not yet loaded: i
    // = 0 has rank 5000 and is row 4999, and i = 4998 has rank 2 and is row 1.
    EXPECT_EQ(model.firstRowWith(QStringLiteral("kh"), QStringLiteral("0100000")), 4999);
    EXPECT_EQ(model.firstRowWith(QStringLiteral("xm"), QStringLiteral("考生4998")), 1);

    // Only the rows of the query are found.
    model.open(dbs.grade(),
               (classRows(SubjectDbs::subjectOne(), list({"03"}), SubjectOrder::ExamNumber)).paged(),
               subjectColumnTitles());
    // Opening again replaces the earlier query. Class 03 has i = 3, 13, 23 and so on, 500 rows, so
    // 0100013 is row 1; 0100004 exists in the table but belongs to class 04 and gives -1.
    EXPECT_EQ(model.rowCount(), 500);
    EXPECT_EQ(model.firstRowWith(QStringLiteral("kh"), QStringLiteral("0100004")), -1);
    EXPECT_EQ(model.firstRowWith(QStringLiteral("kh"), QStringLiteral("0100013")), 1);
    EXPECT_EQ(model.firstRowWith(QStringLiteral("xm"), QStringLiteral("考生0")), -1);
    // Walking every row never holds more than a few pages.
    for (int r = 0; r < model.rowCount(); ++r)
        ASSERT_EQ(model.value(r, subjectColumnOf(QStringLiteral("bjdm"))).toString(), QStringLiteral("03"));
    // Pages must be dropped during the walk, so memory stays bounded by the page limit however
    // many rows the query has.
    EXPECT_LE(model.heldRows(), PagedRowsModel::PageRows * PagedRowsModel::MaxPages);
}

} // namespace
