// The marking card handler over a real grade database: fields, checks in their order, storing.
#include "marking_fixture.h"

#include "data/sql.h"
#include "reading/marking_intake.h"
#include "reading/score_tables.h"

#include <QFile>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

using namespace marking_fixture;
using Answer = MarkingEvents::Answer;

// Ten right answers for paper A of subject 1, the same letters as kKeyA.
const QString A10 = QStringLiteral("ABCDHABCDK");

// Drives MarkingIntake directly, one record at a time, without reader or window. What a card did
// is read from three places: the return value of inserCJB (whether reading goes on), the calls
// recorded in events, and the rows of the score table.
class Intake : public ::testing::Test {
protected:
    // Loads the subject's settings anew on each call, so a test that changes them in the database
    // must do so first. A second call destroys the earlier handler, and a reference to it must not
    // be used afterwards.
    MarkingIntake &intake(const QString &kmid = QStringLiteral("1"), const MarkingOptions &options = {}) {
        handler = std::make_unique<MarkingIntake>(world.gradedb(), world.sysdb(), world.subject(kmid),
                                                  CreateElementArray(world.sysdb()), events);
        handler->setOptions(options);
        return *handler;
    }
    // Ordered by rowid, hence in the order of writing rather than by exam number.
    QStringList stored(const QString &kmid = QStringLiteral("1")) {
        return world.rows(QStringLiteral("select kh, xm, bjdm, kgf, zgf, zcj, da, gsbz, zgfzc, qk from cj") +
                          kmid + QStringLiteral(" order by rowid"));
    }

    World world;
    Events events;
    // Declared last and therefore destroyed first, while the databases and the events object it
    // was given still exist.
    std::unique_ptr<MarkingIntake> handler;
};

// An unmarked subjective digit counts as 0: "0.5" is stored as 5 and "..." as 0. Papers keep NULL
// in the objective score and total until scoring, whereas the absentee gets zeros at once and
// loses the answers on the card.
TEST_F(Intake, StoresPapersAndAbsenteesAndCounts) {
    MarkingOptions o;
    o.readAbsence = true;
    o.classCode = true;
    MarkingIntake &m = intake(QStringLiteral("1"), o);
    m.runStarted();
    EXPECT_TRUE(m.inserCJB(card(u'A', u"0101001"_s, u'1', u"0.5"_s, u'.', A10)));
    EXPECT_TRUE(m.inserCJB(card(u'B', u"0102001"_s, u'1', u"..."_s, u'.', u"DC"_s)));
    EXPECT_TRUE(m.inserCJB(card(u'A', u"0101002"_s, u'1', u"..."_s, u'T', A10)));
    EXPECT_EQ(stored(), (QStringList{
                            u"0101001|~|01|~|5|~|ABCDHABCDK|A卷|~|~"_s,
                            u"0102001|~|02|~|0|~|DC|B卷|~|~"_s,
                            u"0101002|~|01|0|0|0||缺考||缺考"_s,
                        }));
    EXPECT_EQ(events.texts, QStringList{});
    EXPECT_EQ(events.examNumbers, (QStringList{u"0101001"_s, u"0102001"_s, u"0101002"_s}));
    EXPECT_EQ(events.sessionCards, 3);
    EXPECT_EQ(events.tableRows, 3);
}

TEST_F(Intake, SubjectiveAboveMaximumStopsButNotWhenSubjectHasNone) {
    MarkingIntake &m = intake();
    // 905 is above the maximum of 30: reading ends, nothing stored.
    EXPECT_FALSE(m.inserCJB(card(u'A', u"0101001"_s, u'1', u"9.5"_s, u'.', A10)));
    EXPECT_EQ(events.texts, QStringList{marking_text::SubjectiveAbove});
    EXPECT_TRUE(m.inserCJB(card(u'A', u"0101001"_s, u'1', u"030"_s, u'.', A10)))
        << "the maximum itself is accepted";
    EXPECT_EQ(world.rows(u"select zgf from cj1"_s), QStringList{u"30"_s});

    // A subject without a subjective part stores 0 whatever the field holds.
    MarkingIntake &m0 = intake(QStringLiteral("0"));
    EXPECT_TRUE(m0.inserCJB(card(u'A', u"0101001"_s, u'0', u"9>9"_s, u'.', u"AB"_s)));
    EXPECT_EQ(world.rows(u"select zgf, da, gsbz from cj0"_s), QStringList{u"0|AB|A卷"_s});
}

// The slot keeps its column whether or not it is read. If it were not skipped, the stored answers
// would begin with the T.
TEST_F(Intake, AbsenceSlotIsSkippedEvenWhenNotRead) {
    MarkingIntake &m = intake(); // "读缺考位" clear
    EXPECT_TRUE(m.inserCJB(card(u'A', u"0101001"_s, u'1', u"000"_s, u'T', u"AB"_s)));
    EXPECT_EQ(world.rows(u"select gsbz, da, qk from cj1"_s), QStringList{u"A卷|AB|~"_s});
}

TEST_F(Intake, PapersSharingAKeyStoreEveryCardAsPaperA) {
    // Must come before intake(), which loads the setting. With one key for both papers the letter
    // no longer matters, so even the card without one is accepted.
    sql::exec(world.gradedb(), u"update csk set TFdaxt = 1 where kmid = '1'"_s);
    MarkingIntake &m = intake();
    EXPECT_TRUE(m.inserCJB(card(u'B', u"0101001"_s, u'1', u"000"_s, u'.', u"AB"_s)));
    EXPECT_TRUE(m.inserCJB(card(u'.', u"0101002"_s, u'1', u"000"_s, u'.', u"AB"_s)));
    EXPECT_EQ(world.rows(u"select gsbz from cj1"_s), (QStringList{u"A卷"_s, u"A卷"_s}));
}

TEST_F(Intake, LeftAlignedExamNumber) {
    // Written before the handler is built. The record below is spelled out because card() can only
    // align right: here the seven digits come first and eleven dots fill the 18 places, leaving
    // all later columns where they were.
    world.home.writeFile(u"Position.ini"_s, "[Location]\nkey=LEFT\n");
    MarkingIntake &m = intake();
    EXPECT_TRUE(m.inserCJB(QStringLiteral("A0101003...........1000.AB")));
    EXPECT_EQ(world.rows(u"select kh from cj1"_s), QStringList{u"0101003"_s});
}

// Cards refused one way or another: the message, whether reading goes on, nothing stored.
struct Refusal {
    const char *name;
    // May be left empty when the case needs no options beyond the common ones.
    std::function<void(MarkingOptions &)> options;
    QString record;
    QString message;
    // The return value expected from inserCJB: true to read the next card, false to end the run.
    bool goesOn;
};

// Options common to the cases, with class codes on, plus the changes of one case. The test on f
// matters, since calling an empty std::function throws.
MarkingOptions with(const std::function<void(MarkingOptions &)> &f) {
    MarkingOptions o;
    o.classCode = true;
    if (f)
        f(o);
    return o;
}

// In an exam number both an unmarked place (a dot) and an unreadable one (>) lead to the same
// message. A10 is defined earlier in this file and so is initialised before these records use it.
const Refusal kRefusals[] = {
    {"unmarked_exam_number",
     {},
     card(u'A', u"01.1001"_s, u'1', u"000"_s, u'.', A10),
     marking_text::BadExamNumber,
     true},
    {"unreadable_exam_number",
     {},
     card(u'A', u"0101>01"_s, u'1', u"000"_s, u'.', A10),
     marking_text::BadExamNumber,
     true},
    {"record_too_short", {}, QStringLiteral("A......"), marking_text::BadExamNumber, true},
    {"paper_neither_A_nor_B",
     {},
     card(u'.', u"0101001"_s, u'1', u"000"_s, u'.', A10),
     marking_text::BadPaper,
     true},
    // The paper letter is looked at after the card's checks: a subjective score above the maximum
    // still ends the run, a failed check still gives its own message.
    {"no_paper_and_subjective_above",
     {},
     card(u'.', u"0101001"_s, u'1', u"031"_s, u'.', A10),
     marking_text::SubjectiveAbove,
     false},
    {"no_paper_and_class_not_typed",
     [](MarkingOptions &o) {
         // The card has two faults: no paper letter, and class 01 where only 02 is allowed. The
         // class message wins.
         o.classCheck = true;
         o.classes = u"02"_s;
     },
     card(u'.', u"0101001"_s, u'1', u"000"_s, u'.', A10), marking_text::BadClass, true},
    {"unclear_subjective",
     {},
     card(u'A', u"0101001"_s, u'1', u"1>0"_s, u'.', A10),
     marking_text::UnclearSubjective,
     true},
    {"subjective_above",
     {},
     card(u'A', u"0101001"_s, u'1', u"031"_s, u'.', A10),
     marking_text::SubjectiveAbove,
     false},
    {"sequence_outside",
     [](MarkingOptions &o) {
         // The bounds are typed as text but compared with the number's last three digits: 001 lies
         // below 2.
         o.sequenceCheck = true;
         o.sequenceBegin = u"2"_s;
         o.sequenceEnd = u"5"_s;
     },
     card(u'A', u"0101001"_s, u'1', u"000"_s, u'.', A10), marking_text::BadSequence, true},
    {"class_not_typed",
     [](MarkingOptions &o) {
         o.classCheck = true;
         o.classes = u"01 02"_s;
     },
     card(u'A', u"0103001"_s, u'1', u"000"_s, u'.', A10), marking_text::BadClass, true},
    {"grade_differs", [](MarkingOptions &o) { o.gradeCheck = true; },
     card(u'A', u"0201001"_s, u'1', u"000"_s, u'.', A10), marking_text::BadGrade, true},
    {"subject_differs", [](MarkingOptions &o) { o.subjectCheck = true; },
     card(u'A', u"0101001"_s, u'2', u"000"_s, u'.', A10), marking_text::BadSubject, true},
    {"value_differs",
     [](MarkingOptions &o) {
         // 0102 occurs in 0102001, which passes in the test on accepted cards, but not in 0101001.
         o.valueCheck = true;
         o.value = u"0102"_s;
     },
     card(u'A', u"0101001"_s, u'1', u"000"_s, u'.', A10), marking_text::BadValue, true},
    {"positions_differ",
     [](MarkingOptions &o) {
         // Indexes count from 0 and the message from 1. In 0131001 the third digit 3 is not in
         // "12" and the seventh digit 1 is not in "0"; the number has no tenth digit, which fails
         // as well. The message therefore names 3, 7 and 10.
         o.positionCheck = true;
         o.allowed[2] = u"12"_s;
         o.allowed[6] = u"0"_s;
         o.allowed[9] = u"9"_s;
     },
     card(u'A', u"0131001"_s, u'1', u"000"_s, u'.', A10), marking_text::badPositions(u"3、7、10、"_s), true},
    {"name_missing", [](MarkingOptions &o) { o.nameCheck = true; },
     card(u'A', u"0101010"_s, u'1', u"000"_s, u'.', A10), marking_text::nameMissing(u"0101010"_s), true},
    // The checks run in order: the subjective field before the class, the class before the grade.
    {"subjective_before_class",
     [](MarkingOptions &o) {
         // Class 01 is not allowed either, so this case fails if the two checks are swapped.
         o.classCheck = true;
         o.classes = u"02"_s;
     },
     card(u'A', u"0101001"_s, u'1', u"0>0"_s, u'.', A10), marking_text::UnclearSubjective, true},
    {"class_before_grade",
     [](MarkingOptions &o) {
         // 0201001 is wrong in both grade and class; only the class may be reported.
         o.classCheck = true;
         o.classes = u"02"_s;
         o.gradeCheck = true;
     },
     card(u'A', u"0201001"_s, u'1', u"000"_s, u'.', A10), marking_text::BadClass, true},
};

class RefusedCard : public Intake, public ::testing::WithParamInterface<Refusal> {};

// Expecting a list of exactly one text also shows that a refused card gives one message, not one
// for each failed check. The counter must stay at 0 along with the table.
TEST_P(RefusedCard, ShowsItsMessageAndStoresNothing) {
    const Refusal &r = GetParam();
    MarkingIntake &m = intake(QStringLiteral("1"), with(r.options));
    EXPECT_EQ(m.inserCJB(r.record), r.goesOn);
    EXPECT_EQ(events.texts, QStringList{r.message});
    EXPECT_EQ(stored(), QStringList{});
    EXPECT_EQ(m.sessionCardCount(), 0);
}

// Case names become part of the test names, so they must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cards, RefusedCard, ::testing::ValuesIn(kRefusals),
                         [](const auto &c) { return std::string(c.param.name); });

// Every check is on and the card sits on the edge where there is one: sequence 1 in the range 1 to
// 1. The fourth digit, 2, is in the list for index 3. With the name check on, the row also
// receives the examinee's name, which stays NULL in the tests without it.
TEST_F(Intake, PassingChecksStoreTheCardWithItsName) {
    const MarkingOptions checks = with([](MarkingOptions &o) {
        o.sequenceCheck = true;
        o.sequenceBegin = u"1"_s;
        o.sequenceEnd = u"1"_s;
        o.classCheck = true;
        o.classes = u"01 02"_s;
        o.gradeCheck = true;
        o.subjectCheck = true;
        o.valueCheck = true;
        o.value = u"0102"_s;
        o.positionCheck = true;
        o.allowed[3] = u"12"_s;
        o.nameCheck = true;
    });
    MarkingIntake &m = intake(QStringLiteral("1"), checks);
    EXPECT_TRUE(m.inserCJB(card(u'A', u"0102001"_s, u'1', u"000"_s, u'.', A10)));
    EXPECT_EQ(events.texts, QStringList{});
    EXPECT_EQ(world.rows(u"select kh, xm, bjdm from cj1"_s), QStringList{u"0102001|学生02-1|02"_s});
}

// The six digits are three two-digit parts. 1.2030 is read as 10, 20 and 30, stored as the sum 60
// and, with the dot turned into 0, as the text 102030.
TEST_F(Intake, ThreePartSubjectiveField) {
    MarkingIntake &m = intake(QStringLiteral("2"));
    EXPECT_EQ(m.subject().partMaxima, (QVector<double>{20, 30, 40}));
    EXPECT_TRUE(m.inserCJB(card6(u'A', u"0101001"_s, u'2', u"1.2030"_s, u'.', u"ABCDAB"_s)));
    EXPECT_EQ(world.rows(u"select zgf, zgfzc, da from cj2"_s), QStringList{u"60|102030|ABCDAB"_s});
    // The three parts 12, 30 and 40 are each allowed, but their sum 82 is above 80.
    EXPECT_FALSE(m.inserCJB(card6(u'A', u"0101002"_s, u'2', u"123040"_s, u'.', u"ABCDAB"_s)));
    // Part one is 21, above its 20. The sum 91 is too high as well, but the message about the part
    // comes first. Either excess ends the run, unlike the unclear digit in the next card.
    EXPECT_FALSE(m.inserCJB(card6(u'A', u"0101003"_s, u'2', u"213040"_s, u'.', u"ABCDAB"_s)));
    EXPECT_TRUE(m.inserCJB(card6(u'A', u"0101004"_s, u'2', u"12>040"_s, u'.', u"ABCDAB"_s)));
    EXPECT_EQ(events.texts,
              (QStringList{marking_text::SumAbove, QStringLiteral("单科主观分第1科超出设置分数 20,请查证！"),
                           marking_text::UnclearSubjective}));
}

// Questions 3 and 6 lose their sub-subject and form one group, listed where question 3 stands. Its
// maximum is 0 even though question 3 carries 7, while questions 4 and 5 keep 30 and 40 for their
// groups.
TEST_F(Intake, PartMaximaGroupQuestionsWithoutSubSubjectToo) {
    sql::exec(world.gradedb(), u"update \"2A\" set dxkmid = null, zgf6 = 7 where th = 3"_s);
    sql::exec(world.gradedb(), u"update \"2A\" set dxkmid = null, zgf6 = null where th = 6"_s);
    EXPECT_EQ(world.subject(u"2"_s).partMaxima, (QVector<double>{20, 0, 30, 40}));
    // With the key rows gone there are no parts left to take a maximum from.
    sql::exec(world.gradedb(), u"delete from \"2A\""_s);
    EXPECT_FALSE(world.subject(u"2"_s).subjective) << "no key: no subjective part";
}

// The same card is offered three times, once for each answer. Cancel drops the card and reads on,
// No ends the reading, and Yes replaces the row and reads on.
TEST_F(Intake, RepeatedExamNumber) {
    MarkingIntake &m = intake();
    m.runStarted();
    ASSERT_TRUE(m.inserCJB(card(u'A', u"0101001"_s, u'1', u"001"_s, u'.', A10)));
    ASSERT_TRUE(m.inserCJB(card(u'A', u"0101002"_s, u'1', u"002"_s, u'.', A10)));

    // Used up from the front, one answer for each question.
    events.answers = {Answer::Cancel, Answer::No, Answer::Yes};
    EXPECT_TRUE(m.inserCJB(card(u'B', u"0101002"_s, u'1', u"010"_s, u'.', u"AB"_s)))
        << "Cancel: the card is not stored";
    EXPECT_FALSE(m.inserCJB(card(u'B', u"0101002"_s, u'1', u"010"_s, u'.', u"AB"_s))) << "No: reading ends";
    EXPECT_TRUE(m.inserCJB(card(u'B', u"0101002"_s, u'1', u"010"_s, u'.', u"AB"_s))) << "Yes: replaced";
    EXPECT_EQ(events.texts, QStringList(3, marking_text::repeated(2)));
    EXPECT_EQ(stored(),
              (QStringList{u"0101001|~|~|~|1|~|ABCDHABCDK|A卷|~|~"_s, u"0101002|~|~|~|10|~|AB|B卷|~|~"_s}));
    EXPECT_EQ(m.sessionCardCount(), 2) << "a replacement is no new card";
    EXPECT_EQ(m.tableRows(), 2);
}

// The window learns which row each card wrote, and which row a repeated number's card replaced.
TEST_F(Intake, ReportsTheRowEachCardWroteAndTheRowItReplaced) {
    MarkingIntake &m = intake();
    ASSERT_TRUE(m.inserCJB(card(u'A', u"0101001"_s, u'1', u"001"_s, u'.', A10)));
    ASSERT_TRUE(m.inserCJB(card(u'A', u"0101002"_s, u'1', u"002"_s, u'.', A10)));
    ASSERT_TRUE(m.inserCJB(card(u'A', u"01>1003"_s, u'1', u"002"_s, u'.', A10))) << "refused: no row";
    // The ids are taken from the table instead of being assumed to be 1 and 2.
    const QStringList ids = world.rows(u"select rowid from cj1 order by rowid"_s);
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(events.storedRows,
              (QList<QPair<qint64, qint64>>{{ids[0].toLongLong(), -1}, {ids[1].toLongLong(), -1}}));

    events.answers = {Answer::Yes};
    ASSERT_TRUE(m.inserCJB(card(u'B', u"0101001"_s, u'1', u"010"_s, u'.', u"AB"_s)));
    ASSERT_EQ(events.storedRows.size(), 3);
    // The second value is the old row's id and the first the new one's. The new id is checked by
    // looking up the row, so the test does not depend on which number the database hands out.
    EXPECT_EQ(events.storedRows.last().second, ids[0].toLongLong());
    EXPECT_EQ(
        world.rows(QStringLiteral("select kh from cj1 where rowid = %1").arg(events.storedRows.last().first)),
        QStringList{u"0101001"_s});
}

// Replacing means that the old row gives way to a new one. If the new one is refused, both steps
// must be undone, or the examinee would lose the score already stored.
TEST_F(Intake, FailedReplacementKeepsTheOldRow) {
    MarkingIntake &m = intake();
    ASSERT_TRUE(m.inserCJB(card(u'A', u"0101001"_s, u'1', u"001"_s, u'.', A10)));
    // The trigger refuses only paper B, so the first card, paper A, is unaffected and only its
    // replacement fails.
    sql::exec(world.gradedb(), u"create trigger refuse before insert on cj1 when new.gsbz = 'B卷' "
                               "begin select raise(abort, 'disk full'); end"_s);
    events.answers = {Answer::Yes};
    // True: a failure tied to this one card does not end the run.
    EXPECT_TRUE(m.inserCJB(card(u'B', u"0101001"_s, u'1', u"010"_s, u'.', u"AB"_s)));
    EXPECT_EQ(events.texts.last(), marking_text::SaveFailed);
    EXPECT_EQ(events.icons.last(), MarkingEvents::Icon::Error);
    EXPECT_EQ(world.rows(u"select kh, gsbz, zgf from cj1"_s), QStringList{u"0101001|A卷|1"_s});
    EXPECT_EQ(m.sessionCardCount(), 1);
}

// Counting a card tells the operator it is kept, so the commit has to come first. The count is
// taken inside cardStored itself; a commit made after that call would show up as 0, 1, 2 instead
// of 1, 2, 2.
TEST_F(Intake, EachCardIsCommittedBeforeItIsCounted) {
    // Another connection to the file sees exactly what has been committed.
    QSqlDatabase other = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"marking_other"_s);
    other.setDatabaseName(world.dm->gradeFile());
    ASSERT_TRUE(other.open());
    QList<int> seen; // committed rows each time a card was counted
    // A small events class of its own, because the recording one cannot query the database in the
    // middle of a call. onStored must be set before the first card is handled.
    struct Counting final : MarkingEvents {
        std::function<void()> onStored;
        void message(const QString &, const QString &, Icon) override {}
        Answer askOverwrite(const QString &) override { return Answer::Yes; }
        void cardStored(int, int) override { onStored(); }
    } counting;
    counting.onStored = [&] { seen << sql::scalar(other, u"select count(*) from cj1"_s).toInt(); };
    MarkingIntake m(world.gradedb(), world.sysdb(), world.subject(u"1"_s), CreateElementArray(world.sysdb()),
                    counting);
    m.runStarted();
    ASSERT_TRUE(m.inserCJB(card(u'A', u"0101001"_s, u'1', u"001"_s, u'.', A10)));
    ASSERT_TRUE(m.inserCJB(card(u'A', u"0101002"_s, u'1', u"001"_s, u'.', A10)));
    ASSERT_TRUE(m.inserCJB(card(u'B', u"0101001"_s, u'1', u"005"_s, u'.', u"AB"_s))); // replaced
    EXPECT_EQ(seen, (QList<int>{1, 2, 2}));
    EXPECT_EQ(sql::scalar(other, u"select gsbz from cj1 where kh = '0101001'"_s).toString(), u"B卷"_s);
    other.close();
    // Drops the last handle before the connection is removed; Qt expects no copies of it to
    // remain.
    other = {};
    QSqlDatabase::removeDatabase(u"marking_other"_s);
}

// The counterpart of the failed replacement: here no later card could be saved either, so inserCJB
// returns false, and the message carries the database's reason on a second line.
TEST_F(Intake, ASaveThatWouldFailForEveryCardEndsTheRun) {
    MarkingIntake &m = intake();
    ASSERT_TRUE(m.inserCJB(card(u'A', u"0101001"_s, u'1', u"001"_s, u'.', A10)));
    // The grade database becomes read-only. A read-only file does not stop the superuser, so the
    // connection is opened read-only as well: SQLite then refuses every write as for such a file.
    const QString file = world.dm->gradeFile();
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    QSqlDatabase readOnly = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"marking_read_only"_s);
    readOnly.setDatabaseName(file);
    readOnly.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
    ASSERT_TRUE(readOnly.open());
    {
        // The block ends the handler, and with it its use of the read-only connection, before that
        // connection is closed and removed.
        MarkingIntake r(readOnly, world.sysdb(), world.subject(u"1"_s), CreateElementArray(world.sysdb()),
                        events);
        r.runStarted();
        // The list of titles is left as it is, so from here on only texts and icons share their
        // indexes.
        events.texts.clear();
        events.icons.clear();
        EXPECT_FALSE(r.inserCJB(card(u'A', u"0101002"_s, u'1', u"001"_s, u'.', A10))) << "reading ends";
        ASSERT_EQ(events.texts.size(), 1);
        EXPECT_TRUE(events.texts[0].startsWith(marking_text::SaveFailed + u"\n"_s))
            << events.texts[0].toStdString();
        EXPECT_GT(events.texts[0].size(), marking_text::SaveFailed.size() + 1)
            << "with the database's reason";
        EXPECT_EQ(events.icons[0], MarkingEvents::Icon::Error);
        EXPECT_EQ(r.sessionCardCount(), 0);
        // The 1 was reported for the first card by the earlier handler; no further report has
        // come.
        EXPECT_EQ(events.sessionCards, 1) << "not counted";

        // A repeated exam number is no such failure (RepeatedExamNumber), but on a read-only table
        // the write is refused before the number is compared: no question, the run ends.
        events.texts.clear();
        // The answers queue is empty, but a question would still show up as a different text.
        // Reading ends because the write failed, not because of a No.
        EXPECT_FALSE(r.inserCJB(card(u'B', u"0101001"_s, u'1', u"005"_s, u'.', u"AB"_s)));
        EXPECT_EQ(events.texts.size(), 1);
    }
    EXPECT_EQ(sql::scalar(readOnly, u"select count(*) from cj1"_s).toInt(), 1);
    readOnly.close();
    readOnly = {};
    QSqlDatabase::removeDatabase(u"marking_read_only"_s);
    // Gives the owner write access again before World, which still has its own connection to this
    // file, is torn down.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
}

// An empty entry leaves its position unchecked, so the first call, with all entries empty, reports
// nothing. Blanks around the digits in " 12 " do no harm: the 1 at position two passes.
TEST(FailingPositions, ListsEachFailingPositionOnce) {
    std::array<QString, 15> allowed;
    EXPECT_EQ(failingPositions(u"0101001"_s, allowed), QString());
    allowed[0] = u"0"_s;
    allowed[1] = u" 12 "_s;
    allowed[8] = u"5"_s; // past the end of a seven-digit number
    EXPECT_EQ(failingPositions(u"0101001"_s, allowed), QStringLiteral("9、"));
    // The digit 1 is not in "0" and 3 is not in "12", so positions 1 and 2 join the ninth, which a
    // seven-digit number can never satisfy.
    EXPECT_EQ(failingPositions(u"1301001"_s, allowed), QStringLiteral("1、2、9、"));
}

} // namespace
