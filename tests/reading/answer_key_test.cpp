/*
 * Follows an answer key from the entry of the subject to the stored marks, against a database made
 * from a template. Choosing a subject creates its settings row and the two key tables, A and B;
 * saving the split fills them with one empty row for each question; saving a range adds the marks;
 * reading a key card writes the answers and the score of each combination. Each step relies on the
 * rows left by the one before it. The remaining tests cover the input checks that run ahead of
 * these steps, where the order of the checks decides which message appears.
 */
#include "reading/answer_key.h"

#include "data/sql.h"
#include "data/tables.h"
#include "reading/score_tables.h"
#include "tests/support/test_db.h"

#include <functional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A record with the 23 characters before the answers (paper letter first) and then the codes.
QString keyCard(QChar paper, const QString &codes, int header = 23) {
    // The paper letter and 22 zeros make up the 23 characters, so the first code stands at index
    // 23.
    return QString(paper) + QString(header - 1, QLatin1Char('0')) + codes;
}

QString columnsOf(const TemplateGradeDb &g, const QString &table) {
    return g.rows(QStringLiteral("select name from pragma_table_info(?) order by cid"), {table}).join(u',');
}

class AnswerKeyStore : public ::testing::Test {
protected:
    // Subject 0 "数学" with 4 questions of 2 points, partial mark 1, 12 objective points.
    void setUpKey(int questions = 4) {
        // The three calls must run in this order: the first creates the tables, the second fills
        // them with question rows, and the third updates those rows with marks.
        chooseSubject(g.db(), QStringLiteral("数学"), QStringLiteral("0"));
        saveSplit(g.db(), QStringLiteral("数学"), QStringLiteral("0"),
                  {QString::number(questions), QStringLiteral("12"), QStringLiteral("0"), false, false});
        RangeSetting range;
        range.first = 1;
        range.last = questions;
        range.df = 2;
        range.bff = 1;
        saveRange(g.db(), QStringLiteral("0"), range);
    }
    // da, DXDX and the non-zero combination columns of every row of a key table.
    QStringList keyRows(const QString &table) {
        // Builds one SQL expression that appends " AB=1" for each column that is not 0. A null
        // column falls into the else branch and adds an empty text, so it cannot turn the whole
        // expression null.
        QString nonZero = QStringLiteral("''");
        for (const QString &name : AnswerComboNames())
            nonZero +=
                QStringLiteral(" || case when \"%1\" <> 0 then ' %1=' || printf('%g', \"%1\") else '' end")
                    .arg(name);
        return g.rows(QStringLiteral("select th, da, DXDX, %1 from \"%2\" order by th").arg(nonZero, table));
    }
    TemplateGradeDb g;
};

TEST_F(AnswerKeyStore, KeyTableHasTheKeyLayoutAndAUniqueIndexOnTh) {
    ASSERT_TRUE(creatTable(g.db(), QStringLiteral("0A")));
    EXPECT_EQ(columnsOf(g, QStringLiteral("0A")), QStringLiteral("th,") + AnswerComboNames().join(u',') +
                                                      QStringLiteral(",DXDX,DA,df,bff,dxkmid,bf,zgf6"));
    EXPECT_EQ(g.value(QStringLiteral("select \"unique\" from pragma_index_list('0A') where name = '0A_th'"))
                  .toInt(),
              1);
    // A row inserted with its number alone has 0 in the combination columns, so marks can be
    // compared or added without a test for null.
    g.exec(QStringLiteral("insert into \"0A\" (th) values (1)"));
    EXPECT_EQ(g.value(QStringLiteral("select ABCDE from \"0A\"")).toDouble(), 0.0); // default 0
    EXPECT_FALSE(creatTable(g.db(), QStringLiteral("0A")));                         // exists: refused
}

// The name becomes part of the SQL text, where it cannot be bound as a parameter. It is therefore
// checked while it is built, and a code that carries SQL or a paper other than A or B throws.
TEST_F(AnswerKeyStore, KeyTableNamesAreCheckedCodes) {
    EXPECT_EQ(tables::key(QStringLiteral("12"), QLatin1Char('B')), QStringLiteral("12B"));
    EXPECT_THROW(tables::key(QStringLiteral("1;drop table csk"), QLatin1Char('A')), DbError);
    EXPECT_THROW(tables::key(QStringLiteral("1"), QLatin1Char('C')), DbError);
}

// Choosing the subject again keeps its settings row, so the card type saved in between is still
// there. Looking for "0a" finds the table 0A, because the lookup ignores case.
TEST_F(AnswerKeyStore, ChoosingASubjectTwiceLeavesOneRowAndBothKeys) {
    chooseSubject(g.db(), QStringLiteral("数学"), QStringLiteral("0"));
    saveCardType(g.db(), QStringLiteral("数学"), QStringLiteral("卡1"));
    chooseSubject(g.db(), QStringLiteral("数学"), QStringLiteral("0"));
    EXPECT_EQ(g.rows(QStringLiteral("select kmmc, kmid, gswjname from csk")), QStringList{u"数学|0|卡1"_s});
    EXPECT_TRUE(hasTable(g.db(), QStringLiteral("0a")));
    EXPECT_TRUE(hasTable(g.db(), QStringLiteral("0B")));
}

// For a subject without a settings row both saves do nothing: they neither fail nor create a row.
// A caller has to choose the subject first.
TEST_F(AnswerKeyStore, CardTypeAndFlagNeedTheSettingsRow) {
    saveCardType(g.db(), QStringLiteral("语文"), QStringLiteral("卡1"));
    saveTFdaxt(g.db(), QStringLiteral("语文"), true);
    EXPECT_EQ(g.value(QStringLiteral("select count(*) from csk")).toInt(), 0);
    chooseSubject(g.db(), QStringLiteral("语文"), QStringLiteral("1"));
    saveTFdaxt(g.db(), QStringLiteral("语文"), true);
    EXPECT_TRUE(findSubjectSettings(g.db(), QStringLiteral("语文"))->TFdaxt);
    saveTFdaxt(g.db(), QStringLiteral("语文"), false);
    EXPECT_FALSE(findSubjectSettingsByCode(g.db(), QStringLiteral("1"))->TFdaxt);
}

TEST_F(AnswerKeyStore, SavingTheSplitWritesTheSettingsAndEmptiesBothKeys) {
    setUpKey();
    ASSERT_TRUE(insertdaandbff(g.db(), QStringLiteral("0"), keyCard(u'A', u"ABCD"_s), {}, false).ok());
    saveSplit(g.db(), QStringLiteral("数学"), QStringLiteral("0"),
              {QStringLiteral(" 3 "), QStringLiteral("60"), QStringLiteral("40.5"), true, false});
    // The input " 3 " is trimmed and stored as both question counts, and the total is the sum 60 +
    // 40.5 = 100.5.
    EXPECT_EQ(g.rows(QStringLiteral("select dxts, kgts, kgfs, zgfs, zfs, TF, TF6 from csk")),
              QStringList{u"3|3|60|40.5|100.5|1|0"_s});
    for (const QString &t : {QStringLiteral("0A"), QStringLiteral("0B")}) {
        // The four answered questions are replaced by three rows in which answer and marks are
        // null, shown as "~". Saving the split thus throws away a key that was already read.
        EXPECT_EQ(g.rows(QStringLiteral("select th, da, df, bff from \"%1\"").arg(t)),
                  (QStringList{u"1|~|~|~"_s, u"2|~|~|~"_s, u"3|~|~|~"_s}));
    }
}

// Missing input is looked for first, then zero points, then the number of questions. The split 60
// and -60 is refused because the points add up to 0, whereas 60 and 0.0 is accepted: a card
// without subjective points is valid.
TEST(SplitRefusal, ChecksInOrder) {
    struct Case {
        const char *dx, *kg, *zg, *message;
    } cases[] = {
        {"", "60", "40", "请输入完整分数设置！"},      {"10", " ", "40", "请输入完整分数设置！"},
        {"10", "0", "40", "题数与客观分数不能为零！"}, {"10", "60", "-60", "题数与客观分数不能为零！"},
        {"0", "60", "0", "请设置试题总数！"},          {"10", "60", "0.0", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(splitRefusal({QString::fromLatin1(c.dx), QString::fromLatin1(c.kg),
                                QString::fromLatin1(c.zg), false, false}),
                  QString::fromUtf8(c.message))
            << c.dx << c.kg << c.zg;
    }
}

// The refusal comes before the first write. The key table stays without rows and the settings keep
// their null.
TEST_F(AnswerKeyStore, RefusedSplitWritesNothing) {
    chooseSubject(g.db(), QStringLiteral("数学"), QStringLiteral("0"));
    EXPECT_THROW(saveSplit(g.db(), QStringLiteral("数学"), QStringLiteral("0"),
                           {u"0"_s, u"60"_s, u"0"_s, false, false}),
                 AppError);
    EXPECT_EQ(g.value(QStringLiteral("select count(*) from \"0A\"")).toInt(), 0);
    EXPECT_TRUE(g.value(QStringLiteral("select dxts from csk")).isNull());
}

TEST_F(AnswerKeyStore, RangeWritesBothPapersAndNullsWhatIsNotGiven) {
    setUpKey();
    // The range covers questions 2 and 3, so question 1 keeps the 2 and 1 from setUpKey(). The
    // second range touches question 4 alone, and its absent values are stored as null.
    RangeSetting range{2, 3, 3, 1.5, QStringLiteral("4"), QStringLiteral("2"), 20.0};
    saveRange(g.db(), QStringLiteral("0"), range);
    range = {4, 4, 1, 0, std::nullopt, std::nullopt, std::nullopt};
    saveRange(g.db(), QStringLiteral("0"), range);
    for (const QString &t : {QStringLiteral("0A"), QStringLiteral("0B")}) {
        EXPECT_EQ(
            g.rows(QStringLiteral("select th, df, bff, dxkmid, bf, zgf6 from \"%1\" order by th").arg(t)),
            (QStringList{u"1|2|1|~|~|~"_s, u"2|3|1.5|4|2|20"_s, u"3|3|1.5|4|2|20"_s, u"4|1|0|~|~|~"_s}));
    }
}

TEST_F(AnswerKeyStore, KeyCardFillsLettersKindsAndCombinationScores) {
    setUpKey();
    // K = ABD, "c" reads as C, "." blank, and the fourth question missing from the card.
    const KeyCardResult r = insertdaandbff(g.db(), QStringLiteral("0"), keyCard(u'B', u"Kc."_s), {}, false);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(r.paper, QLatin1Char('B'));
    // The marks appear in column order, not in order of size, which is why ABD=2 comes after the
    // partial marks of its subsets.
    EXPECT_EQ(keyRows(QStringLiteral("0B")),
              (QStringList{u"1|ABD|多选| A=1 B=1 D=1 AB=1 AD=1 BD=1 ABD=2"_s, u"2|C|单选| C=2"_s,
                           u"3|.|单选|"_s, u"4|.|单选|"_s}));
    EXPECT_EQ(keyRows(QStringLiteral("0A")).join(u';'), QStringLiteral("1|~|~|;2|~|~|;3|~|~|;4|~|~|"));
}

// The rows of the key set the limit. With two questions the last three codes of the card, among
// them the unreadable ">", are not looked at.
TEST_F(AnswerKeyStore, CodesBeyondTheKeyAreIgnored) {
    setUpKey(2);
    ASSERT_TRUE(insertdaandbff(g.db(), QStringLiteral("0"), keyCard(u'A', u"AB_>E"_s), {}, false).ok());
    EXPECT_EQ(keyRows(QStringLiteral("0A")), (QStringList{u"1|A|单选| A=2"_s, u"2|B|单选| B=2"_s}));
}

// With a shared key the paper letter is not checked at all, so even X is accepted and reported
// back as A. The second card simply overwrites the first.
TEST_F(AnswerKeyStore, SharedKeyGoesToKeyAWhateverThePaperLetter) {
    setUpKey(1);
    for (QChar paper : {QLatin1Char('B'), QLatin1Char('X')}) {
        const KeyCardResult r = insertdaandbff(g.db(), QStringLiteral("0"), keyCard(paper, u"H"_s), {}, true);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.paper, QLatin1Char('A'));
    }
    EXPECT_EQ(keyRows(QStringLiteral("0A")), QStringList{u"1|AB|多选| A=1 B=1 AB=2"_s});
    EXPECT_EQ(keyRows(QStringLiteral("0B")), QStringList{u"1|~|~|"_s});
}

// The letter has to be a capital A or B. A small "a" is refused like C, and so is an empty record,
// which has no letter to test.
TEST_F(AnswerKeyStore, KeyCardOfAnotherPaperIsRefusedAndWritesNothing) {
    setUpKey(1);
    for (const QString &record : {keyCard(u'C', u"A"_s), keyCard(u'a', u"A"_s), QString()}) {
        const KeyCardResult r = insertdaandbff(g.db(), QStringLiteral("0"), record, {}, false);
        EXPECT_EQ(r.status, KeyCardResult::BadPaper);
        EXPECT_EQ(r.message, KeyCardBadPaper);
    }
    EXPECT_EQ(keyRows(QStringLiteral("0A")) + keyRows(QStringLiteral("0B")),
              (QStringList{u"1|~|~|"_s, u"1|~|~|"_s}));
}

// No split has been saved, so the key table exists but has no rows to fill. That is reported by a
// status of its own instead of passing as success.
TEST_F(AnswerKeyStore, EmptyKeyWritesNothing) {
    chooseSubject(g.db(), QStringLiteral("数学"), QStringLiteral("0"));
    EXPECT_EQ(insertdaandbff(g.db(), QStringLiteral("0"), keyCard(u'A', u"A"_s), {}, false).status,
              KeyCardResult::EmptyKey);
}

// A write that fails halfway leaves the key exactly as it was.
TEST_F(AnswerKeyStore, FailingWriteLeavesTheWholeKeyUnchanged) {
    setUpKey();
    ASSERT_TRUE(insertdaandbff(g.db(), QStringLiteral("0"), keyCard(u'A', u"ABCD"_s), {}, false).ok());
    const QStringList before = keyRows(QStringLiteral("0A"));
    // The trigger lets the other rows through and fails on question 3. SQLite's abort undoes the
    // failing statement alone, so rows changed earlier return to their old answers just when the
    // whole card is written in one transaction.
    g.exec(QStringLiteral("create trigger fail3 before update on \"0A\" when new.th = 3 "
                          "begin select raise(abort, 'disk full'); end"));
    const KeyCardResult r = insertdaandbff(g.db(), QStringLiteral("0"), keyCard(u'A', u"EEEE"_s), {}, false);
    EXPECT_EQ(r.status, KeyCardResult::WriteFailed);
    EXPECT_EQ(r.message, KeyUpdateFailed);
    EXPECT_EQ(keyRows(QStringLiteral("0A")), before);
}

struct LayoutCase {
    KeyCardLayout layout;
    int start;
};

TEST(KeyCardLayout, AnswersStartAfterTheFieldsOfTheCardType) {
    // The answers start at 23. The second flag adds one character and the first adds three, so
    // both together give 27.
    const LayoutCase cases[] = {
        {{false, false}, 23}, {{false, true}, 24}, {{true, false}, 26}, {{true, true}, 27}};
    for (const LayoutCase &c : cases) {
        EXPECT_EQ(keyCardAnswerStart(c.layout), c.start);
        // The filler T is itself a valid code, read as CE. If the start were one character too
        // early, the first answer would come out as CE instead of BC.
        const QString record =
            QStringLiteral("A") + QString(c.start - 1, QLatin1Char('T')) + QStringLiteral("FT");
        // Codes are handed out by position in the list, not by question number: question 5 takes
        // the second code. The record ends there, so question 9 gets the dot of a blank answer.
        const QVector<KeyRow> rows = parseKeyCard(record, c.layout, {{1, 2, 1}, {5, 2, 0}, {9, 1, 0}});
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows[0].th, 1);
        EXPECT_EQ(rows[0].da, QStringLiteral("BC"));
        EXPECT_EQ(rows[1].th, 5);
        EXPECT_EQ(rows[1].da, QStringLiteral("CE"));
        EXPECT_EQ(rows[2].da, QStringLiteral("."));
    }
}

} // namespace

namespace {

// Each case spoils a copy of one valid input, so the message can be traced to that change. The
// first refusal found is returned, and of these cases the question number out of range is the one
// that asks for the error icon.
TEST(RangeRefusal, ChecksInOrder) {
    RangeInput ok{u"10"_s, u"20"_s, u"0"_s, u"1"_s, u"10"_s, u"2"_s, u""_s, false, false, false};
    EXPECT_TRUE(rangeRefusal(ok).message.isEmpty());
    struct Case {
        std::function<void(RangeInput &)> change;
        const char *message;
        bool errorIcon;
    };
    const Case cases[] = {
        {[](RangeInput &r) { r.multi = true; }, "请选择科目!", false},
        {[](RangeInput &r) { r.kgzf = u"0"_s; }, "题数与客观分数不能为零！", false},
        {[](RangeInput &r) { r.last = u"11"_s; }, "题号超界,请查证！", true},
        {[](RangeInput &r) {
             r.cardHasTF6 = true;
             r.zgzf = u"30"_s;
         },
         "请设置部分主观分数！", false},
        {[](RangeInput &r) { r.first = u"5"_s, r.last = u"4"_s; }, "题号设置错误！", false},
        {[](RangeInput &r) { r.df = u"0.0"_s; }, "每题得分不能为零！", false},
        {[](RangeInput &r) { r.zgzf = u" "_s; }, "请输入完整分数设置！", false},
        // The earlier check decides when two fail.
        {[](RangeInput &r) { r.last = u"11"_s, r.df = u"0"_s; }, "题号超界,请查证！", true},
    };
    for (const Case &c : cases) {
        RangeInput input = ok;
        c.change(input);
        const RangeRefusal r = rangeRefusal(input);
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        EXPECT_EQ(r.errorIcon, c.errorIcon) << c.message;
    }
}

// add() returns the running total after adding the marks of a range, the number of questions times
// the mark for each. A range that begins at question 1 drops the old sum, so the 1.001 reached
// before does not enter into the 20, and questions 11 to 20 then add 10 x 0.1.
TEST(ObjectiveTotal, RangesAddUpAndARangeFromOneStartsAgain) {
    ObjectiveTotal total;
    EXPECT_DOUBLE_EQ(total.add(1, 3, 0.333), 0.999); // still short of 1
    EXPECT_DOUBLE_EQ(total.add(4, 4, 0.001), 1.0);
    EXPECT_DOUBLE_EQ(total.add(4, 4, 0.001), 1.001); // saved twice: counted twice
    EXPECT_DOUBLE_EQ(total.add(1, 10, 2), 20.0);
    EXPECT_DOUBLE_EQ(total.add(11, 20, 0.1), 21.0); // ten times 0.1, read to three decimals
}

} // namespace

namespace {

// The text is normalised before the zero check. An empty box becomes "0" where whole numbers are
// expected and "0.0" where fractions are, and text that is no number, such as "1.2.3" or ".", also
// becomes "0.0". The check then sees the new text, so the empty Edit5 is refused as zero. Editdx
// is the exception: left empty it becomes "0" without a message, while a typed 0 is refused.
// Editzgzf may be zero.
TEST(LeaveScoreBox, NormalisesThenRefusesZeros) {
    struct Case {
        ScoreBox box;
        const char *typed, *kept, *refusal;
    } cases[] = {
        {ScoreBox::Editdx, "", "0", ""},
        {ScoreBox::Editdx, "0", "0", "试题总数不能为0！"},
        {ScoreBox::Editdx, "25", "25", ""},
        {ScoreBox::Editkgzf, "1.2.3", "0.0", "客观总分不能为0!"},
        {ScoreBox::Editkgzf, "0", "0", "客观总分不能为0!"},
        {ScoreBox::Editkgzf, "60.5", "60.5", ""},
        {ScoreBox::Editzgzf, "", "0.0", ""},
        {ScoreBox::Editzgzf, "0", "0", ""},
        {ScoreBox::Edit5, "", "0", "起始题号不能为0!"},
        {ScoreBox::Edit6, "0", "0", "终止题号不能为0!"},
        {ScoreBox::Edit7, ".", "0.0", "每题得分不能为0!"},
        {ScoreBox::Edit7, "0.5", "0.5", ""},
        {ScoreBox::Edit8, "", "0.0", ""},
    };
    for (const Case &c : cases) {
        const LeftBox left = leaveScoreBox(c.box, QString::fromUtf8(c.typed));
        EXPECT_EQ(left.text, QString::fromUtf8(c.kept)) << c.typed;
        EXPECT_EQ(left.refusal, QString::fromUtf8(c.refusal)) << c.typed;
    }
}

} // namespace
