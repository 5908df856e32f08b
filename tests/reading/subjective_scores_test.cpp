// Score-card parsing, storing cards through the reading loop, typing and merging subjective scores.
#include "grade_db_fixture.h"
#include "subjective_fixture.h"
#include "tests/reader/reader_fixture.h"

#include "platform/app_error.h"
#include "reading/subjective_scores.h"

#include <gtest/gtest.h>

using subjective_fixture::addScoreRows;
using subjective_fixture::scoreCard;

namespace {

// ---- parsing -----------------------------------------------------------------------------------

struct CardCase {
    const char *name;
    QString record;
    int khTotal;
    double bValue;
    SubjectiveCard::Status status;
    int seat; // refused seat
    QList<SeatScore> seats;
};

std::ostream &operator<<(std::ostream &os, const CardCase &c) {
    return os << c.name;
}

QStringList thirtySeats() {
    QStringList seats;
    for (int n = 1; n <= SeatCount; ++n)
        seats << QStringLiteral(".%1").arg(n, 2, 10, QLatin1Char('0'));
    return seats;
}

QList<SeatScore> thirtyScores() {
    QList<SeatScore> out;
    for (int n = 1; n <= SeatCount; ++n)
        out << SeatScore{QStringLiteral("0101%1").arg(n, 3, 10, QLatin1Char('0')), double(n)};
    return out;
}

using S = SubjectiveCard::Status;

const CardCase cardCases[] = {
    {"ThreeSeatsThenEnd",
     scoreCard("0000012345", {"A07", "B23", ".45", "...", ".99"}),
     10,
     100,
     S::Seats,
     0,
     {{"0000012345", 0}, {"0000012346", 123}, {"0000012347", 45}}},
    {"AllThirtySeats",
     QStringLiteral("1") + QStringLiteral("0101001").rightJustified(18, '.') + thirtySeats().join(""), 7, 100,
     S::Seats, 0, thirtyScores()},
    {"FirstSeatEmpty", scoreCard("0101001", {}), 7, 100, S::Seats, 0, {}},
    {"RecordEndsLikeDots",
     QStringLiteral("1") + QStringLiteral("0101001").rightJustified(18, '.') + ".12B05",
     7,
     100,
     S::Seats,
     0,
     {{"0101001", 12}, {"0101002", 105}}},
    {"OtherMarkScoresZero",
     scoreCard("0101001", {"C12", "A..", "712"}),
     7,
     100,
     S::Seats,
     0,
     {{"0101001", 0}, {"0101002", 0}, {"0101003", 0}}},
    {"BValueWithDecimals", scoreCard("0101001", {"B10"}), 7, 50.5, S::Seats, 0, {{"0101001", 60.5}}},
    {"EighteenDigitsExact",
     scoreCard("999999999999999990", {".01", ".02", ".03"}),
     18,
     100,
     S::Seats,
     0,
     {{"999999999999999990", 1}, {"999999999999999991", 2}, {"999999999999999992", 3}}},
    {"NumbersGrowPastTheLength",
     scoreCard("999", {".01", ".02", ".03", ".04"}),
     3,
     100,
     S::Seats,
     0,
     {{"999", 1}, {"1000", 2}, {"1001", 3}, {"1002", 4}}},
    {"ExamNumberWithDot", scoreCard("01.1001", {".12"}), 7, 100, S::BadExamNumber, 0, {}},
    {"ExamNumberUnreadable", scoreCard("0101>01", {".12"}), 7, 100, S::BadExamNumber, 0, {}},
    {"UnreadableDigit", scoreCard("0101001", {".12", ".7>"}), 7, 100, S::UnclearSeat, 2, {}},
    {"HalfFilledB", scoreCard("0101001", {"B.5"}), 7, 100, S::UnclearSeat, 1, {}},
    {"UnreadableMarkOfA", scoreCard("0101001", {"A12", "B12", ">12"}), 7, 100, S::UnclearSeat, 3, {}},
    {"LetterInDigits", scoreCard("0101001", {".1X"}), 7, 100, S::NotANumber, 1, {}},
    {"LetterInExamNumber", scoreCard("01010A1", {".12"}), 7, 100, S::NotANumber, 0, {}},
    {"LetterInExamNumberWithoutSeats", scoreCard("01010A1", {}), 7, 100, S::Seats, 0, {}},
};

class ParseCard : public ::testing::TestWithParam<CardCase> {};

TEST_P(ParseCard, ReadsSeats) {
    const CardCase &c = GetParam();
    const SubjectiveCard card = parseSubjectiveCard(c.record, c.khTotal, c.bValue);
    EXPECT_EQ(card.status, c.status);
    EXPECT_EQ(card.seat, c.seat);
    if (c.status == S::Seats)
        EXPECT_EQ(QList<SeatScore>(card.seats.begin(), card.seats.end()), c.seats);
    else
        EXPECT_TRUE(card.seats.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cards, ParseCard, ::testing::ValuesIn(cardCases),
                         [](const auto &c) { return std::string(c.param.name); });

TEST(SubjectiveCardTest, MessagesOfRefusedCards) {
    EXPECT_EQ(parseSubjectiveCard(scoreCard("01.1001", {}), 7, 100).message(),
              QStringLiteral("考号涂写错误，请查证！"));
    EXPECT_EQ(parseSubjectiveCard(scoreCard("0101001", {".12", ".12", ".7>"}), 7, 100).message(),
              QStringLiteral("座位号3涂写不清，请查证！"));
}

TEST(SubjectiveCardTest, ExamNumberLengthOutsideTheCardIsRefused) {
    EXPECT_THROW(parseSubjectiveCard(scoreCard("0101001", {".12"}), 0, 100), AppError);
    EXPECT_THROW(parseSubjectiveCard(scoreCard("0101001", {".12"}), 19, 100), AppError);
}

TEST(SubjectiveCardTest, BValueAndTypedScores) {
    EXPECT_EQ(parseBValue(QStringLiteral(" 100 ")), 100.0);
    EXPECT_EQ(parseBValue(QStringLiteral("")), 0.0);
    EXPECT_EQ(parseBValue(QStringLiteral(".")), 0.0);
    EXPECT_EQ(parseBValue(QStringLiteral("50.5")), 50.5);

    EXPECT_EQ(parseTypedScore(QStringLiteral("12")), QVariant(12.0));
    EXPECT_EQ(parseTypedScore(QStringLiteral(" 7.5 ")), QVariant(7.5));
    EXPECT_EQ(parseTypedScore(QStringLiteral(".5")), QVariant(0.5));
    const auto empty = parseTypedScore(QStringLiteral(" "));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isNull());
    for (const char *bad : {".", "1.2.3", "-1", "1e3", "a"})
        EXPECT_FALSE(parseTypedScore(QString::fromLatin1(bad))) << bad;

    EXPECT_EQ(rowTotal(QVariant(40.5), QVariant()), 40.5);
    EXPECT_EQ(rowTotal(QVariant(), QVariant(7.0)), 7.0);
}

// ---- storing cards -----------------------------------------------------------------------------

class ScriptedCardPrompts final : public SubjectiveCardPrompts {
public:
    void refused(const QString &text) override { messages << text; }
    bool confirmOverwrite() override {
        ++overwriteQuestions;
        return overwriteAnswers.isEmpty() ? false : overwriteAnswers.takeFirst();
    }
    void stored(int rows) override { counts << rows; }

    QStringList messages;
    QList<bool> overwriteAnswers;
    int overwriteQuestions = 0;
    QList<int> counts;
};

class CardStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Createzgfcj(grade.db(), QStringLiteral("1"))); }

    ReadingOutcome read(const QStringList &cards, double bValue = 100) {
        QList<QByteArray> script;
        for (const QString &c : cards)
            script << (QByteArrayLiteral("OK ") + c.toLatin1());
        ScriptedTransport transport(script);
        RecordingEvents events;
        ReaderSession session(transport, events);
        session.setSleep([](std::chrono::milliseconds) {});
        SubjectiveCardHandler handler(grade.db(), QStringLiteral("1"), 7, bValue, prompts);
        return session.run({CardWindow::SubjectiveScore, ReaderDriver::Scanlink, QStringLiteral("dlk"), 1},
                           handler);
    }
    QStringList stored() const {
        return grade.rows(QStringLiteral("select zgfkh, zgf from cjzgf1 order by zgfkh"));
    }

    TempGradeDb grade;
    ScriptedCardPrompts prompts;
};

TEST_F(CardStoreTest, CardsAreStoredSeatBySeat) {
    const auto outcome = read({scoreCard("0101001", {".12", "B05"}), scoreCard("0102001", {"A99"})});
    EXPECT_EQ(outcome.end, ReadingOutcome::End::HopperEmpty);
    EXPECT_EQ(stored(), (QStringList{"0101001|12", "0101002|105", "0102001|0"}));
    EXPECT_EQ(prompts.counts, (QList<int>{2, 3}));
    EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST_F(CardStoreTest, RefusedCardsAreSkippedAndReadingGoesOn) {
    const auto outcome = read(
        {scoreCard("01.1001", {".12"}), scoreCard("0101001", {".12", ".7>"}), scoreCard("0102001", {".33"})});
    EXPECT_EQ(outcome.end, ReadingOutcome::End::HopperEmpty);
    EXPECT_EQ(outcome.records, 3);
    EXPECT_EQ(prompts.messages, (QStringList{QStringLiteral("考号涂写错误，请查证！"),
                                             QStringLiteral("座位号2涂写不清，请查证！")}));
    EXPECT_EQ(stored(), (QStringList{"0102001|33"}));
}

TEST_F(CardStoreTest, SameBaseAsksBeforeReplacing) {
    read({scoreCard("0101001", {".10", ".20"})});
    prompts.overwriteAnswers = {false, true};
    const auto outcome =
        read({scoreCard("0101001", {".55", ".66", ".77"}), scoreCard("0101001", {".30", ".40", ".50"})});
    EXPECT_EQ(outcome.end, ReadingOutcome::End::HopperEmpty);
    EXPECT_EQ(prompts.overwriteQuestions, 2);
    // Declined: nothing changed; accepted: every seat of the card replaced or added.
    EXPECT_EQ(stored(), (QStringList{"0101001|30", "0101002|40", "0101003|50"}));
}

TEST_F(CardStoreTest, OverlappingSeatsEndTheRunAndStoreNothingOfTheCard) {
    read({scoreCard("0101002", {".10", ".20"})});
    const auto outcome = read({scoreCard("0101001", {".55", ".66"}), scoreCard("0102001", {".33"})});
    EXPECT_EQ(outcome.end, ReadingOutcome::End::HandlerStopped);
    EXPECT_EQ(prompts.messages, (QStringList{QStringLiteral("数据不能正常保存！")}));
    EXPECT_EQ(stored(), (QStringList{"0101002|10", "0101003|20"}));
}

TEST_F(CardStoreTest, NoDigitWhereANumberMustBeEndsTheRun) {
    EXPECT_THROW(read({scoreCard("0101001", {".12", ".1X"}), scoreCard("0102001", {".33"})}), AppError);
    EXPECT_TRUE(stored().isEmpty());
}

// ---- merging and typing ------------------------------------------------------------------------

class SubjectiveMergeTest : public ::testing::Test {
protected:
    void SetUp() override {
        addScoreRows(
            grade.db(), QStringLiteral("1"),
            {"0101001|01|40|~|40", "0101002|01|50|~|50", "0102001|02|30|~|30", "0102002|02|45|~|45"});
        ASSERT_TRUE(Createzgfcj(grade.db(), QStringLiteral("1")));
        Postzgfdata(grade.db(), QStringLiteral("1"),
                    {{"0101001", 45}, {"0102001", 50}, {"0102002", 35}, {"0103001", 10}}, false);
    }
    QStringList table() const {
        return grade.rows(QStringLiteral("select kh, bjdm, kgf, zgf, zcj, njmc, bjmc from cj1 order by kh"));
    }

    TempGradeDb grade;
};

TEST_F(SubjectiveMergeTest, MergeSetsScoresTotalsAndRanksOfEveryClass) {
    EXPECT_EQ(unmatchedSubjectiveCount(grade.db(), QStringLiteral("1")), 1);
    const SubjectiveMerge merge = mergeSubjectiveScores(grade.db(), QStringLiteral("1"), false);
    EXPECT_EQ(merge.updated, 3);
    EXPECT_EQ(merge.inserted, 0);
    EXPECT_EQ(table(), (QStringList{"0101001|01|40|45|85|1|1", "0101002|01|50|~|50|4|2",
                                    "0102001|02|30|50|80|2|1", "0102002|02|45|35|80|2|1"}));
    // The subjective table is kept.
    EXPECT_EQ(subjectiveRowCount(grade.db(), QStringLiteral("1")), 4);
}

TEST_F(SubjectiveMergeTest, MergeRecomputesTheTotalOfEveryRow) {
    // A score corrected in the marking grid changes zgf alone; that row has no subjective card.
    grade.exec(QStringLiteral("update cj1 set zgf = 7 where kh = '0101002'"));
    mergeSubjectiveScores(grade.db(), QStringLiteral("1"), false);
    EXPECT_EQ(table(), (QStringList{"0101001|01|40|45|85|1|1", "0101002|01|50|7|57|4|2",
                                    "0102001|02|30|50|80|2|1", "0102002|02|45|35|80|2|1"}));
}

TEST_F(SubjectiveMergeTest, UnmatchedExamNumbersAreAddedWhenAsked) {
    const SubjectiveMerge merge = mergeSubjectiveScores(grade.db(), QStringLiteral("1"), true);
    EXPECT_EQ(merge.inserted, 1);
    // The added row has its subjective score as total, no class and so no class rank.
    EXPECT_EQ(grade.rows(
                  QStringLiteral("select kh, bjdm, kgf, zgf, zcj, njmc, bjmc from cj1 where kh = '0103001'")),
              (QStringList{"0103001|~|~|10|10|5|~"}));
    EXPECT_EQ(unmatchedSubjectiveCount(grade.db(), QStringLiteral("1")), 0);
}

TEST_F(SubjectiveMergeTest, FailedMergeChangesNothing) {
    const QStringList before = table();
    grade.exec(QStringLiteral("create trigger refuse before update on cj1 when new.kh = '0102002' "
                              "begin select raise(abort, 'refused'); end"));
    EXPECT_THROW(mergeSubjectiveScores(grade.db(), QStringLiteral("1"), true), AppError);
    EXPECT_EQ(table(), before);
    EXPECT_EQ(grade.value(QStringLiteral("select count(*) from cj1")).toInt(), 4);
}

TEST_F(SubjectiveMergeTest, TypedScoreUpdatesItsRowTotal) {
    storeTypedScore(grade.db(), QStringLiteral("1"), QStringLiteral("0101002"), QVariant(12.5));
    storeTypedScore(grade.db(), QStringLiteral("1"), QStringLiteral("0102001"), QVariant());
    EXPECT_EQ(grade.rows(QStringLiteral(
                  "select kh, zgf, zcj from cj1 where kh in ('0101002', '0102001') order by kh")),
              (QStringList{"0101002|12.5|62.5", "0102001|~|30"}));
}

TEST_F(SubjectiveMergeTest, SavingOneClassRecomputesItsTotalsAndRanksTheWholeTable) {
    grade.exec(QStringLiteral("update cj1 set zgf = 10"));
    saveTypedTotals(grade.db(), QStringLiteral("1"), QStringLiteral("02"));
    // Class 02 got its totals; class 01 kept its old ones, and all are ranked together.
    EXPECT_EQ(table(), (QStringList{"0101001|01|40|10|40|3|2", "0101002|01|50|10|50|2|1",
                                    "0102001|02|30|10|40|3|2", "0102002|02|45|10|55|1|1"}));
    saveTypedTotals(grade.db(), QStringLiteral("1"), std::nullopt);
    EXPECT_EQ(grade.rows(QStringLiteral("select zcj from cj1 order by kh")),
              (QStringList{"50", "60", "40", "55"}));
}

TEST_F(SubjectiveMergeTest, ClearEmptiesTheSubjectiveTable) {
    clearSubjectiveScores(grade.db(), QStringLiteral("1"));
    EXPECT_EQ(subjectiveRowCount(grade.db(), QStringLiteral("1")), 0);
    EXPECT_FALSE(hasSubjectiveRow(grade.db(), QStringLiteral("1"), QStringLiteral("0101001")));
}

TEST(SubjectiveTableTest, CreatedOnceAndOnlyForCodes) {
    TempGradeDb grade;
    EXPECT_TRUE(Createzgfcj(grade.db(), QStringLiteral("0")));
    EXPECT_TRUE(Createzgfcj(grade.db(), QStringLiteral("0")));
    EXPECT_EQ(grade.rows(QStringLiteral("select name from pragma_table_info('cjzgf0')")),
              (QStringList{"zgfkh", "zgf"}));
    QString error;
    EXPECT_FALSE(Createzgfcj(grade.db(), QStringLiteral("1; drop table csk"), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
