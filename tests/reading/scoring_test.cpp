#include "reading/scoring.h"

#include "data/sql.h"
#include "data/sqlite_statement.h"
#include "data/tables.h"
#include "platform/app_error.h"
#include "reading/answer_key.h"
#include "reading/ranks.h"
#include "reading/score_tables.h"
#include "tests/support/test_db.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// One key question: its letters, full and partial mark and sub-subject.
struct Q {
    QString letters;
    double df = 2;
    double bff = 0;
    QString dxkmid = {};
};

// Writes key table kmid + paper with the given questions, th 1, 2, ...
void makeKey(const TemplateGradeDb &g, const QString &kmid, QChar paper, const QVector<Q> &questions) {
    const QString table = tables::key(kmid, paper);
    if (!hasTable(g.db(), table)) {
        ASSERT_TRUE(creatTable(g.db(), table));
    }
    g.exec(QStringLiteral("delete from \"%1\"").arg(table));
    QString cols = QStringLiteral("th, da, df, bff, dxkmid");
    QString marks = QStringLiteral("?, ?, ?, ?, ?");
    for (const QString &name : AnswerComboNames()) {
        cols += QStringLiteral(", \"%1\"").arg(name);
        marks += QStringLiteral(", ?");
    }
    for (int i = 0; i < questions.size(); ++i) {
        const Q &q = questions[i];
        QVariantList values{i + 1, q.letters, q.df, q.bff,
                            q.dxkmid.isEmpty() ? QVariant() : QVariant(q.dxkmid)};
        for (double s : keyRowScores(q.letters, q.df, q.bff))
            values.append(s);
        g.exec(QStringLiteral("insert into \"%1\" (%2) values (%3)").arg(table, cols, marks), values);
    }
}

// A number column in its shortest form, NULL kept.
QString num(const char *column) {
    return QStringLiteral("case when %1 is null then null else printf('%g', %1) end")
        .arg(QLatin1String(column));
}

const QVector<TElement> kElements = {
    {QStringLiteral("年级代码"), 2}, {QStringLiteral("班级代码"), 2}, {QStringLiteral("顺序号"), 3}};

struct ScoreCase {
    const char *name;
    int first;
    const char *codes;
    int count;
    double expected;
};

// Key: A; ABD (partial 0.5); C; ABCDE (partial 0.5); all full marks 2.
const ScoreCase kScores[] = {
    {"all_right", 1, "AKC_", -1, 8}, // count -1: the key's row count
    {"all_right_lower_case", 1, "akc_", -1, 8},
    {"partial_and_wrong", 1, "BHC.", -1, 2.5},
    {"blank_unreadable_and_no_codes", 1, ".> 1", -1, 0},
    {"not_a_code_brace", 1, "A{", -1, 2},
    {"fewer_codes", 1, "A", -1, 2},
    {"extra_codes_ignored", 1, "AKC_AAAA", -1, 8},
    {"count_zero", 1, "AKC_", 0, 0},
    {"count_two", 1, "AKC_", 2, 4},
    {"from_row_two", 2, "K", 1, 2},
    {"past_the_last_row", 4, "__", 2, 2},
    {"one_partial_of_half", 2, "H", 1, 0.5},
};

class AccountScoreCase : public ::testing::TestWithParam<ScoreCase> {
protected:
    static ScoreKey key() {
        QVector<TScore> rows;
        const QVector<Q> qs = {{u"A"_s, 2, 0}, {u"ABD"_s, 2, 0.5}, {u"C"_s, 2, 0}, {u"ABCDE"_s, 2, 0.5}};
        for (int i = 0; i < qs.size(); ++i)
            rows.append({i + 1, qs[i].letters, keyRowScores(qs[i].letters, qs[i].df, qs[i].bff)});
        return ScoreKey(rows);
    }
};

TEST_P(AccountScoreCase, ScoresCodesAgainstTheKey) {
    const ScoreCase &c = GetParam();
    const ScoreKey k = key();
    const QString codes = QString::fromLatin1(c.codes);
    EXPECT_DOUBLE_EQ(AccountScore(k, c.first, codes, c.count < 0 ? k.count() : c.count), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Golden, AccountScoreCase, ::testing::ValuesIn(kScores),
                         [](const ::testing::TestParamInfo<ScoreCase> &testCase) {
                             return std::string(testCase.param.name);
                         });

TEST(AccountScore, ThreePartiallyRightAnswers) {
    QVector<TScore> rows;
    for (int i = 1; i <= 3; ++i)
        rows.append({i, QStringLiteral("ABC"), keyRowScores(QStringLiteral("ABC"), 3, 0.5)});
    EXPECT_DOUBLE_EQ(ScoreKey(rows).AccountScore(1, u"AFh", 3), 1.5);
}

TEST(AccountScore, RoundsTheSumToThreeDecimals) {
    QVector<TScore> rows;
    for (int i = 1; i <= 3; ++i)
        rows.append({i, QStringLiteral("AB"), keyRowScores(QStringLiteral("AB"), 1, 0.3333)});
    const ScoreKey key(rows);
    EXPECT_DOUBLE_EQ(key.AccountScore(1, u"AAA", 3), 1.0); // 0.9999
    EXPECT_DOUBLE_EQ(key.AccountScore(1, u"A..", 3), 0.333);
    EXPECT_DOUBLE_EQ(roundScore(1.2345), 1.235);
    EXPECT_DOUBLE_EQ(roundScore(2.0004), 2.0);
}

class Scoring : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CreatCjkTablb(g.db(), QStringLiteral("0"))); }
    void add(const QString &kh, const QString &gsbz, const QString &da, const QVariant &zgf,
             const QVariant &zgfzc = {}) {
        const bool absent = gsbz == QStringLiteral("缺考");
        g.exec(QStringLiteral(
                   "insert into cj0 (kh, gsbz, da, zgf, zgfzc, qk, kgf, zcj) values (?,?,?,?,?,?,?,?)"),
               {kh, gsbz, da, zgf, zgfzc, absent ? QVariant(QStringLiteral("缺考")) : QVariant(),
                absent ? QVariant(0.0) : QVariant(), absent ? QVariant(0.0) : QVariant()});
    }
    QStringList scores(const QString &table = QStringLiteral("cj0")) {
        return g.rows(QStringLiteral("select kh, bjdm, ") + num("kgf") + u", "_s + num("zcj") +
                      u" , njmc, bjmc from "_s + table + QStringLiteral(" order by kh"));
    }
    TemplateGradeDb g;
};

TEST_F(Scoring, ScoresEachPaperAgainstItsKeyAndRanks) {
    makeKey(g, u"0"_s, u'A', {{u"A"_s}, {u"B"_s}, {u"CD"_s, 2, 1}});
    makeKey(g, u"0"_s, u'B', {{u"C"_s}, {u"D"_s}, {u"AB"_s, 2, 1}});
    add(u"0101001"_s, u"A卷"_s, u"ABL"_s, 10.5);      // 2 + 2 + 2
    add(u"0101002"_s, u"B卷"_s, u"CDA"_s, QString()); // 2 + 2 + 1, no subjective score
    add(u"0102003"_s, u"A卷"_s, u"ab"_s, 3);          // lower case, missing third
    add(u"0102004"_s, u"缺考"_s, QString(), 0);
    add(u"0102005"_s, u"C卷"_s, u"ABL"_s, 1); // no such paper: untouched
    const ScoringReport r = InsertCJBdate(g.db(), {u"0"_s, false, false}, kElements);
    EXPECT_EQ(r.rowsA, 2);
    EXPECT_EQ(r.rowsB, 1);
    EXPECT_EQ(scores(),
              (QStringList{u"0101001|01|6|16.5|1|1"_s, u"0101002|01|5|5|3|2"_s, u"0102003|02|4|7|2|1"_s,
                           u"0102004|~|0|0|4|~"_s, u"0102005|~|~|~|4|~"_s}));
}

TEST_F(Scoring, MissingKeyOfAPaperWithRowsWritesNothing) {
    makeKey(g, u"0"_s, u'A', {{u"A"_s}});
    ASSERT_TRUE(creatTable(g.db(), QStringLiteral("0B")));
    add(u"0101001"_s, u"A卷"_s, u"A"_s, 0);
    add(u"0101002"_s, u"B卷"_s, u"A"_s, 0);
    try {
        InsertCJBdate(g.db(), {u"0"_s, false, false}, kElements);
        FAIL() << "no error";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), KeyMissing);
    }
    EXPECT_EQ(scores(), (QStringList{u"0101001|~|~|~|~|~"_s, u"0101002|~|~|~|~|~"_s}));
}

TEST_F(Scoring, KeyErrors) {
    EXPECT_THROW(
        {
            try {
                CreateBZDAArray(g.db(), u"7"_s, u'A');
            } catch (const AppError &e) {
                EXPECT_EQ(e.message(), KeyOpenFailed);
                throw;
            }
        },
        AppError);
    // No rows at all: no key is needed.
    EXPECT_NO_THROW(InsertCJBdate(g.db(), {u"0"_s, false, false}, kElements));
    add(u"0101001"_s, u"B卷"_s, u"A"_s, 0);
    makeKey(g, u"0"_s, u'A', {}); // paper A has no rows, so its empty key does not matter
    makeKey(g, u"0"_s, u'B', {{u"A"_s}});
    EXPECT_NO_THROW(InsertCJBdate(g.db(), {u"0"_s, false, false}, kElements));
    EXPECT_EQ(scores(), QStringList{u"0101001|01|2|2|1|1"_s});
}

// A combined paper: questions 1-2 belong to subject 5, question 3 to none, questions 4-5 to
// subject 6; the three-part subjective field gives each group its two digits.
class CombinedPaper : public Scoring {
protected:
    void SetUp() override {
        Scoring::SetUp();
        makeKey(g, u"0"_s, u'A',
                {{u"A"_s, 2, 0, u"5"_s},
                 {u"B"_s, 2, 0, u"5"_s},
                 {u"C"_s},
                 {u"D"_s, 3, 0, u"6"_s},
                 {u"E"_s, 3, 0, u"6"_s}});
        makeKey(g, u"0"_s, u'B',
                {{u"E"_s, 2, 0, u"5"_s},
                 {u"D"_s, 2, 0, u"5"_s},
                 {u"C"_s},
                 {u"B"_s, 3, 0, u"6"_s},
                 {u"A"_s, 3, 0, u"6"_s}});
        add(u"0101001"_s, u"A卷"_s, u"ABCDE"_s, 60, u"102030"_s);
        add(u"0101002"_s, u"B卷"_s, u"EDCBa"_s, 6, u"010203"_s);
        add(u"0102003"_s, u"A卷"_s, u"A.C"_s, 0, u""_s);
        add(u"0102004"_s, u"缺考"_s, QString(), 0);
        ASSERT_TRUE(CreatCjkTablb(g.db(), u"5"_s));
        // Rows subject 5 got by its own marking: one examinee who sat only subject 5, one who
        // also sat the combined paper.
        g.exec(u"insert into cj5 (kh, gsbz, da, kgf, zcj) values ('0103009', 'A卷', 'AB', 4, 4)"_s);
        g.exec(u"insert into cj5 (kh, gsbz, da, kgf, zcj) values ('0102003', 'A卷', 'BB', 2, 2)"_s);
    }
    QStringList split(const QString &table) {
        return g.rows(QStringLiteral("select kh, bjdm, ") + num("kgf") + u", da, zgf, "_s + num("zcj") +
                      u", gsbz, njmc, bjmc from "_s + table + QStringLiteral(" order by kh"));
    }
};

TEST_F(CombinedPaper, FillsAndRanksEachSubSubjectTable) {
    const ScoringReport r = InsertCJBdate(g.db(), {u"0"_s, true, true}, kElements);
    EXPECT_EQ(r.subSubjects, (QStringList{u"5"_s, u"6"_s}));
    EXPECT_EQ(r.keptOwnRows, 1);
    EXPECT_EQ(split(u"cj5"_s),
              (QStringList{u"0101001|01|4|AB|10|14|~|1|1"_s, u"0101002|01|4|ED|1|5|~|2|2"_s,
                           u"0102003|~|2|BB|~|2|A卷|4|~"_s, u"0103009|~|4|AB|~|4|A卷|3|~"_s}));
    EXPECT_EQ(split(u"cj6"_s), (QStringList{u"0101001|01|6|DE|30|36|~|1|1"_s, u"0101002|01|6|Ba|3|9|~|2|2"_s,
                                            u"0102003|02|0||0|0|~|3|1"_s}));
    EXPECT_EQ(scores(), (QStringList{u"0101001|01|12|72|1|1"_s, u"0101002|01|12|18|2|2"_s,
                                     u"0102003|02|4|4|3|1"_s, u"0102004|~|0|0|4|~"_s}));
    // Each table keeps its index of totals, also one filled from empty.
    for (const QString &table : {u"cj5"_s, u"cj6"_s}) {
        EXPECT_EQ(
            g.rows(u"select name, lower(sql) from sqlite_master where type = 'index' and tbl_name = '"_s +
                   table + u"' and sql is not null"_s),
            QStringList{table + u"_zcj|create index "_s + table + u"_zcj on "_s + table + u" (zcj)"_s})
            << table.toStdString();
    }
}

// A table that started empty takes its rows with the ranks counted from the first read: the second
// read meets the rows in the same order even where an index of the paper's table holds every column
// it reads, in another order.
TEST_F(CombinedPaper, AnIndexOfThePapersTableDoesNotMixTheRanksOfAnEmptyTable) {
    g.exec(u"create index cj0_bykh on cj0 (kh desc, gsbz, da, zgfzc)"_s);
    InsertCJBdate(g.db(), {u"0"_s, true, true}, kElements);
    EXPECT_EQ(split(u"cj6"_s), (QStringList{u"0101001|01|6|DE|30|36|~|1|1"_s, u"0101002|01|6|Ba|3|9|~|2|2"_s,
                                            u"0102003|02|0||0|0|~|3|1"_s}));
}

TEST_F(CombinedPaper, RescoringReplacesOnlyTheRowsItWrote) {
    InsertCJBdate(g.db(), {u"0"_s, true, true}, kElements);
    const QStringList first = split(u"cj6"_s);
    g.exec(u"delete from cj0 where kh = '0101002'"_s);
    g.exec(u"update cj0 set da = 'B' where kh = '0101001'"_s);
    g.exec(u"update cj5 set xm = '某', qk = 'x' where kh = '0101001'"_s);
    InsertCJBdate(g.db(), {u"0"_s, true, false}, kElements);
    EXPECT_EQ(g.rows(u"select xm, qk from cj5 where kh = '0101001'"_s),
              QStringList{u"~|~"_s}); // rewritten whole
    EXPECT_EQ(split(u"cj5"_s), (QStringList{u"0101001|01|0|B|~|0|~|3|1"_s, u"0102003|~|2|BB|~|2|A卷|2|~"_s,
                                            u"0103009|~|4|AB|~|4|A卷|1|~"_s}));
    EXPECT_EQ(split(u"cj6"_s), (QStringList{u"0101001|01|0||~|0|~|1|1"_s, u"0102003|02|0||~|0|~|1|1"_s}));
    EXPECT_NE(split(u"cj6"_s), first);
}

// Rows a sub-subject table got otherwise than by its own marking (a subjective merge, a registered
// examinee without a card) are the split's: they get its scores, or go when the paper does not
// score the examinee.
TEST_F(CombinedPaper, RowsThatAreNotTheSubSubjectsOwnMarkingGetTheSplitsScores) {
    ASSERT_TRUE(CreatCjkTablb(g.db(), u"6"_s));
    g.exec(u"insert into cj6 (kh, zgf, zcj) values ('0101001', 25, 25)"_s);             // a subjective merge
    g.exec(u"insert into cj6 (kh, zcj, gsbz) values ('0101002', 0, '')"_s);             // registered, no card
    g.exec(u"insert into cj6 (kh, zgf, zcj) values ('0109999', 7, 7)"_s);               // not on the paper
    g.exec(u"insert into cj6 (kh, gsbz, kgf, zcj) values ('0102004', '缺考', 0, 0)"_s); // its own
    InsertCJBdate(g.db(), {u"0"_s, true, true}, kElements);
    EXPECT_EQ(split(u"cj6"_s), (QStringList{u"0101001|01|6|DE|30|36|~|1|1"_s, u"0101002|01|6|Ba|3|9|~|2|2"_s,
                                            u"0102003|02|0||0|0|~|3|1"_s, u"0102004|~|0|~|~|0|缺考|3|~"_s}));
}

// Each group's two characters of the subjective field, counted as characters, blanks trimmed; two
// that are not a number give 0.
TEST_F(CombinedPaper, SubjectivePartsAreCountedInCharacters) {
    add(u"0103005"_s, u"A卷"_s, u"....."_s, 0, u"中0307"_s);
    add(u"0103006"_s, u"A卷"_s, u"....."_s, 0, u" 5  12"_s);
    add(u"0103007"_s, u"A卷"_s, u"....."_s, 0, u"7"_s);
    add(u"0103008"_s, u"A卷"_s, u"....."_s, 0, u"1e0x-1"_s);
    InsertCJBdate(g.db(), {u"0"_s, true, true}, kElements);
    for (const auto &[table, expected] : {std::pair{u"cj5"_s, QStringList{u"0.0|5.0|7.0|0.0"_s}},
                                          std::pair{u"cj6"_s, QStringList{u"7.0|12.0|0.0|-1.0"_s}}})
        EXPECT_EQ(g.rows(u"select group_concat(zgf, '|') from (select zgf from "_s + table +
                         u" where kh between '0103005' and '0103008' order by kh)"_s),
                  expected)
            << table.toStdString();
}

TEST_F(CombinedPaper, ScoringTwiceGivesTheSameTables) {
    InsertCJBdate(g.db(), {u"0"_s, true, true}, kElements);
    const QStringList five = split(u"cj5"_s), six = split(u"cj6"_s), own = scores();
    InsertCJBdate(g.db(), {u"0"_s, true, true}, kElements);
    EXPECT_EQ(split(u"cj5"_s), five);
    EXPECT_EQ(split(u"cj6"_s), six);
    EXPECT_EQ(scores(), own);
}

TEST_F(CombinedPaper, SubSubjectThatNamesNoOtherTableIsRefused) {
    for (const char *bad : {"0", "5;x"}) {
        makeKey(g, u"0"_s, u'A', {{u"A"_s, 2, 0, QString::fromLatin1(bad)}});
        EXPECT_THROW(InsertCJBdate(g.db(), {u"0"_s, true, true}, kElements), AppError) << bad;
        EXPECT_EQ(g.value(u"select count(*) from cj0 where kgf is not null and gsbz <> '缺考'"_s).toInt(), 0);
    }
}

TEST_F(CombinedPaper, SubjectiveMaximaFollowTheSameGroups) {
    g.exec(u"update \"0A\" set zgf6 = case th when 1 then 20 when 2 then 15 when 4 then 40 end"_s);
    EXPECT_EQ(subjectiveMaxima(g.db(), u"0"_s),
              (QVector<double>{15, 0, 0})); // 5: min(20, 15); none: null; 6: min(40, null)
    makeKey(g, u"0"_s, u'A', {});
    EXPECT_TRUE(subjectiveMaxima(g.db(), u"0"_s).isEmpty());
}

TEST_F(CombinedPaper, SubSubjectListFollowsTheFirstQuestions) {
    const QVector<Tbzdadk> list = subSubjectList(g.db(), u"0"_s);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].code, u"5"_s);
    EXPECT_EQ(list[0].questions, (QVector<int>{1, 2}));
    EXPECT_EQ(list[0].part, 1);
    EXPECT_EQ(list[1].code, u"6"_s);
    EXPECT_EQ(list[1].questions, (QVector<int>{4, 5}));
    EXPECT_EQ(list[1].part, 3); // the questions without a sub-subject hold part 2
}

TEST(ScoreTable, CreatedWithTheScoreLayoutOnce) {
    TemplateGradeDb g;
    ASSERT_TRUE(CreatCjkTablb(g.db(), u"12"_s));
    ASSERT_TRUE(CreatCjkTablb(g.db(), u"12"_s));
    EXPECT_EQ(g.rows(u"select name from pragma_table_info('cj12') order by cid"_s).join(u','),
              u"kh,xm,bjdm,kgf,zgf,zcj,bjmc,njmc,da,gsbz,zgfzc,qk"_s);
    EXPECT_EQ(g.rows(u"select name from pragma_index_list('cj12') where origin = 'c'"_s),
              QStringList{u"cj12_zcj"_s});
    QString error;
    EXPECT_FALSE(CreatCjkTablb(g.db(), u"1 x"_s, &error));
    EXPECT_FALSE(error.isEmpty());
}

// Inside a transaction a failed index leaves no table behind.
TEST(ScoreTable, FailedIndexLeavesNoTable) {
    TemplateGradeDb g;
    g.exec(u"create table other (x)"_s);
    g.exec(u"create index cj4_zcj on other (x)"_s);
    sql::Transaction t(g.db());
    EXPECT_FALSE(CreatCjkTablb(g.db(), u"4"_s));
    t.commit();
    EXPECT_FALSE(hasTable(g.db(), u"cj4"_s));
}

} // namespace

namespace {

// Scoring writes the ranks itself; they are exactly the ranks the rank operations give.
TEST_F(Scoring, RanksAgreeWithTheRankOperations) {
    makeKey(g, u"0"_s, u'A', {{u"A"_s, 1.5}, {u"BC"_s, 2, 0.25}, {u"D"_s, 0.1}, {u"E"_s, 0.2}});
    makeKey(g, u"0"_s, u'B', {{u"B"_s, 1}, {u"AC"_s, 2, 0.5}, {u"D"_s, 0.3}, {u"E"_s, 0.7}});
    QRandomGenerator random(11);
    const QString codes = QStringLiteral("ABCDEFP.>");
    sql::Transaction rows(g.db()); // one commit for the whole fixture
    for (int i = 0; i < 300; ++i) {
        QString da;
        for (int q = 0; q < 4; ++q)
            da += codes[random.bounded(int(codes.size()))];
        // Class codes 01 to 05, and a blank class segment now and then.
        const QString kh = i % 50 == 0 ? QStringLiteral("01  %1").arg(i, 3, 10, QLatin1Char('0'))
                                       : QStringLiteral("01%1%2")
                                             .arg(i % 5 + 1, 2, 10, QLatin1Char('0'))
                                             .arg(i, 3, 10, QLatin1Char('0'));
        add(kh,
            i % 23 == 0 ? QStringLiteral("缺考")
            : i % 2     ? QStringLiteral("B卷")
                        : QStringLiteral("A卷"),
            da, random.bounded(3) * 0.1);
    }
    rows.commit();
    InsertCJBdate(g.db(), {u"0"_s, false, false}, kElements);
    const QStringList scored = scores();
    EXPECT_GT(g.value(u"select count(distinct njmc) from cj0"_s).toInt(), 20);
    g.exec(u"update cj0 set njmc = null, bjmc = null"_s);
    TJNJMC(g.db(), u"0"_s);
    TJBJMC(g.db(), u"0"_s);
    EXPECT_EQ(scores(), scored);
}

} // namespace

namespace {

TEST_F(Scoring, SubjectSettingsFoundByCode) {
    EXPECT_FALSE(findScoringSubject(g.db(), u"0"_s));
    g.exec(u"insert into csk (kmmc, kmid, TF, TF6) values ('理综', ' 0 ', 1, 1), ('理综2', '0', 0, 0)"_s);
    const std::optional<ScoringSubject> s = findScoringSubject(g.db(), u"0"_s);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kmid, u"0"_s);
    EXPECT_TRUE(s->TF);
    EXPECT_TRUE(s->TF6);
}

} // namespace

namespace {

// Scoring from UTF-8 counts places as a QString does (a character outside the BMP takes two).
TEST(AccountScore, Utf8CodesScoreAsTheirQString) {
    QVector<TScore> rows;
    const QVector<Q> qs = {{u"A"_s, 2, 0}, {u"ABD"_s, 2, 0.5}, {u"C"_s, 2, 0}, {u"ABCDE"_s, 2, 0.5}};
    for (int i = 0; i < qs.size(); ++i)
        rows.append({i + 1, qs[i].letters, keyRowScores(qs[i].letters, qs[i].df, qs[i].bff)});
    const ScoreKey key(rows);
    for (const QString &codes : {u"AKC_"_qs, u"akc_AAAA"_qs, u"BHC."_qs, u""_qs, u"é KC_"_qs,
                                 u"\U0001F600KC_"_qs, u"A\U0001F600C_"_qs, u"中K"_qs}) {
        const QByteArray utf8 = codes.toUtf8();
        EXPECT_DOUBLE_EQ(key.scoreUtf8(std::string_view(utf8.constData(), std::size_t(utf8.size()))),
                         key.AccountScore(1, codes, key.count()))
            << qPrintable(codes);
    }
}

qint64 totalChanges(const TemplateGradeDb &g) {
    return g.value(u"select total_changes()"_s).toLongLong();
}

// Scoring again writes only rows whose stored values differ from what the key gives.
TEST_F(CombinedPaper, RescoringWritesOnlyRowsThatChange) {
    InsertCJBdate(g.db(), {u"0"_s, true, true}, kElements);
    const QStringList five = split(u"cj5"_s), six = split(u"cj6"_s), own = scores();
    qint64 before = totalChanges(g);
    InsertCJBdate(g.db(), {u"0"_s, true, true}, kElements);
    EXPECT_EQ(totalChanges(g) - before, 0);

    // A hand-edited objective score and a split row's answers are put right, and nothing else.
    g.exec(u"update cj0 set kgf = 99 where kh = '0101002'"_s);
    g.exec(u"update cj6 set da = 'XX' where kh = '0101001'"_s);
    before = totalChanges(g);
    InsertCJBdate(g.db(), {u"0"_s, true, true}, kElements);
    EXPECT_EQ(totalChanges(g) - before, 2);
    EXPECT_EQ(split(u"cj5"_s), five);
    EXPECT_EQ(split(u"cj6"_s), six);
    EXPECT_EQ(scores(), own);
}

// A first scoring writes each row of the paper's table once, its scores and ranks together; a row
// it does not score only where its ranks change.
TEST_F(Scoring, AFirstScoringWritesEachRowOnce) {
    makeKey(g, u"0"_s, u'A', {{u"A"_s}, {u"B"_s}});
    add(u"0101001"_s, u"A卷"_s, u"AB"_s, 3);
    add(u"0101002"_s, u"A卷"_s, u"A."_s, 1);
    add(u"0102003"_s, u"A卷"_s, u".."_s, 0);
    add(u"0102004"_s, u"缺考"_s, QString(), 0);
    const qint64 before = totalChanges(g);
    InsertCJBdate(g.db(), {u"0"_s, false, false}, kElements);
    EXPECT_EQ(totalChanges(g) - before, 4);
    EXPECT_EQ(scores(), (QStringList{u"0101001|01|4|7|1|1"_s, u"0101002|01|2|3|2|2"_s,
                                     u"0102003|02|0|0|3|1"_s, u"0102004|~|0|0|3|~"_s}));
}

// An exam number too short for its class segment gets no class code, one that ends where the class
// segment begins an empty one, as the element split gives them.
TEST_F(Scoring, ClassCodeOfShortExamNumbers) {
    makeKey(g, u"0"_s, u'A', {{u"A"_s}});
    add(u"01"_s, u"A卷"_s, u"A"_s, 0);
    add(u"0"_s, u"A卷"_s, u"A"_s, 0);
    add(u"01中3"_s, u"A卷"_s, u"A"_s, 0);
    InsertCJBdate(g.db(), {u"0"_s, false, false}, kElements);
    EXPECT_EQ(g.rows(u"select kh, quote(bjdm) from cj0 order by kh"_s),
              (QStringList{u"0|NULL"_s, u"01|''"_s, u"01中3|'中3'"_s}));
}

} // namespace

namespace {

// Counts the rows the statements of a connection step through in full-table scans.
class ScanSteps {
public:
    explicit ScanSteps(const QSqlDatabase &db) : m_handle(sqlitedb::handleOf(db)) {
        sqlite3_trace_v2(m_handle, SQLITE_TRACE_PROFILE, &ScanSteps::profile, this);
    }
    ~ScanSteps() { sqlite3_trace_v2(m_handle, 0, nullptr, nullptr); }
    ScanSteps(const ScanSteps &) = delete;
    ScanSteps &operator=(const ScanSteps &) = delete;
    qint64 steps() const { return m_steps; }

private:
    static int profile(unsigned, void *self, void *statement, void *) {
        static_cast<ScanSteps *>(self)->m_steps +=
            sqlite3_stmt_status(static_cast<sqlite3_stmt *>(statement), SQLITE_STMTSTATUS_FULLSCAN_STEP, 1);
        return 0;
    }
    sqlite3 *m_handle;
    qint64 m_steps = 0;
};

// Scoring reads the score table once: no look for a paper that has no rows, and the ranks come
// from the same read; rescoring with an unchanged key too.
TEST_F(Scoring, ReadsTheScoreTableOnce) {
    makeKey(g, u"0"_s, u'A', {{u"A"_s}, {u"B"_s}});
    constexpr int Rows = 1000;
    sql::Transaction t(g.db());
    for (int i = 0; i < Rows - 1; ++i)
        add(QStringLiteral("01%1%2").arg(i % 4 + 1, 2, 10, QLatin1Char('0')).arg(i, 3, 10, QLatin1Char('0')),
            QStringLiteral("A卷"), i % 3 ? QStringLiteral("AB") : QStringLiteral("A."), i % 7);
    add(u"0199999"_s, u"缺考"_s, QString(), 0);
    t.commit();
    for (const char *run : {"scoring", "rescoring"}) {
        const ScanSteps scans(g.db());
        InsertCJBdate(g.db(), {u"0"_s, false, false}, kElements);
        EXPECT_GE(scans.steps(), Rows) << run;
        EXPECT_LT(scans.steps(), Rows * 3 / 2) << run;
    }
    EXPECT_EQ(g.value(u"select count(*) from cj0 where njmc is null"_s).toInt(), 0);
}

// The ranks as the database counts them from the stored totals and class codes: one plus the
// number of rows with a higher rank key, over all rows, and over the rows whose class code is the
// same value of the same type; a blank class code keeps the class rank it holds.
QStringList databaseRanks(const TemplateGradeDb &g) {
    return g.rows(QStringLiteral("with k as (select kh, bjdm, bjmc, %1 as key, %2 as classed from cj0) "
                                 "select a.kh, 1 + (select count(*) from k b where b.key > a.key), "
                                 "case when a.classed then 1 + (select count(*) from k b where b.key > a.key "
                                 "and b.bjdm = a.bjdm and typeof(b.bjdm) = typeof(a.bjdm)) else a.bjmc end "
                                 "from k a order by a.kh")
                      .arg(RankKeySql, ClassedSql));
}

// The ranks counted in the scoring read are the ranks the database counts, also for rows scoring
// does not touch whose totals and class codes are stored as text, integers or blanks, and after
// gaps in the rowids; the rank operations give the same.
TEST_F(Scoring, RanksFromTheScoringReadAreTheDatabasesRanks) {
    makeKey(g, u"0"_s, u'A', {{u"A"_s, 1.5}, {u"B"_s, 0.25}});
    makeKey(g, u"0"_s, u'B', {{u"B"_s, 1}, {u"A"_s, 0.75}});
    QRandomGenerator random(3);
    sql::Transaction t(g.db());
    for (int i = 0; i < 200; ++i)
        add(QStringLiteral("01%1%2").arg(i % 3 + 1, 2, 10, QLatin1Char('0')).arg(i, 3, 10, QLatin1Char('0')),
            i % 2 ? QStringLiteral("B卷") : QStringLiteral("A卷"),
            i % 5 ? QStringLiteral("AB") : QStringLiteral("BA"), random.bounded(4) * 0.5);
    g.exec(u"delete from cj0 where rowid % 17 = 3"_s);
    // Rows of other paper letters, with what an import or a hand may have left.
    const QVariantList totals{u"2.5"_s,        1.75,       2, QVariant(), u"x"_s, -1.0, 2.50001,
                              QByteArray("3"), u"1.5abc"_s};
    const QVariantList classes{u"02"_s, 2,       u" "_s,           QVariant(),     u"02 "_s,
                               2.0,     u"03"_s, QByteArray("02"), QByteArray(" ")};
    for (qsizetype i = 0; i < totals.size(); ++i)
        g.exec(u"insert into cj0 (kh, gsbz, zcj, bjdm, njmc, bjmc) values (?, 'C卷', ?, ?, 9, 9)"_s,
               {QStringLiteral("09%1").arg(i), totals[i], classes[i]});
    t.commit();
    ASSERT_EQ(g.value(u"select count(*) from cj0 where typeof(zcj) in ('text', 'blob')"_s).toInt(), 3);
    InsertCJBdate(g.db(), {u"0"_s, false, false}, kElements);
    const QStringList expected = databaseRanks(g);
    EXPECT_EQ(g.rows(u"select kh, njmc, bjmc from cj0 order by kh"_s), expected);
    EXPECT_EQ(g.rows(u"select bjmc from cj0 where kh in ('092', '093', '098') order by kh"_s),
              (QStringList{u"9"_s, u"9"_s, u"9"_s}));
    g.exec(u"update cj0 set njmc = null, bjmc = case when trim(coalesce(bjdm, '')) = '' then bjmc end"_s);
    TJNJMC(g.db(), u"0"_s);
    TJBJMC(g.db(), u"0"_s);
    EXPECT_EQ(g.rows(u"select kh, njmc, bjmc from cj0 order by kh"_s), expected);
}

} // namespace
