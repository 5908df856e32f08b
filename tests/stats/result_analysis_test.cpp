/*
 * Tests the score analysis of one subject in three layers. First come the band limits and
 * exam-number patterns, which need no database. Then insertFSD() and createZDL() build the tables
 * FSD and ZDL from the examinees and keys that SetUp writes, and the lists behind single cells of
 * ZDL are checked against the same data. Last come the rules for counts, difficulty, page breaks
 * and titles. The expected figures depend on SetUp, so a new examinee there changes rates in
 * several tests.
 */
#include "analysis_fixture.h"

#include "data/sql.h"
#include "platform/app_error.h"
#include "stats/analysis/analysis_reports.h"
#include "stats/analysis/result_analysis.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// ---- Band settings ----

struct ColumnsCase {
    const char *name;
    BandLimits limits;
    QStringList columns;
};

// GoogleTest finds PrintTo by its argument type and names a failing case by it instead of dumping
// the bytes of the struct.
void PrintTo(const ColumnsCase &c, std::ostream *os) {
    *os << c.name;
}

class BandColumns : public ::testing::TestWithParam<ColumnsCase> {};

TEST_P(BandColumns, FollowTheLimits) {
    EXPECT_EQ(fsdColumnNames(GetParam().limits), GetParam().columns);
}

// Bands run from the lower limit in steps, and a shorter last one fills up to the upper limit:
// from 30 in steps of 20 come 30, 50, 70 and 90, then 90 to 100. Two open columns enclose them,
// below the lower limit and from the upper one on.
INSTANTIATE_TEST_SUITE_P(
    Limits, BandColumns,
    ::testing::Values(ColumnsCase{"Defaults",
                                  {100, 30, 10},
                                  {u"班级代码"_s, u"30分以下"_s, u"30至40"_s, u"40至50"_s, u"50至60"_s,
                                   u"60至70"_s, u"70至80"_s, u"80至90"_s, u"90至100"_s, u"100分以上"_s}},
                      ColumnsCase{"RemainderBand",
                                  {100, 30, 20},
                                  {u"班级代码"_s, u"30分以下"_s, u"30至50"_s, u"50至70"_s, u"70至90"_s,
                                   u"90至100"_s, u"100分以上"_s}},
                      ColumnsCase{"OneFullBandAndWidthOne",
                                  {100, 30, 69},
                                  {u"班级代码"_s, u"30分以下"_s, u"30至99"_s, u"99至100"_s, u"100分以上"_s}}),
    [](const ::testing::TestParamInfo<ColumnsCase> &c) { return std::string(c.param.name); });

struct RefusalCase {
    const char *name;
    const char *upper, *lower, *step;
    QString message; // empty: accepted
};

void PrintTo(const RefusalCase &c, std::ostream *os) {
    *os << c.name;
}

class BandRefusal : public ::testing::TestWithParam<RefusalCase> {};

// The first check that fails decides the message: empty fields, then a step as wide as the span,
// then a step of 0, then the number of bands. Limits of 50 and 50 leave a span of 0, so even step
// 1 is too wide. Step 0 passes the width check and is caught by the next one.
TEST_P(BandRefusal, ChecksInOrder) {
    const RefusalCase &c = GetParam();
    const auto refusal = bandSettingsRefusal(QString::fromLatin1(c.upper), QString::fromLatin1(c.lower),
                                             QString::fromLatin1(c.step));
    // An accepted setting has no message and is compared as an empty string.
    EXPECT_EQ(refusal.value_or(QString()), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, BandRefusal,
    ::testing::Values(RefusalCase{"Defaults", "100", "30", "10", {}},
                      RefusalCase{"StepOneBelowSpan", "100", "30", "69", {}},
                      RefusalCase{"BlankUpper", " ", "30", "10", BandsEmptyMessage},
                      RefusalCase{"EmptyLower", "100", "", "10", BandsEmptyMessage},
                      RefusalCase{"EmptyStep", "100", "30", "", BandsEmptyMessage},
                      RefusalCase{"StepEqualsSpan", "100", "30", "70", BandStepTooWideMessage},
                      RefusalCase{"StepWider", "100", "30", "80", BandStepTooWideMessage},
                      RefusalCase{"UpperEqualsLower", "50", "50", "1", BandStepTooWideMessage},
                      RefusalCase{"UpperBelowLower", "30", "100", "10", BandStepTooWideMessage},
                      RefusalCase{"ZeroStep", "100", "30", "0", BandStepNotPositiveMessage},
                      RefusalCase{"TooManyBands", "100000", "0", "1", TooManyBandsMessage}),
    [](const ::testing::TestParamInfo<RefusalCase> &c) { return std::string(c.param.name); });

// Text that is filled in but is no whole number throws, while an empty field gives a refusal
// message. The last value has only digits but does not fit a 32-bit int.
TEST(BandLimitsText, PastedTextThatIsNoWholeNumberIsAConversionError) {
    EXPECT_THROW(bandSettingsRefusal(u"100"_s, u"30.5"_s, u"10"_s), AppError);
    EXPECT_THROW(bandSettingsRefusal(u"1e2"_s, u"30"_s, u"10"_s), AppError);
    EXPECT_THROW(parseBandLimits(u"99999999999"_s, u"0"_s, u"1"_s), AppError);
}

// ---- Exam-number patterns ----

TEST(KhPattern, OnlyTheStarIsAWildcard) {
    // The star stands for exactly one character, which is ? in SQLite's GLOB. A typed ? or [ is
    // put in brackets to match itself; ], % and _ have no special meaning there and stay as they
    // are.
    EXPECT_EQ(khGlobPattern(u" 2*01 "_s), u"2?01"_s);
    EXPECT_EQ(khGlobPattern(u"2?[1]%_"_s), u"2[?][[]1]%_"_s);
}

// ---- Tables over a grade database ----

class Analysis : public ::testing::Test {
protected:
    void SetUp() override {
        g.scoreTable(u"0"_s);
        // Paper A: five questions, one without key.
        g.key(u"0"_s, u'A', {u"AB"_s, u"C"_s, u"."_s, u"E"_s, u"AE"_s});
        // Paper B: six questions, longer than key A.
        g.key(u"0"_s, u'B', {u"D"_s, u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"ABCD"_s});
        // Seven examinees have paper A, three have paper B and one was absent. 1006 has an empty
        // answer string and 1007 none at all; the tests below depend on that difference.
        const QString A = u"A卷"_s, B = u"B卷"_s;
        g.examinee(u"0"_s, u"1001"_s, u"甲"_s, u"01"_s, A, u"HCAEQ"_s, 85);
        g.examinee(u"0"_s, u"1002"_s, u"乙"_s, u"01"_s, A, u"hCA.q"_s, 40);
        g.examinee(u"0"_s, u"1003"_s, u"丙"_s, u"01"_s, A, u"ADBE>"_s, 30);
        g.examinee(u"0"_s, u"1004"_s, u"丁"_s, u"01"_s, A, u"HDA"_s, 29.5);
        g.examinee(u"0"_s, u"1005"_s, u"戊"_s, u"01"_s, A, u"BC_EQ"_s, 100);
        g.examinee(u"0"_s, u"1006"_s, u"己"_s, u"02"_s, A, u""_s, 99.9);
        g.examinee(u"0"_s, u"1007"_s, u"庚"_s, u"02"_s, A, QVariant(), QVariant());
        g.examinee(u"0"_s, u"2001"_s, u"辛"_s, u"02"_s, B, u"DABCDO"_s, 50);
        g.examinee(u"0"_s, u"2002"_s, u"壬"_s, u"02"_s, B, u"DABCDN"_s, 150);
        g.examinee(u"0"_s, u"2003"_s, u"癸"_s, u"02"_s, B, u"AAB"_s, 39.9);
        g.examinee(u"0"_s, u"2_01"_s, u"缺"_s, u"02"_s, u"缺考"_s, u""_s, 0);
    }

    // Sorted by ID, so the rows come in the order of the questions, paper A before B.
    QStringList zdl() { return g.rows(u"SELECT * FROM ZDL ORDER BY ID"_s); }
    static QStringList khs(const QVector<ListedExaminee> &list) {
        QStringList out;
        for (const ListedExaminee &e : list)
            out << e.kh;
        return out;
    }

    AnalysisDb g;
};

TEST_F(Analysis, BandTableCountsBoundariesAbsenteesAndNoTotal) {
    insertFSD(g.db(), u"cj0"_s, {100, 30, 10}, {u"01"_s, u"02"_s}, {});
    EXPECT_EQ(g.rows(u"SELECT * FROM FSD"_s),
              (QStringList{// 29.5 below, 30 and 40 start their bands, 85, 100 at the upper limit.
                           u"01|1|1|1|0|0|0|1|0|1"_s,
                           // 0 of the absentee below; 39.9, 50, 99.9, 150; no total counts nowhere.
                           u"02|1|1|0|1|0|0|0|1|1"_s}));
}

TEST_F(Analysis, BandTableReadsAScoreStoredAsTextWholeOrAsZero) {
    // Text the score column cannot take as a number stays text: read whole, " 45 " is 45; "45abc"
    // is no number and counts as 0, not as its leading digits.
    g.examinee(u"0"_s, u"3001"_s, u"子"_s, u"03"_s, u"A卷"_s, u"A"_s, u" 45 "_s);
    g.examinee(u"0"_s, u"3002"_s, u"丑"_s, u"03"_s, u"A卷"_s, u"A"_s, u"45abc"_s);
    // Makes sure that SQLite really kept the value as text; otherwise the test would not reach the
    // case it is about.
    ASSERT_EQ(g.rows(u"SELECT typeof(zcj) FROM cj0 WHERE kh = '3002'"_s), QStringList{u"text"_s});
    insertFSD(g.db(), u"cj0"_s, {100, 30, 10}, {u"03"_s}, {});
    EXPECT_EQ(g.rows(u"SELECT * FROM FSD"_s), QStringList{u"03|1|0|1|0|0|0|0|0|0"_s});
}

TEST_F(Analysis, BandTableIsRebuiltForOtherLimitsOneClassAndAPattern) {
    insertFSD(g.db(), u"cj0"_s, {100, 30, 10}, {u"01"_s, u"02"_s}, {});
    // "_" in the pattern matches only itself: the absentee "2_01" alone, not 2001.
    insertFSD(g.db(), u"cj0"_s, {100, 30, 20}, {u"02"_s}, u"2_01"_s);
    // Step 20 needs fewer columns than step 10, so the table has to be made anew and not just
    // emptied.
    EXPECT_EQ(g.rows(u"SELECT name FROM pragma_table_info('FSD') ORDER BY cid"_s),
              (QStringList{u"班级代码"_s, u"30分以下"_s, u"30至50"_s, u"50至70"_s, u"70至90"_s, u"90至100"_s,
                           u"100分以上"_s}));
    EXPECT_EQ(g.rows(u"SELECT * FROM FSD"_s), QStringList{u"02|1|0|0|0|0|0"_s});
    // The star matches any character, so 2001 with 50 joins the absentee with 0.
    insertFSD(g.db(), u"cj0"_s, {100, 30, 20}, {u"02"_s}, u"2*01"_s);
    EXPECT_EQ(g.rows(u"SELECT * FROM FSD"_s), QStringList{u"02|1|0|1|0|0|0"_s});
}

TEST_F(Analysis, PerQuestionGoldenTable) {
    const ZdlResult result = createZDL(g.db(), u"0"_s, u"cj0"_s, {});
    EXPECT_TRUE(result.messages.isEmpty());
    // Five questions of paper A and six of paper B.
    EXPECT_EQ(result.rows, 11);
    // ID|题号|答案|正答率|A|B|C|D|AB|AC|AD|BC|BD|CD|ABC|ABD|ACD|BCD|ABCD
    const QString none = u"|0/0%"_s;
    // The rates divide by all seven examinees of paper A, with 1007 included: 3 / 7 is 42.85 and
    // is cut to 42.8. A3 has no key, so its rate is 0 though its answers are counted. A4 and A5
    // have rates but empty columns, because E and AE have no column. The IDs run on from paper A
    // to paper B.
    EXPECT_EQ(zdl(), (QStringList{
                         u"1|A1|AB|42.8|1/14.2%|1/14.2%|0/0%|0/0%|3/42.8%"_s + none.repeated(10),
                         u"2|A2|C|42.8|0/0%|0/0%|3/42.8%|2/28.5%"_s + none.repeated(11),
                         u"3|A3|...|0|3/42.8%|1/14.2%|0/0%|0/0%"_s + none.repeated(11),
                         u"4|A4|E|42.8|0/0%"_s + none.repeated(14),
                         u"5|A5|AE|42.8|0/0%"_s + none.repeated(14),
                         u"6|B1|D|66.6|1/33.3%|0/0%|0/0%|2/66.6%"_s + none.repeated(11),
                         u"7|B2|A|100|3/100%"_s + none.repeated(14),
                         u"8|B3|B|100|0/0%|3/100%"_s + none.repeated(13),
                         u"9|B4|C|66.6|0/0%|0/0%|2/66.6%"_s + none.repeated(12),
                         u"10|B5|D|66.6|0/0%|0/0%|0/0%|2/66.6%"_s + none.repeated(11),
                         u"11|B6|ABCD|33.3|0/0%"_s + none.repeated(12) + u"|1/33.3%|1/33.3%"_s,
                     }));
}

TEST_F(Analysis, PaperBRowsOnlyWhenAPaperBExamineeIsCounted) {
    // The filter is class and exam-number pattern. Class 01 has paper A alone, so the rows of B
    // are left out although its key exists.
    createZDL(g.db(), u"0"_s, u"cj0"_s, {u"01"_s, {}});
    const QStringList rows = zdl();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_TRUE(rows.last().startsWith(u"5|A5|"_s));
    // Only the class's five examinees count: 3 of 5 answered AB.
    EXPECT_TRUE(rows.first().startsWith(u"1|A1|AB|60|1/20%|1/20%|0/0%|0/0%|3/60%|"_s))
        << rows.first().toStdString();

    // "200*" leaves 2001 to 2003, all with paper B. The IDs then start at 1 with B1.
    createZDL(g.db(), u"0"_s, u"cj0"_s, {{}, u"200*"_s});
    ASSERT_EQ(zdl().size(), 6);
    EXPECT_TRUE(zdl().first().startsWith(u"1|B1|D|66.6|"_s));
}

TEST_F(Analysis, AMissingKeyIsReportedAndTheOtherPaperStillCounted) {
    g.exec(u"DROP TABLE \"0A\""_s);
    const ZdlResult result = createZDL(g.db(), u"0"_s, u"cj0"_s, {});
    EXPECT_EQ(result.messages, QStringList{KeyNotLoadedMessage});
    // The six questions of paper B.
    EXPECT_EQ(result.rows, 6);
}

TEST_F(Analysis, ChoiceDrillDownListsTheCodeWithoutRegardToCase) {
    // 1002 answered with a small h, which counts like H.
    EXPECT_EQ(khs(choiceList(g.db(), u"cj0"_s, u'A', 1, u'H', {})),
              (QStringList{u"1001"_s, u"1002"_s, u"1004"_s}));
    // 1004 has three answers and therefore none to question 5.
    EXPECT_EQ(khs(choiceList(g.db(), u"cj0"_s, u'A', 5, u'Q', {})),
              (QStringList{u"1001"_s, u"1002"_s, u"1005"_s}));
    EXPECT_EQ(khs(choiceList(g.db(), u"cj0"_s, u'B', 6, u'O', {})), QStringList{u"2001"_s});
    EXPECT_EQ(khs(choiceList(g.db(), u"cj0"_s, u'A', 1, u'H', {{}, u"100*"_s})).size(), 3);
    // On paper A class 02 has one empty answer string and one that is NULL, so nobody is listed.
    EXPECT_TRUE(choiceList(g.db(), u"cj0"_s, u'A', 1, u'H', {u"02"_s, {}}).isEmpty());
}

TEST_F(Analysis, RightAndWrongListsMatchTheRateAndTheFilter) {
    const auto list = [&](int q, const QString &key, bool right, const AnalysisFilter &filter = {}) {
        return khs(rightWrongList(g.db(), u"cj0"_s, u'A', q, key, filter, right));
    };
    // Right as the table counts it (h is AB); the empty answer string is wrong, a null one in neither.
    EXPECT_EQ(list(1, u"AB"_s, true), (QStringList{u"1001"_s, u"1002"_s, u"1004"_s}));
    // Three right and three wrong make six, while the rate in ZDL divides by seven: 1007, whose
    // answers are NULL, is in neither list.
    EXPECT_EQ(list(1, u"AB"_s, false), (QStringList{u"1003"_s, u"1005"_s, u"1006"_s}));
    // A question without key: nobody right, everyone with an answer string wrong.
    EXPECT_TRUE(list(3, NoKeyAnswer, true).isEmpty());
    // 1001 to 1006; that three of them answered A does not matter when there is no key.
    EXPECT_EQ(list(3, NoKeyAnswer, false).size(), 6);
    // The same exam-number filter as the table.
    EXPECT_EQ(list(1, u"AB"_s, false, {{}, u"100*"_s}), (QStringList{u"1003"_s, u"1005"_s, u"1006"_s}));
    EXPECT_EQ(list(1, u"AB"_s, false, {u"02"_s, {}}), QStringList{u"1006"_s});
    // AE is right when the key is AE though no column counts it.
    EXPECT_EQ(list(5, u"AE"_s, true), (QStringList{u"1001"_s, u"1002"_s, u"1005"_s}));
}

// ---- Codes and counts ----

TEST(Counts, TruncateToOneDecimal) {
    // The rate is cut after one decimal and not rounded: 2 of 3 is 66.66 and gives 66.6. A whole
    // number is written without a decimal.
    EXPECT_EQ(countText(1, 3), u"1/33.3%"_s);
    EXPECT_EQ(countText(2, 3), u"2/66.6%"_s);
    EXPECT_EQ(countText(3, 6), u"3/50%"_s);
    EXPECT_EQ(countText(0, 4), u"0/0%"_s);
    EXPECT_EQ(countText(2, 7), u"2/28.5%"_s);
    EXPECT_DOUBLE_EQ(rightRate(2, 3), 66.6);
}

TEST(Counts, ColumnsAndTheirCodes) {
    // The number is the place among the fifteen answer columns, counted from 0: A to D take 0 to
    // 3, AB is 4, AC is 5 and ABCD is 14.
    EXPECT_EQ(choiceColumn(u'H'), 4);
    EXPECT_EQ(choiceColumn(u'h'), 4);
    EXPECT_EQ(choiceColumn(u'P'), 5);
    EXPECT_EQ(choiceColumn(u'O'), 14);
    // E and Q can be right answers, yet they have no column of their own, so like the marks they
    // give -1.
    for (QChar none : {u'E', u'Q', u'.', u'>', u'_'})
        EXPECT_EQ(choiceColumn(none), -1);
    EXPECT_EQ(choiceLetters(u"答AB人数"_s), u"AB"_s);
    // Titles that are not answer columns give an empty string.
    EXPECT_EQ(choiceLetters(u"正答率"_s), QString());
    EXPECT_EQ(choiceLetters(u"题号"_s), QString());
    EXPECT_EQ(choiceColumns()[4].code, u'H');
}

// ---- Report contents ----

TEST(Difficulty, CoefficientFromTheRateRoundedHalfToEven) {
    // The coefficient is 1 - rate / 100 with two decimals, and a half goes to the even digit: 12.5
    // gives 0.875 and so 0.88, while 13.5 gives 0.865 and so 0.86. Zeros at the end are dropped,
    // as in 0.5 for 50.5.
    const std::pair<double, const char *> cases[] = {{33.3, "0.67"}, {12.5, "0.88"}, {66.6, "0.33"},
                                                     {13.5, "0.86"}, {50.5, "0.5"},  {51.5, "0.48"},
                                                     {100, "0"},     {0, "1"}};
    for (const auto &[rate, text] : cases)
        EXPECT_EQ(difficultyCoefficient(rate), QString::fromLatin1(text)) << rate;
    EXPECT_EQ(difficultyText(u"A1"_s, 33.3), u"PA1=0.67"_s);
}

TEST(ReportPaging, LinesPerPage) {
    // The difficulty report takes five entries a line, so 12 entries need 3 lines.
    EXPECT_EQ(pageLineCounts(12, DifficultyGrid), QVector<int>{3});
    // 216 entries need 44 lines; 43 fill the first page and one goes to the second.
    EXPECT_EQ(pageLineCounts(216, DifficultyGrid), (QVector<int>{43, 1}));
    EXPECT_EQ(pageLineCounts(38, ChoiceListGrid), QVector<int>{10});
    // With three examinees a line, 149 need 50 lines, split into 37 and 13.
    EXPECT_EQ(pageLineCounts(149, RightWrongGrid), (QVector<int>{37, 13}));
    EXPECT_TRUE(pageLineCounts(0, RightWrongGrid).isEmpty());
}

TEST(ReportPaging, RightWrongGroupsShowTheLettersOfTheAnswer) {
    // Question 7 reads the seventh character: H becomes AB, A stays A, and an answer string of one
    // character gives an empty text.
    const QVector<QStringList> groups = rightWrongGroups(
        {{u"1"_s, u"甲"_s, u"xxxxxxH"_s}, {u"2"_s, u"乙"_s, u"xxxxxxA"_s}, {u"3"_s, u"丙"_s, u"x"_s}}, 7);
    EXPECT_EQ(groups,
              (QVector<QStringList>{
                  {u"1"_s, u"甲"_s, u"AB"_s}, {u"2"_s, u"乙"_s, u"A"_s}, {u"3"_s, u"丙"_s, QString()}}));
}

TEST(Titles, JoinTheirPartsWithoutBlanks) {
    // The fourth part is the class. When it is empty the title leaves out the word 班级 as well.
    const AnalysisNames names{u"期末"_s, u"初一"_s, u"数学"_s, {}};
    const AnalysisNames inClass{u"期末"_s, u"初一"_s, u"数学"_s, u"03"_s};
    EXPECT_EQ(choiceListTitle(names, u'A', 5, u"AB"_s), u"期末初一数学A卷第5题答AB人数统计"_s);
    EXPECT_EQ(choiceListTitle(inClass, u'B', 2, u"C"_s), u"期末初一数学班级03B卷第2题答C人数统计"_s);
    EXPECT_EQ(rightWrongTitle(inClass, 7, false), u"期末初一数学班级03第7题错答人数统计"_s);
    // The subtitle is the exception here: it has blanks between its parts and leaves out the exam.
    EXPECT_EQ(difficultySubtitle(inClass), u"初一 数学 班级: 03"_s);
    // In the export name the class number comes before 班, not after 班级 as in the titles.
    EXPECT_EQ(bandExportName(inClass), u"期末初一03班分数段统计成绩数据"_s);
    EXPECT_EQ(rateExportName(names), u"期末初一数学正答率统计数据"_s);
}

} // namespace
