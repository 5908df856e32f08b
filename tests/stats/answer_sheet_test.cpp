/*
 * Checks the answer-sheet logic beneath the window in two layers. The plain tests feed answer
 * strings and key entries to the cell, line and comparison functions, where one character of the
 * string is one question's answer and a letter can stand for a set, such as H for AB. The SheetDb
 * tests run the query, name and key functions against a real grade database opened by AnalysisDb.
 * Together they pin down how a missing answer, an absent examinee, a question without key and a
 * missing table are told apart.
 */
#include "analysis_fixture.h"

#include "data/sql.h"
#include "stats/analysis/answer_sheet.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct CellCase {
    const char *name;
    QString key;
    QString answers;
    int th;
    SheetColour colour;
};

// GoogleTest finds this through the argument's namespace and uses it to print a parameter; the
// case name is clearer than a dump of the fields.
void PrintTo(const CellCase &c, std::ostream *os) {
    *os << c.name;
}

class SheetColours : public ::testing::TestWithParam<CellCase> {};

TEST_P(SheetColours, RightBlackPartlyBlueWrongRed) {
    const CellCase &c = GetParam();
    EXPECT_EQ(sheetCell(c.answers, {c.th, c.key}).colour, c.colour);
}

// The colour compares the set of options with the key. Against ABC, H (AB) is a part of it and
// blue, G (ABC) equals it and is black, and K (ABD) brings in D and is red. A blank or a string
// that ends before the question is red. Without a key the blank is black, but a string too short
// stays red.
INSTANTIATE_TEST_SUITE_P(
    Codes, SheetColours,
    ::testing::Values(CellCase{"KeyABCCodeAB", u"ABC"_s, u"H"_s, 1, SheetColour::Blue},
                      CellCase{"KeyABCCodeABD", u"ABC"_s, u"K"_s, 1, SheetColour::Red},
                      CellCase{"KeyABCCodeABC", u"ABC"_s, u"G"_s, 1, SheetColour::Black},
                      CellCase{"KeyABCCodeA", u"ABC"_s, u"A"_s, 1, SheetColour::Blue},
                      CellCase{"KeyABCBlank", u"ABC"_s, u"."_s, 1, SheetColour::Red},
                      CellCase{"KeyACodeA", u"A"_s, u"A"_s, 1, SheetColour::Black},
                      CellCase{"KeyACodeAB", u"A"_s, u"H"_s, 1, SheetColour::Red},
                      CellCase{"LowerCaseAsScoringReadsIt", u"AB"_s, u"h"_s, 1, SheetColour::Black},
                      CellCase{"StringTooShort", u"ABC"_s, u"A"_s, 2, SheetColour::Red},
                      CellCase{"NoKey", NoKeyAnswer, u"A"_s, 1, SheetColour::Red},
                      CellCase{"NoKeyBlank", NoKeyAnswer, u"."_s, 1, SheetColour::Black},
                      CellCase{"NoKeyStringTooShort", NoKeyAnswer, u"A"_s, 2, SheetColour::Red}),
    [](const ::testing::TestParamInfo<CellCase> &c) { return std::string(c.param.name); });

TEST(SheetLabels, NumberRightAlignedToThreePlaces) {
    EXPECT_EQ(sheetLabel(7, u"AB"_s, u"ABC"_s), u"  7  AB( ABC )"_s);
    EXPECT_EQ(sheetLabel(12, u"A"_s, u"A"_s), u" 12  A( A )"_s);
    EXPECT_EQ(sheetLabel(123, QString(), u"C"_s), u"123  ( C )"_s);
    // The answer is taken by position: question 5 reads the fifth character, and h counts like H.
    EXPECT_EQ(sheetCell(u"....h"_s, {5, u"AB"_s}).text, u"  5  AB( AB )"_s);
    EXPECT_EQ(sheetCell(u"A."_s, {2, NoKeyAnswer}).text, u"  2  .( . )"_s)
        << "a question without key shows \".\"";
}

QVector<KeyEntry> keyOf(int n) {
    QVector<KeyEntry> key;
    for (int i = 1; i <= n; ++i)
        key.append({i, u"A"_s});
    return key;
}

TEST(SheetLines, FiveQuestionsALine) {
    // Twelve questions make lines of 5, 5 and 2, so question 12 is the second cell of the third
    // line.
    const auto lines = sheetLines(u"AAAAAAAAAAAA"_s, keyOf(12));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].size(), 5);
    EXPECT_EQ(lines[2].size(), 2);
    EXPECT_EQ(lines[2][1].text, u" 12  A( A )"_s);
    // 155 questions: 31 lines, one more than a page holds.
    EXPECT_EQ(sheetLines(QString(), keyOf(155)).size(), SheetLinesPerPage + 1);
}

TEST(SheetKeyChoice, ByPaperVersion) {
    // The result points into keys and isn't a copy, so keys must outlive it. The absence mark and
    // an empty version give nullptr.
    const SheetKeys keys{keyOf(2), keyOf(3)};
    EXPECT_EQ(sheetKey(keys, u"A卷"_s), &keys.a);
    EXPECT_EQ(sheetKey(keys, u"B卷"_s), &keys.b);
    EXPECT_EQ(sheetKey(keys, u"缺考"_s), nullptr);
    EXPECT_EQ(sheetKey(keys, QString()), nullptr);
}

TEST(Comparison, EachBlockFollowsItsOwnPapersKey) {
    // A block is a line with exam number and score, then a line for each question of that paper's
    // key. J reads as BD and x as DE, and the key of three dots is shown as one. The absentee has
    // no question lines, a NULL score prints as nothing, and 1004's one-letter string leaves
    // question 2 blank.
    const SheetKeys keys{{{1, u"A"_s}, {2, u"AB"_s}}, {{1, u"C"_s}, {2, u"D"_s}, {3, u"..."_s}, {4, u"E"_s}}};
    const QVector<ComparisonSource> examinees{{u"1001"_s, 85.5, u"A卷"_s, u"AH"_s},
                                              {u"1002"_s, 90, u"B卷"_s, u"CJ.x"_s},
                                              {u"1003"_s, 0, u"缺考"_s, QString()},
                                              {u"1004"_s, QVariant(), u"A卷"_s, u"B"_s}};
    EXPECT_FALSE(comparisonRefusal(examinees, keys));
    QStringList lines;
    for (const ComparisonLine &l : comparisonLines(examinees, keys))
        lines << l.th + u'|' + l.bd + u'|' + l.xd;
    EXPECT_EQ(lines, (QStringList{u"1001||85.5"_s, u"1|A|A"_s, u"2|AB|AB"_s,                       //
                                  u"1002||90"_s, u"1|C|C"_s, u"2|D|BD"_s, u"3|.|."_s, u"4|E|DE"_s, //
                                  u"1003||0"_s,                                                    //
                                  u"1004||"_s, u"1|A|B"_s, u"2|AB|"_s}));
}

TEST(Comparison, NeedsOnlyTheKeysOfThePapersThatOccur) {
    const QVector<ComparisonSource> onlyA{{u"1"_s, 1, u"A卷"_s, u"A"_s}};
    const QVector<ComparisonSource> withB{{u"1"_s, 1, u"A卷"_s, u"A"_s}, {u"2"_s, 1, u"B卷"_s, u"A"_s}};
    const SheetKeys keyAOnly{{{1, u"A"_s}}, {}};
    EXPECT_FALSE(comparisonRefusal(onlyA, keyAOnly));
    EXPECT_EQ(comparisonRefusal(withB, keyAOnly).value_or(QString()), ComparisonNoKeyB);
    // With both keys missing, A is the one reported.
    EXPECT_EQ(comparisonRefusal(withB, SheetKeys{}).value_or(QString()), ComparisonNoKeyA);
    EXPECT_EQ(comparisonHeading(u"初一"_s, u"03"_s, u"数学"_s), u"初一  班级: 03  数学"_s);
    EXPECT_EQ(comparisonHeading(u"初一"_s, QString(), u"数学"_s), u"初一    数学"_s);
}

class SheetDb : public ::testing::Test {
protected:
    void SetUp() override {
        g.scoreTable(u"1"_s);
        const QString A = u"A卷"_s;
        g.examinee(u"1"_s, u"20081"_s, u"旧1"_s, u"01"_s, A, u"A"_s, 90);
        g.examinee(u"1"_s, u"20082"_s, u"旧2"_s, u"02"_s, A, u"B"_s, 80);
        g.examinee(u"1"_s, u"2008"_s, u"旧3"_s, u"01"_s, A, u"C"_s, 70);
        g.examinee(u"1"_s, u"2%0_1"_s, u"旧4"_s, QString(), A, u"C"_s, 60);
        // Makes the two rankings run in opposite directions: 20081 with 90 gets grade rank 10 and
        // class rank 90, while 2008 with 70 gets 30 and 70. Sorting by the wrong column would
        // reverse the expected lists.
        g.exec(u"UPDATE cj1 SET njmc = 100 - zcj, bjmc = zcj"_s);
    }
    QStringList list(const AnalysisFilter &filter, ExamineeOrder order) {
        const ExamineeQuery q = examineeListQuery(u"1"_s, filter, order);
        QStringList out;
        for (const QString &row : g.rows(q.sql, q.values))
            out << row.section(u'|', 0, 0);
        return out;
    }
    AnalysisDb g;
};

TEST_F(SheetDb, ListFollowsClassPatternAndOrder) {
    EXPECT_EQ(list({}, ExamineeOrder::ByKh), (QStringList{u"2%0_1"_s, u"2008"_s, u"20081"_s, u"20082"_s}));
    EXPECT_EQ(list({}, ExamineeOrder::ByGradeRank),
              (QStringList{u"20081"_s, u"20082"_s, u"2008"_s, u"2%0_1"_s}));
    EXPECT_EQ(list({u"01"_s, {}}, ExamineeOrder::ByClassRank), (QStringList{u"2008"_s, u"20081"_s}));
    // "2008*" covers exactly five characters; "%" and "_" match only themselves.
    EXPECT_EQ(list({{}, u"2008*"_s}, ExamineeOrder::ByKh), (QStringList{u"20081"_s, u"20082"_s}));
    EXPECT_EQ(list({{}, u"2%0_*"_s}, ExamineeOrder::ByKh), QStringList{u"2%0_1"_s});
    // Read as LIKE wildcards, this pattern would match 2%0_1; as plain characters it matches
    // nothing.
    EXPECT_TRUE(list({{}, u"2_0%*"_s}, ExamineeOrder::ByKh).isEmpty());
    EXPECT_EQ(classCodes(g.db(), u"cj1"_s), (QStringList{u"01"_s, u"02"_s}));
}

TEST_F(SheetDb, NamesComeFromTheGradesNameTable) {
    {
        // The block ends the sys handle before removeDatabase, which must not run while a
        // QSqlDatabase object still refers to the connection.
        QSqlDatabase sys = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"names_sys"_s);
        sys.setDatabaseName(g.home().sysdataPath());
        ASSERT_TRUE(sys.open());
        sql::exec(sys, u"CREATE TABLE xmk1 (kh TEXT, ksname TEXT)"_s);
        // 20081 and 2008 take the new names, 20082 isn't in the name table and keeps its old one,
        // and 9999 isn't in cj1 and adds no row there.
        sql::exec(sys, u"INSERT INTO xmk1 VALUES ('20081', '新一'), ('2008', '新三'), ('9999', '无')"_s);
        sys.close();
    }
    QSqlDatabase::removeDatabase(u"names_sys"_s);
    refreshNames(g.db(), g.home().sysdataPath(), u"1"_s, u"1"_s);
    EXPECT_EQ(g.rows(u"SELECT kh, xm FROM cj1 ORDER BY kh"_s),
              (QStringList{u"2%0_1|旧4"_s, u"2008|新三"_s, u"20081|新一"_s, u"20082|旧2"_s}));
    // The system database is reached for this statement only.
    EXPECT_FALSE(g.rows(u"PRAGMA database_list"_s).join(u' ').contains(u"sysnames"_s));
}

TEST_F(SheetDb, KeysLoadAWithoutRowsLeavesBoth) {
    g.key(u"1"_s, u'B', {u"A"_s});
    g.key(u"1"_s, u'A', {});
    // Paper A's table has no rows, so B's key isn't loaded either, though it has one; this doesn't
    // count as a failure. The dropped table of paper B further down does, and there A's three
    // entries stay loaded.
    SheetKeyLoad load = loadSheetKeys(g.db(), u"1"_s);
    EXPECT_FALSE(load.failed);
    EXPECT_TRUE(load.keys.a.isEmpty());
    EXPECT_TRUE(load.keys.b.isEmpty());
    g.key(u"1"_s, u'A', {u"AB"_s, QString(), u"."_s});
    load = loadSheetKeys(g.db(), u"1"_s);
    ASSERT_EQ(load.keys.a.size(), 3);
    EXPECT_EQ(load.keys.a[1].da, NoKeyAnswer);
    EXPECT_EQ(load.keys.a[2].da, NoKeyAnswer);
    EXPECT_EQ(load.keys.b.size(), 1);
    g.exec(u"DROP TABLE \"1B\""_s);
    load = loadSheetKeys(g.db(), u"1"_s);
    EXPECT_TRUE(load.failed);
    EXPECT_EQ(load.keys.a.size(), 3);
    EXPECT_TRUE(load.keys.b.isEmpty());
}

} // namespace
