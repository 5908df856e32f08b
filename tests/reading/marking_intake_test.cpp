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

namespace {

using namespace marking_fixture;
using Answer = MarkingEvents::Answer;

const QString A10 = QStringLiteral("ABCDHABCDK");

class Intake : public ::testing::Test {
protected:
    MarkingIntake &intake(const QString &kmid = QStringLiteral("1"), const MarkingOptions &options = {}) {
        handler = std::make_unique<MarkingIntake>(world.gradedb(), world.sysdb(), world.subject(kmid),
                                                  CreateElementArray(world.sysdb()), events);
        handler->setOptions(options);
        return *handler;
    }
    QStringList stored(const QString &kmid = QStringLiteral("1")) {
        return world.rows(QStringLiteral("select kh, xm, bjdm, kgf, zgf, zcj, da, gsbz, zgfzc, qk from cj") +
                          kmid + QStringLiteral(" order by rowid"));
    }

    World world;
    Events events;
    std::unique_ptr<MarkingIntake> handler;
};

TEST_F(Intake, StoresPapersAndAbsenteesAndCounts) {
    MarkingOptions o;
    o.readAbsence = true;
    o.classCode = true;
    MarkingIntake &m = intake(QStringLiteral("1"), o);
    m.runStarted();
    EXPECT_TRUE(m.inserCJB(card('A', "0101001", '1', "0.5", '.', A10)));
    EXPECT_TRUE(m.inserCJB(card('B', "0102001", '1', "...", '.', "DC")));
    EXPECT_TRUE(m.inserCJB(card('A', "0101002", '1', "...", 'T', A10)));
    EXPECT_EQ(stored(), (QStringList{
                            "0101001|~|01|~|5|~|ABCDHABCDK|A卷|~|~",
                            "0102001|~|02|~|0|~|DC|B卷|~|~",
                            "0101002|~|01|0|0|0||缺考||缺考",
                        }));
    EXPECT_EQ(events.texts, QStringList{});
    EXPECT_EQ(events.examNumbers, (QStringList{"0101001", "0102001", "0101002"}));
    EXPECT_EQ(events.sessionCards, 3);
    EXPECT_EQ(events.tableRows, 3);
}

TEST_F(Intake, SubjectiveAboveMaximumStopsButNotWhenSubjectHasNone) {
    MarkingIntake &m = intake();
    // 905 is above the maximum of 30: reading ends, nothing stored.
    EXPECT_FALSE(m.inserCJB(card('A', "0101001", '1', "9.5", '.', A10)));
    EXPECT_EQ(events.texts, QStringList{marking_text::SubjectiveAbove});
    EXPECT_TRUE(m.inserCJB(card('A', "0101001", '1', "030", '.', A10))) << "the maximum itself is accepted";
    EXPECT_EQ(world.rows("select zgf from cj1"), QStringList{"30"});

    // A subject without a subjective part stores 0 whatever the field holds.
    MarkingIntake &m0 = intake(QStringLiteral("0"));
    EXPECT_TRUE(m0.inserCJB(card('A', "0101001", '0', "9>9", '.', "AB")));
    EXPECT_EQ(world.rows("select zgf, da, gsbz from cj0"), QStringList{"0|AB|A卷"});
}

TEST_F(Intake, AbsenceSlotIsSkippedEvenWhenNotRead) {
    MarkingIntake &m = intake(); // "读缺考位" clear
    EXPECT_TRUE(m.inserCJB(card('A', "0101001", '1', "000", 'T', "AB")));
    EXPECT_EQ(world.rows("select gsbz, da, qk from cj1"), QStringList{"A卷|AB|~"});
}

TEST_F(Intake, PapersSharingAKeyStoreEveryCardAsPaperA) {
    sql::exec(world.gradedb(), "update csk set TFdaxt = 1 where kmid = '1'");
    MarkingIntake &m = intake();
    EXPECT_TRUE(m.inserCJB(card('B', "0101001", '1', "000", '.', "AB")));
    EXPECT_TRUE(m.inserCJB(card('.', "0101002", '1', "000", '.', "AB")));
    EXPECT_EQ(world.rows("select gsbz from cj1"), (QStringList{"A卷", "A卷"}));
}

TEST_F(Intake, LeftAlignedExamNumber) {
    world.home.writeFile("Position.ini", "[Location]\nkey=LEFT\n");
    MarkingIntake &m = intake();
    EXPECT_TRUE(m.inserCJB(QStringLiteral("A0101003...........1000.AB")));
    EXPECT_EQ(world.rows("select kh from cj1"), QStringList{"0101003"});
}

// Cards refused one way or another: the message, whether reading goes on, nothing stored.
struct Refusal {
    const char *name;
    std::function<void(MarkingOptions &)> options;
    QString record;
    QString message;
    bool goesOn;
};

MarkingOptions with(const std::function<void(MarkingOptions &)> &f) {
    MarkingOptions o;
    o.classCode = true;
    if (f)
        f(o);
    return o;
}

const Refusal kRefusals[] = {
    {"unmarked_exam_number",
     {},
     card('A', "01.1001", '1', "000", '.', A10),
     marking_text::BadExamNumber,
     true},
    {"unreadable_exam_number",
     {},
     card('A', "0101>01", '1', "000", '.', A10),
     marking_text::BadExamNumber,
     true},
    {"record_too_short", {}, QStringLiteral("A......"), marking_text::BadExamNumber, true},
    {"paper_neither_A_nor_B", {}, card('.', "0101001", '1', "000", '.', A10), marking_text::BadPaper, true},
    // The paper letter is looked at after the card's checks: a subjective score above the maximum
    // still ends the run, a failed check still gives its own message.
    {"no_paper_and_subjective_above",
     {},
     card('.', "0101001", '1', "031", '.', A10),
     marking_text::SubjectiveAbove,
     false},
    {"no_paper_and_class_not_typed",
     [](MarkingOptions &o) {
         o.classCheck = true;
         o.classes = "02";
     },
     card('.', "0101001", '1', "000", '.', A10), marking_text::BadClass, true},
    {"unclear_subjective",
     {},
     card('A', "0101001", '1', "1>0", '.', A10),
     marking_text::UnclearSubjective,
     true},
    {"subjective_above",
     {},
     card('A', "0101001", '1', "031", '.', A10),
     marking_text::SubjectiveAbove,
     false},
    {"sequence_outside",
     [](MarkingOptions &o) {
         o.sequenceCheck = true;
         o.sequenceBegin = "2";
         o.sequenceEnd = "5";
     },
     card('A', "0101001", '1', "000", '.', A10), marking_text::BadSequence, true},
    {"class_not_typed",
     [](MarkingOptions &o) {
         o.classCheck = true;
         o.classes = "01 02";
     },
     card('A', "0103001", '1', "000", '.', A10), marking_text::BadClass, true},
    {"grade_differs", [](MarkingOptions &o) { o.gradeCheck = true; },
     card('A', "0201001", '1', "000", '.', A10), marking_text::BadGrade, true},
    {"subject_differs", [](MarkingOptions &o) { o.subjectCheck = true; },
     card('A', "0101001", '2', "000", '.', A10), marking_text::BadSubject, true},
    {"value_differs",
     [](MarkingOptions &o) {
         o.valueCheck = true;
         o.value = "0102";
     },
     card('A', "0101001", '1', "000", '.', A10), marking_text::BadValue, true},
    {"positions_differ",
     [](MarkingOptions &o) {
         o.positionCheck = true;
         o.allowed[2] = "12";
         o.allowed[6] = "0";
         o.allowed[9] = "9";
     },
     card('A', "0131001", '1', "000", '.', A10), marking_text::badPositions("3、7、10、"), true},
    {"name_missing", [](MarkingOptions &o) { o.nameCheck = true; },
     card('A', "0101010", '1', "000", '.', A10), marking_text::nameMissing("0101010"), true},
    // The checks run in order: the subjective field before the class, the class before the grade.
    {"subjective_before_class",
     [](MarkingOptions &o) {
         o.classCheck = true;
         o.classes = "02";
     },
     card('A', "0101001", '1', "0>0", '.', A10), marking_text::UnclearSubjective, true},
    {"class_before_grade",
     [](MarkingOptions &o) {
         o.classCheck = true;
         o.classes = "02";
         o.gradeCheck = true;
     },
     card('A', "0201001", '1', "000", '.', A10), marking_text::BadClass, true},
};

class RefusedCard : public Intake, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedCard, ShowsItsMessageAndStoresNothing) {
    const Refusal &r = GetParam();
    MarkingIntake &m = intake(QStringLiteral("1"), with(r.options));
    EXPECT_EQ(m.inserCJB(r.record), r.goesOn);
    EXPECT_EQ(events.texts, QStringList{r.message});
    EXPECT_EQ(stored(), QStringList{});
    EXPECT_EQ(m.sessionCardCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cards, RefusedCard, ::testing::ValuesIn(kRefusals),
                         [](const auto &c) { return std::string(c.param.name); });

TEST_F(Intake, PassingChecksStoreTheCardWithItsName) {
    MarkingOptions o = with([](MarkingOptions &o) {
        o.sequenceCheck = true;
        o.sequenceBegin = "1";
        o.sequenceEnd = "1";
        o.classCheck = true;
        o.classes = "01 02";
        o.gradeCheck = true;
        o.subjectCheck = true;
        o.valueCheck = true;
        o.value = "0102";
        o.positionCheck = true;
        o.allowed[3] = "12";
        o.nameCheck = true;
    });
    MarkingIntake &m = intake(QStringLiteral("1"), o);
    EXPECT_TRUE(m.inserCJB(card('A', "0102001", '1', "000", '.', A10)));
    EXPECT_EQ(events.texts, QStringList{});
    EXPECT_EQ(world.rows("select kh, xm, bjdm from cj1"), QStringList{"0102001|学生02-1|02"});
}

TEST_F(Intake, ThreePartSubjectiveField) {
    MarkingIntake &m = intake(QStringLiteral("2"));
    EXPECT_EQ(m.subject().partMaxima, (QVector<double>{20, 30, 40}));
    EXPECT_TRUE(m.inserCJB(card6('A', "0101001", '2', "1.2030", '.', "ABCDAB")));
    EXPECT_EQ(world.rows("select zgf, zgfzc, da from cj2"), QStringList{"60|102030|ABCDAB"});
    // The three parts 12, 30 and 40 are each allowed, but their sum 82 is above 80.
    EXPECT_FALSE(m.inserCJB(card6('A', "0101002", '2', "123040", '.', "ABCDAB")));
    EXPECT_FALSE(m.inserCJB(card6('A', "0101003", '2', "213040", '.', "ABCDAB")));
    EXPECT_TRUE(m.inserCJB(card6('A', "0101004", '2', "12>040", '.', "ABCDAB")));
    EXPECT_EQ(events.texts,
              (QStringList{marking_text::SumAbove, QStringLiteral("单科主观分第1科超出设置分数 20,请查证！"),
                           marking_text::UnclearSubjective}));
}

TEST_F(Intake, PartMaximaGroupQuestionsWithoutSubSubjectToo) {
    sql::exec(world.gradedb(), "update \"2A\" set dxkmid = null, zgf6 = 7 where th = 3");
    sql::exec(world.gradedb(), "update \"2A\" set dxkmid = null, zgf6 = null where th = 6");
    EXPECT_EQ(world.subject("2").partMaxima, (QVector<double>{20, 0, 30, 40}));
    sql::exec(world.gradedb(), "delete from \"2A\"");
    EXPECT_FALSE(world.subject("2").subjective) << "no key: no subjective part";
}

TEST_F(Intake, RepeatedExamNumber) {
    MarkingIntake &m = intake();
    m.runStarted();
    ASSERT_TRUE(m.inserCJB(card('A', "0101001", '1', "001", '.', A10)));
    ASSERT_TRUE(m.inserCJB(card('A', "0101002", '1', "002", '.', A10)));

    events.answers = {Answer::Cancel, Answer::No, Answer::Yes};
    EXPECT_TRUE(m.inserCJB(card('B', "0101002", '1', "010", '.', "AB"))) << "Cancel: the card is not stored";
    EXPECT_FALSE(m.inserCJB(card('B', "0101002", '1', "010", '.', "AB"))) << "No: reading ends";
    EXPECT_TRUE(m.inserCJB(card('B', "0101002", '1', "010", '.', "AB"))) << "Yes: replaced";
    EXPECT_EQ(events.texts, QStringList(3, marking_text::repeated(2)));
    EXPECT_EQ(stored(),
              (QStringList{"0101001|~|~|~|1|~|ABCDHABCDK|A卷|~|~", "0101002|~|~|~|10|~|AB|B卷|~|~"}));
    EXPECT_EQ(m.sessionCardCount(), 2) << "a replacement is no new card";
    EXPECT_EQ(m.tableRows(), 2);
}

// The window learns which row each card wrote, and which row a repeated number's card replaced.
TEST_F(Intake, ReportsTheRowEachCardWroteAndTheRowItReplaced) {
    MarkingIntake &m = intake();
    ASSERT_TRUE(m.inserCJB(card('A', "0101001", '1', "001", '.', A10)));
    ASSERT_TRUE(m.inserCJB(card('A', "0101002", '1', "002", '.', A10)));
    ASSERT_TRUE(m.inserCJB(card('A', "01>1003", '1', "002", '.', A10))) << "refused: no row";
    const QStringList ids = world.rows("select rowid from cj1 order by rowid");
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(events.storedRows,
              (QList<QPair<qint64, qint64>>{{ids[0].toLongLong(), -1}, {ids[1].toLongLong(), -1}}));

    events.answers = {Answer::Yes};
    ASSERT_TRUE(m.inserCJB(card('B', "0101001", '1', "010", '.', "AB")));
    ASSERT_EQ(events.storedRows.size(), 3);
    EXPECT_EQ(events.storedRows.last().second, ids[0].toLongLong());
    EXPECT_EQ(
        world.rows(QStringLiteral("select kh from cj1 where rowid = %1").arg(events.storedRows.last().first)),
        QStringList{"0101001"});
}

TEST_F(Intake, FailedReplacementKeepsTheOldRow) {
    MarkingIntake &m = intake();
    ASSERT_TRUE(m.inserCJB(card('A', "0101001", '1', "001", '.', A10)));
    sql::exec(world.gradedb(), "create trigger refuse before insert on cj1 when new.gsbz = 'B卷' "
                               "begin select raise(abort, 'disk full'); end");
    events.answers = {Answer::Yes};
    EXPECT_TRUE(m.inserCJB(card('B', "0101001", '1', "010", '.', "AB")));
    EXPECT_EQ(events.texts.last(), marking_text::SaveFailed);
    EXPECT_EQ(events.icons.last(), MarkingEvents::Icon::Error);
    EXPECT_EQ(world.rows("select kh, gsbz, zgf from cj1"), QStringList{"0101001|A卷|1"});
    EXPECT_EQ(m.sessionCardCount(), 1);
}

TEST_F(Intake, EachCardIsCommittedBeforeItIsCounted) {
    // Another connection to the file sees exactly what has been committed.
    QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "marking_other");
    other.setDatabaseName(world.dm->gradeFile());
    ASSERT_TRUE(other.open());
    QList<int> seen; // committed rows each time a card was counted
    struct Counting final : MarkingEvents {
        std::function<void()> onStored;
        void message(const QString &, const QString &, Icon) override {}
        Answer askOverwrite(const QString &) override { return Answer::Yes; }
        void cardStored(int, int) override { onStored(); }
    } counting;
    counting.onStored = [&] { seen << sql::scalar(other, "select count(*) from cj1").toInt(); };
    MarkingIntake m(world.gradedb(), world.sysdb(), world.subject("1"), CreateElementArray(world.sysdb()),
                    counting);
    m.runStarted();
    ASSERT_TRUE(m.inserCJB(card('A', "0101001", '1', "001", '.', A10)));
    ASSERT_TRUE(m.inserCJB(card('A', "0101002", '1', "001", '.', A10)));
    ASSERT_TRUE(m.inserCJB(card('B', "0101001", '1', "005", '.', "AB"))); // replaced
    EXPECT_EQ(seen, (QList<int>{1, 2, 2}));
    EXPECT_EQ(sql::scalar(other, "select gsbz from cj1 where kh = '0101001'").toString(), "B卷");
    other.close();
    other = {};
    QSqlDatabase::removeDatabase("marking_other");
}

TEST_F(Intake, ASaveThatWouldFailForEveryCardEndsTheRun) {
    MarkingIntake &m = intake();
    ASSERT_TRUE(m.inserCJB(card('A', "0101001", '1', "001", '.', A10)));
    // The grade database becomes read-only. A read-only file does not stop the superuser, so the
    // connection is opened read-only as well: SQLite then refuses every write as for such a file.
    const QString file = world.dm->gradeFile();
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    QSqlDatabase readOnly = QSqlDatabase::addDatabase("QSQLITE", "marking_read_only");
    readOnly.setDatabaseName(file);
    readOnly.setConnectOptions("QSQLITE_OPEN_READONLY");
    ASSERT_TRUE(readOnly.open());
    {
        MarkingIntake r(readOnly, world.sysdb(), world.subject("1"), CreateElementArray(world.sysdb()),
                        events);
        r.runStarted();
        events.texts.clear();
        events.icons.clear();
        EXPECT_FALSE(r.inserCJB(card('A', "0101002", '1', "001", '.', A10))) << "reading ends";
        ASSERT_EQ(events.texts.size(), 1);
        EXPECT_TRUE(events.texts[0].startsWith(marking_text::SaveFailed + "\n"))
            << events.texts[0].toStdString();
        EXPECT_GT(events.texts[0].size(), marking_text::SaveFailed.size() + 1)
            << "with the database's reason";
        EXPECT_EQ(events.icons[0], MarkingEvents::Icon::Error);
        EXPECT_EQ(r.sessionCardCount(), 0);
        EXPECT_EQ(events.sessionCards, 1) << "not counted";

        // A repeated exam number is no such failure (RepeatedExamNumber), but on a read-only table
        // the write is refused before the number is compared: no question, the run ends.
        events.texts.clear();
        EXPECT_FALSE(r.inserCJB(card('B', "0101001", '1', "005", '.', "AB")));
        EXPECT_EQ(events.texts.size(), 1);
    }
    EXPECT_EQ(sql::scalar(readOnly, "select count(*) from cj1").toInt(), 1);
    readOnly.close();
    readOnly = {};
    QSqlDatabase::removeDatabase("marking_read_only");
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
}

TEST(FailingPositions, ListsEachFailingPositionOnce) {
    std::array<QString, 15> allowed;
    EXPECT_EQ(failingPositions("0101001", allowed), QString());
    allowed[0] = "0";
    allowed[1] = " 12 ";
    allowed[8] = "5"; // past the end of a seven-digit number
    EXPECT_EQ(failingPositions("0101001", allowed), QStringLiteral("9、"));
    EXPECT_EQ(failingPositions("1301001", allowed), QStringLiteral("1、2、9、"));
}

} // namespace
