// Score-card parsing, storing cards through the reading loop, typing and merging subjective scores.
#include "subjective_fixture.h"
#include "tests/reader/reader_fixture.h"
#include "tests/support/test_db.h"

#include "data/sql.h"
#include "platform/app_error.h"
#include "platform/numbers.h"
#include "reading/subjective_scores.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using subjective_fixture::addScoreRows;
using subjective_fixture::scoreCard;

namespace {

// ---- parsing -----------------------------------------------------------------------------------

struct CardCase {
    const char *name;
    QString record;
    // Number of characters the exam number takes at the right end of its 18-character field.
    int khTotal;
    // Added to the two digits of a seat marked B: "B23" with 100 gives 123.
    double bValue;
    SubjectiveCard::Status status;
    // Counted from 1; it stays 0 when the card is accepted or when the exam number is at fault.
    int seat; // refused seat
    QList<SeatScore> seats;
};

// Lets a failing parameterized test print the case by name; without it the test library would fall
// back to dumping the bytes of the struct.
std::ostream &operator<<(std::ostream &os, const CardCase &c) {
    return os << c.name;
}

// Builds ".01" to ".30": a dot for "no mark", then the score in two digits. Each seat scores its
// own number, so a seat that is skipped or shifted shows up at once.
QStringList thirtySeats() {
    QStringList seats;
    for (int n = 1; n <= SeatCount; ++n)
        seats << QStringLiteral(".%1").arg(n, 2, 10, QLatin1Char('0'));
    return seats;
}

// What the parser must make of those seats for base 0101001: seat n belongs to base + n - 1, so
// seat 30 is 0101030 with score 30.
QList<SeatScore> thirtyScores() {
    QList<SeatScore> out;
    for (int n = 1; n <= SeatCount; ++n)
        out << SeatScore{QStringLiteral("0101%1").arg(n, 3, 10, QLatin1Char('0')), double(n)};
    return out;
}

using S = SubjectiveCard::Status;

// A seat is a mark and two digits. A dot takes the digits as they are, B adds the B value, and
// other readable marks score 0, even over blank digits ("A.."). The first "..." ends the card, so
// the ".99" after it in the first case is ignored. Exam numbers count up from the base and keep
// its leading zeros, but may grow longer: 999 is followed by 1000. The 18-digit case needs integer
// arithmetic, because a double cannot tell 999999999999999990 from 999999999999999991. A letter in
// the exam number matters once there is a seat to number.
const CardCase cardCases[] = {
    {"ThreeSeatsThenEnd",
     scoreCard(u"0000012345"_s, {u"A07"_s, u"B23"_s, u".45"_s, u"..."_s, u".99"_s}),
     10,
     100,
     S::Seats,
     0,
     {{u"0000012345"_s, 0}, {u"0000012346"_s, 123}, {u"0000012347"_s, 45}}},
    {"AllThirtySeats",
     QStringLiteral("1") + QStringLiteral("0101001").rightJustified(18, u'.') + thirtySeats().join(u""_s), 7,
     100, S::Seats, 0, thirtyScores()},
    {"FirstSeatEmpty", scoreCard(u"0101001"_s, {}), 7, 100, S::Seats, 0, {}},
    {"RecordEndsLikeDots",
     QStringLiteral("1") + QStringLiteral("0101001").rightJustified(18, u'.') + u".12B05"_s,
     7,
     100,
     S::Seats,
     0,
     {{u"0101001"_s, 12}, {u"0101002"_s, 105}}},
    {"OtherMarkScoresZero",
     scoreCard(u"0101001"_s, {u"C12"_s, u"A.."_s, u"712"_s}),
     7,
     100,
     S::Seats,
     0,
     {{u"0101001"_s, 0}, {u"0101002"_s, 0}, {u"0101003"_s, 0}}},
    {"BValueWithDecimals", scoreCard(u"0101001"_s, {u"B10"_s}), 7, 50.5, S::Seats, 0, {{u"0101001"_s, 60.5}}},
    {"EighteenDigitsExact",
     scoreCard(u"999999999999999990"_s, {u".01"_s, u".02"_s, u".03"_s}),
     18,
     100,
     S::Seats,
     0,
     {{u"999999999999999990"_s, 1}, {u"999999999999999991"_s, 2}, {u"999999999999999992"_s, 3}}},
    {"NumbersGrowPastTheLength",
     scoreCard(u"999"_s, {u".01"_s, u".02"_s, u".03"_s, u".04"_s}),
     3,
     100,
     S::Seats,
     0,
     {{u"999"_s, 1}, {u"1000"_s, 2}, {u"1001"_s, 3}, {u"1002"_s, 4}}},
    {"ExamNumberWithDot", scoreCard(u"01.1001"_s, {u".12"_s}), 7, 100, S::BadExamNumber, 0, {}},
    {"ExamNumberUnreadable", scoreCard(u"0101>01"_s, {u".12"_s}), 7, 100, S::BadExamNumber, 0, {}},
    {"UnreadableDigit", scoreCard(u"0101001"_s, {u".12"_s, u".7>"_s}), 7, 100, S::UnclearSeat, 2, {}},
    {"HalfFilledB", scoreCard(u"0101001"_s, {u"B.5"_s}), 7, 100, S::UnclearSeat, 1, {}},
    {"UnreadableMarkOfA",
     scoreCard(u"0101001"_s, {u"A12"_s, u"B12"_s, u">12"_s}),
     7,
     100,
     S::UnclearSeat,
     3,
     {}},
    {"LetterInDigits", scoreCard(u"0101001"_s, {u".1X"_s}), 7, 100, S::NotANumber, 1, {}},
    {"LetterInExamNumber", scoreCard(u"01010A1"_s, {u".12"_s}), 7, 100, S::NotANumber, 0, {}},
    {"LetterInExamNumberWithoutSeats", scoreCard(u"01010A1"_s, {}), 7, 100, S::Seats, 0, {}},
};

class ParseCard : public ::testing::TestWithParam<CardCase> {};

// Runs one case through the parser and checks the status before the seats, since the seats mean
// something just for an accepted card.
TEST_P(ParseCard, ReadsSeats) {
    const CardCase &c = GetParam();
    const SubjectiveCard card = parseSubjectiveCard(c.record, c.khTotal, c.bValue);
    EXPECT_EQ(card.status, c.status);
    EXPECT_EQ(card.seat, c.seat);
    // A refused card must hand out no seats at all, not even those read before the fault:
    // "UnreadableDigit" has a good first seat ".12" and still expects an empty list.
    if (c.status == S::Seats)
        EXPECT_EQ(QList<SeatScore>(card.seats.begin(), card.seats.end()), c.seats);
    else
        EXPECT_TRUE(card.seats.isEmpty());
}

// The case name becomes part of the test name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cards, ParseCard, ::testing::ValuesIn(cardCases),
                         [](const auto &c) { return std::string(c.param.name); });

// The first card has no seats and is refused all the same: a dot inside the exam number is checked
// before the seats are looked at. The second puts the fault behind two good seats, so the message
// must name seat 3.
TEST(SubjectiveCardTest, MessagesOfRefusedCards) {
    EXPECT_EQ(parseSubjectiveCard(scoreCard(u"01.1001"_s, {}), 7, 100).message(),
              QStringLiteral("考号涂写错误，请查证！"));
    EXPECT_EQ(parseSubjectiveCard(scoreCard(u"0101001"_s, {u".12"_s, u".12"_s, u".7>"_s}), 7, 100).message(),
              QStringLiteral("座位号3涂写不清，请查证！"));
}

// The card itself is good in both calls, so the length alone causes the exception. The field is 18
// characters wide, which makes 1 to 18 the usable lengths; 0 and 19 are the nearest values
// outside.
TEST(SubjectiveCardTest, ExamNumberLengthOutsideTheCardIsRefused) {
    EXPECT_THROW(parseSubjectiveCard(scoreCard(u"0101001"_s, {u".12"_s}), 0, 100), AppError);
    EXPECT_THROW(parseSubjectiveCard(scoreCard(u"0101001"_s, {u".12"_s}), 19, 100), AppError);
}

// The two parsers treat bad input differently. The B value turns blank text or a lone dot into 0,
// which leaves the refusal to the caller, while a typed score reports text that is no number.
TEST(SubjectiveCardTest, BValueAndTypedScores) {
    EXPECT_EQ(parseBValue(QStringLiteral(" 100 ")), 100.0);
    EXPECT_EQ(parseBValue(QStringLiteral("")), 0.0);
    EXPECT_EQ(parseBValue(QStringLiteral(".")), 0.0);
    EXPECT_EQ(parseBValue(QStringLiteral("50.5")), 50.5);

    EXPECT_EQ(parseTypedScore(QStringLiteral("12")), QVariant(12.0));
    EXPECT_EQ(parseTypedScore(QStringLiteral(" 7.5 ")), QVariant(7.5));
    EXPECT_EQ(parseTypedScore(QStringLiteral(".5")), QVariant(0.5));
    // Two kinds of "nothing" must stay apart: blank text is a valid entry that holds a null value
    // and clears the score, while an empty optional means the text was refused.
    const auto empty = parseTypedScore(QStringLiteral(" "));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isNull());
    // "1e3" is in the list because an ordinary text-to-double conversion would accept it as 1000;
    // a lone "." is refused here although the B value takes it as 0.
    for (const char *bad : {".", "1.2.3", "-1", "1e3", "a"})
        EXPECT_FALSE(parseTypedScore(QString::fromLatin1(bad))) << bad;

    // A missing part counts as 0 in the total, so a row with one of its two scores still gets a
    // total.
    EXPECT_EQ(rowTotal(QVariant(40.5), QVariant()), 40.5);
    EXPECT_EQ(rowTotal(QVariant(), QVariant(7.0)), 7.0);
}

// ---- storing cards -----------------------------------------------------------------------------

class ScriptedCardPrompts final : public SubjectiveCardPrompts {
public:
    // Stands in for the message box and keeps the texts in the order they came.
    void refused(const QString &text) override { messages << text; }
    // Answers are used up in order. With none left the reply is no, so an unexpected question
    // leaves the stored scores alone, and the counter still shows that it was asked.
    bool confirmOverwrite() override {
        ++overwriteQuestions;
        return overwriteAnswers.isEmpty() ? false : overwriteAnswers.takeFirst();
    }
    // Receives the number of rows now in the table, not the number on the card: after a card with
    // two seats, a card with one reports 3.
    void stored(int rows) override { counts << rows; }

    QStringList messages;
    QList<bool> overwriteAnswers;
    int overwriteQuestions = 0;
    QList<int> counts;
};

class CardStoreTest : public ::testing::Test {
protected:
    // The handler stores into cjzgf1, so the table has to exist before the first card is read.
    void SetUp() override { ASSERT_TRUE(Createzgfcj(grade.db(), QStringLiteral("1"))); }

    // Runs one complete reading over the given cards. Transport, session and handler are new in
    // each call, but the database and the prompts belong to the fixture: a second call meets the
    // rows of the first, and messages and question counts add up across calls.
    ReadingOutcome read(const QStringList &cards, double bValue = 100) {
        QList<QByteArray> script;
        // Each scripted reply is "OK " followed by the record, as the session expects a card that
        // was read well.
        for (const QString &c : cards)
            script << (QByteArrayLiteral("OK ") + c.toLatin1());
        ScriptedTransport transport(script);
        RecordingEvents events;
        ReaderSession session(transport, events);
        // Replaces the waits of the session by nothing, so the tests do not spend real time on
        // them.
        session.setSleep([](std::chrono::milliseconds) {});
        SubjectiveCardHandler handler(grade.db(), QStringLiteral("1"), 7, bValue, prompts);
        return session.run({CardWindow::SubjectiveScore, ReaderDriver::Scanlink, QStringLiteral("dlk"), 1},
                           handler);
    }
    QStringList stored() const {
        // Ordered by exam number, so the comparison does not depend on the order of insertion.
        return grade.rows(QStringLiteral("select zgfkh, zgf from cjzgf1 order by zgfkh"));
    }

    TemplateGradeDb grade;
    ScriptedCardPrompts prompts;
};

TEST_F(CardStoreTest, CardsAreStoredSeatBySeat) {
    // With the B value 100, "B05" becomes 105 for 0101002, and "A99" becomes 0 for 0102001: the
    // digits beside an A do not count.
    const auto outcome =
        read({scoreCard(u"0101001"_s, {u".12"_s, u"B05"_s}), scoreCard(u"0102001"_s, {u"A99"_s})});
    EXPECT_EQ(outcome.end, ReadingOutcome::End::HopperEmpty);
    EXPECT_EQ(stored(), (QStringList{u"0101001|12"_s, u"0101002|105"_s, u"0102001|0"_s}));
    EXPECT_EQ(prompts.counts, (QList<int>{2, 3}));
    EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST_F(CardStoreTest, RefusedCardsAreSkippedAndReadingGoesOn) {
    // The first card fails at its exam number and the second at its second seat. The good first
    // seat of that second card must not reach the table either, so 0102001 is the one row left.
    const auto outcome =
        read({scoreCard(u"01.1001"_s, {u".12"_s}), scoreCard(u"0101001"_s, {u".12"_s, u".7>"_s}),
              scoreCard(u"0102001"_s, {u".33"_s})});
    EXPECT_EQ(outcome.end, ReadingOutcome::End::HopperEmpty);
    // Refused cards count as records read; the number says how many cards went through, not how
    // many were stored.
    EXPECT_EQ(outcome.records, 3);
    EXPECT_EQ(prompts.messages, (QStringList{QStringLiteral("考号涂写错误，请查证！"),
                                             QStringLiteral("座位号2涂写不清，请查证！")}));
    EXPECT_EQ(stored(), (QStringList{u"0102001|33"_s}));
}

TEST_F(CardStoreTest, SameBaseAsksBeforeReplacing) {
    // Fills the table with 0101001 and 0101002. No answer is scripted yet, and none is needed,
    // since the base is new.
    read({scoreCard(u"0101001"_s, {u".10"_s, u".20"_s})});
    // The first repeated card is declined and the second accepted. Had the declined card been
    // stored, its 55, 66 and 77 would have prompted no different question, so the final rows are
    // what tells the two answers apart: 30, 40 and 50, with 0101003 added.
    prompts.overwriteAnswers = {false, true};
    const auto outcome = read({scoreCard(u"0101001"_s, {u".55"_s, u".66"_s, u".77"_s}),
                               scoreCard(u"0101001"_s, {u".30"_s, u".40"_s, u".50"_s})});
    EXPECT_EQ(outcome.end, ReadingOutcome::End::HopperEmpty);
    EXPECT_EQ(prompts.overwriteQuestions, 2);
    // Declined: nothing changed; accepted: every seat of the card replaced or added.
    EXPECT_EQ(stored(), (QStringList{u"0101001|30"_s, u"0101002|40"_s, u"0101003|50"_s}));
}

TEST_F(CardStoreTest, OverlappingSeatsEndTheRunAndStoreNothingOfTheCard) {
    // Leaves 0101002 and 0101003 in the table. The next card starts at 0101001, which is not
    // stored, and collides at its second seat.
    read({scoreCard(u"0101002"_s, {u".10"_s, u".20"_s})});
    const auto outcome =
        read({scoreCard(u"0101001"_s, {u".55"_s, u".66"_s}), scoreCard(u"0102001"_s, {u".33"_s})});
    // A failed store ends the run instead of skipping the card: 0102001 is not stored, and the new
    // row 0101001 is not left behind although it had no conflict of its own.
    EXPECT_EQ(outcome.end, ReadingOutcome::End::HandlerStopped);
    EXPECT_EQ(prompts.messages, (QStringList{QStringLiteral("数据不能正常保存！")}));
    EXPECT_EQ(stored(), (QStringList{u"0101002|10"_s, u"0101003|20"_s}));
}

TEST_F(CardStoreTest, NoDigitWhereANumberMustBeEndsTheRun) {
    // Unlike an unclear seat, a letter among the digits is not reported through the prompts but
    // leaves the run as an exception. The readable first seat is not stored, and the second card
    // is not reached.
    EXPECT_THROW(read({scoreCard(u"0101001"_s, {u".12"_s, u".1X"_s}), scoreCard(u"0102001"_s, {u".33"_s})}),
                 AppError);
    EXPECT_TRUE(stored().isEmpty());
}

// ---- merging and typing ------------------------------------------------------------------------

class SubjectiveMergeTest : public ::testing::Test {
protected:
    // Two classes of two examinees, all without a subjective score. The cards match three of them;
    // 0101002 has no card, and 0103001 has a card but no score row, so both kinds of mismatch are
    // present in each test.
    void SetUp() override {
        addScoreRows(grade.db(), QStringLiteral("1"),
                     {u"0101001|01|40|~|40"_s, u"0101002|01|50|~|50"_s, u"0102001|02|30|~|30"_s,
                      u"0102002|02|45|~|45"_s});
        ASSERT_TRUE(Createzgfcj(grade.db(), QStringLiteral("1")));
        Postzgfdata(grade.db(), QStringLiteral("1"),
                    {{u"0101001"_s, 45}, {u"0102001"_s, 50}, {u"0102002"_s, 35}, {u"0103001"_s, 10}}, false);
    }
    // The last two columns are the rank in the whole table and the rank within the class.
    QStringList table() const {
        return grade.rows(QStringLiteral("select kh, bjdm, kgf, zgf, zcj, njmc, bjmc from cj1 order by kh"));
    }

    TemplateGradeDb grade;
};

TEST_F(SubjectiveMergeTest, MergeSetsScoresTotalsAndRanksOfEveryClass) {
    EXPECT_EQ(unmatchedSubjectiveCount(grade.db(), QStringLiteral("1")), 1);
    // With false, the card of 0103001 is left out. The totals are 40+45=85, 30+50=80 and 45+35=80;
    // 0101002 keeps 50 and its NULL score. Equal totals share a rank and the next one is skipped,
    // so the ranks are 1, 2, 2 and 4, and both examinees of class 02 are first in their class.
    const SubjectiveMerge merge = mergeSubjectiveScores(grade.db(), QStringLiteral("1"), false);
    EXPECT_EQ(merge.updated, 3);
    EXPECT_EQ(merge.inserted, 0);
    EXPECT_EQ(table(), (QStringList{u"0101001|01|40|45|85|1|1"_s, u"0101002|01|50|~|50|4|2"_s,
                                    u"0102001|02|30|50|80|2|1"_s, u"0102002|02|45|35|80|2|1"_s}));
    // The subjective table is kept.
    EXPECT_EQ(subjectiveRowCount(grade.db(), QStringLiteral("1")), 4);
}

TEST_F(SubjectiveMergeTest, MergeRecomputesTheTotalOfEveryRow) {
    // A score corrected in the marking grid changes zgf alone; that row has no subjective card.
    grade.exec(QStringLiteral("update cj1 set zgf = 7 where kh = '0101002'"));
    // The update left the old total 50 beside the new score 7. The merge must bring it to 57
    // although no card touches this row; the ranks do not move, as 57 is still below 80.
    mergeSubjectiveScores(grade.db(), QStringLiteral("1"), false);
    EXPECT_EQ(table(), (QStringList{u"0101001|01|40|45|85|1|1"_s, u"0101002|01|50|7|57|4|2"_s,
                                    u"0102001|02|30|50|80|2|1"_s, u"0102002|02|45|35|80|2|1"_s}));
}

TEST_F(SubjectiveMergeTest, UnmatchedExamNumbersAreAddedWhenAsked) {
    // The total 10 is below the other four (85, 80, 80 and 50), which gives rank 5. Once the row
    // is added, no card is left unmatched.
    const SubjectiveMerge merge = mergeSubjectiveScores(grade.db(), QStringLiteral("1"), true);
    EXPECT_EQ(merge.inserted, 1);
    // The added row has its subjective score as total, no class and so no class rank.
    EXPECT_EQ(grade.rows(
                  QStringLiteral("select kh, bjdm, kgf, zgf, zcj, njmc, bjmc from cj1 where kh = '0103001'")),
              (QStringList{u"0103001|~|~|10|10|5|~"_s}));
    EXPECT_EQ(unmatchedSubjectiveCount(grade.db(), QStringLiteral("1")), 0);
}

TEST_F(SubjectiveMergeTest, FailedMergeChangesNothing) {
    const QStringList before = table();
    // The trigger refuses the update of one row and lets the others through. In SQLite, abort
    // undoes just the failing statement, so the merge needs a transaction around its steps to take
    // back what went before, including an added 0103001.
    grade.exec(QStringLiteral("create trigger refuse before update on cj1 when new.kh = '0102002' "
                              "begin select raise(abort, 'refused'); end"));
    EXPECT_THROW(mergeSubjectiveScores(grade.db(), QStringLiteral("1"), true), AppError);
    EXPECT_EQ(table(), before);
    EXPECT_EQ(grade.value(QStringLiteral("select count(*) from cj1")).toInt(), 4);
}

TEST_F(SubjectiveMergeTest, TypedScoreUpdatesItsRowTotal) {
    // A typed score reaches the total in the same call: 50+12.5=62.5. A null value stores NULL,
    // and the total falls back to the objective score, 30.
    storeTypedScore(grade.db(), QStringLiteral("1"), QStringLiteral("0101002"), QVariant(12.5));
    storeTypedScore(grade.db(), QStringLiteral("1"), QStringLiteral("0102001"), QVariant());
    EXPECT_EQ(grade.rows(QStringLiteral(
                  "select kh, zgf, zcj from cj1 where kh in ('0101002', '0102001') order by kh")),
              (QStringList{u"0101002|12.5|62.5"_s, u"0102001|~|30"_s}));
}

// Objective plus subjective scores are stored exact to their decimals, by the merge, a typed score
// and a saved class alike: 38.9 + 12.2 is 51.1 (the doubles add up to 51.099999999999994).
TEST_F(SubjectiveMergeTest, TotalsAreStoredExactToTheScoresDecimals) {
    grade.exec(QStringLiteral("update cj1 set kgf = 38.9"));
    grade.exec(QStringLiteral("update cjzgf1 set zgf = 12.2 where zgfkh = '0101001'"));
    // First way to a total: the merge gives 0101001 38.9+12.2=51.1 and 0102001 38.9+50=88.9.
    mergeSubjectiveScores(grade.db(), QStringLiteral("1"), false);
    // Second way: a single typed score, 38.9+33.3=72.2.
    storeTypedScore(grade.db(), QStringLiteral("1"), QStringLiteral("0101002"), QVariant(33.3));
    // Third way: the total is set to 0 first, so the 51.1 found afterwards can come from nowhere
    // but saving the class.
    grade.exec(QStringLiteral("update cj1 set zgf = 12.2, zcj = 0 where kh = '0102002'"));
    saveTypedTotals(grade.db(), QStringLiteral("1"), QStringLiteral("02"));
    QStringList stored; // each stored double in its shortest decimal form
    QSqlQuery q = sql::exec(grade.db(), QStringLiteral("select zcj from cj1 order by kh"));
    while (q.next())
        stored.append(numbers::shortest(q.value(0).toDouble()));
    EXPECT_EQ(stored, (QStringList{u"51.1"_s, u"72.2"_s, u"88.9"_s, u"51.1"_s}));
    EXPECT_EQ(numbers::shortest(rowTotal(QVariant(38.9), QVariant(12.2))), u"51.1"_s);
}

TEST_F(SubjectiveMergeTest, SavingOneClassRecomputesItsTotalsAndRanksTheWholeTable) {
    grade.exec(QStringLiteral("update cj1 set zgf = 10"));
    // Class 02 becomes 30+10=40 and 45+10=55, while class 01 stays at its old 40 and 50. Ranking
    // all four gives 55, 50, 40, 40 the ranks 1, 2, 3, 3, so a row of class 01 can change rank
    // without changing its total.
    saveTypedTotals(grade.db(), QStringLiteral("1"), QStringLiteral("02"));
    // Class 02 got its totals; class 01 kept its old ones, and all are ranked together.
    EXPECT_EQ(table(), (QStringList{u"0101001|01|40|10|40|3|2"_s, u"0101002|01|50|10|50|2|1"_s,
                                    u"0102001|02|30|10|40|3|2"_s, u"0102002|02|45|10|55|1|1"_s}));
    // Without a class code the totals of all classes are recomputed: 40+10=50 and 50+10=60 now
    // appear for class 01.
    saveTypedTotals(grade.db(), QStringLiteral("1"), std::nullopt);
    EXPECT_EQ(grade.rows(QStringLiteral("select zcj from cj1 order by kh")),
              (QStringList{u"50"_s, u"60"_s, u"40"_s, u"55"_s}));
}

TEST_F(SubjectiveMergeTest, ClearEmptiesTheSubjectiveTable) {
    // Both the row count and the search for a single exam number must see the table as empty.
    clearSubjectiveScores(grade.db(), QStringLiteral("1"));
    EXPECT_EQ(subjectiveRowCount(grade.db(), QStringLiteral("1")), 0);
    EXPECT_FALSE(hasSubjectiveRow(grade.db(), QStringLiteral("1"), QStringLiteral("0101001")));
}

TEST(SubjectiveTableTest, CreatedOnceAndOnlyForCodes) {
    TemplateGradeDb grade;
    // The second call finds the table in place and must succeed as well, because callers create it
    // without checking first.
    EXPECT_TRUE(Createzgfcj(grade.db(), QStringLiteral("0")));
    EXPECT_TRUE(Createzgfcj(grade.db(), QStringLiteral("0")));
    EXPECT_EQ(grade.rows(QStringLiteral("select name from pragma_table_info('cjzgf0')")),
              (QStringList{u"zgfkh"_s, u"zgf"_s}));
    QString error;
    // The code becomes part of the table name, which cannot be passed as a bound value. Text that
    // is no plain code therefore has to be refused before any statement is built, with the reason
    // in the error text.
    EXPECT_FALSE(Createzgfcj(grade.db(), QStringLiteral("1; drop table csk"), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
