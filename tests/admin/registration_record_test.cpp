// The registration card handler over hand-made records: each check in its order with its message,
// the coded fields, the overwrite and year questions, and what ends up in the name table.
#include "reader/card_fields.h"
#include "registration_fixture.h"

#include "admin/registration.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "platform/app_error.h"
#include "platform/files/codepage.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <functional>

using namespace registration_fixture;

namespace {

// The table that belongs to grade number 1, the number the handlers here are built with.
const QString table = QStringLiteral("xmk1");

// What the default card stores.
Row defaultRow(const QString &kh = QStringLiteral("01010001")) {
    // Filled by position, so the order must follow the fields of Row. The third is the remark,
    // left empty because cards don't carry one. The other values mirror the fixture's default card
    // and have to change together with it.
    return {kh,
            QStringLiteral("啊 阿埃"),
            {},
            QStringLiteral("男"),
            QStringLiteral("汉族"),
            QStringLiteral("群众"),
            QStringLiteral("城往"),
            QStringLiteral("99-05-21"),
            QStringLiteral("13912345678")};
}

// Feeds hand-made records straight to the handler, with no reader or window. The recording events
// take the place of the operator: they give the scripted answers and keep the messages, questions,
// exam numbers and counts for the checks. The table shows what was stored.
class RegistrationRecordTest : public ::testing::Test {
protected:
    // Runs the records through one handler as one reading run.
    void read(const QStringList &records, const RegistrationItems &items = {}, int khTotal = 8,
              bool left = false) {
        // A new handler for each call, so the session count starts at 0 and two calls are two
        // runs. Tests about several cards in one run must pass them together.
        RegistrationCardHandler handler(world.dm().sysdb(), QStringLiteral("1"), items, khTotal, left,
                                        events);
        // Must come before the first record: a run begins by taking the birth year to compare with
        // from the table.
        handler.runStarted();
        for (const QString &r : records)
            EXPECT_TRUE(handler.takeRecord(r)) << "a registration card never stops the run";
        session = handler.sessionCardCount();
    }

    World world;
    RecordingEvents events;
    // Starts at -1 so that a test that never called read() can't be mistaken for a run that stored
    // nothing, which gives 0.
    int session = -1;
};

// --- One card, one outcome ---

struct CardCase {
    // Also becomes part of the test's name, so it must be unique and made of letters and digits
    // only.
    const char *name;
    // Applied to a fresh default card, so each case states only what sets its card apart.
    std::function<void(Card &)> change;
    QString message;                        // the refusal shown, empty when the card is stored
    // Required whenever the message is empty, even if nothing differs: the test asserts that it is
    // set before calling it.
    std::function<void(Row &)> stored = {}; // how the stored row differs from the default
    RegistrationItems items = {};
};

// Starts from the defaults, under which every item is read, and lets f switch some of them off.
RegistrationItems without(std::function<void(RegistrationItems &)> f) {
    RegistrationItems i;
    f(i);
    return i;
}

const QString khMessage = QStringLiteral("考号涂写错误，请查证！");
const QString nameMessage = QStringLiteral("姓名涂写不正确，请查证！");

// In a record a dot is an unmarked position and > an unreadable one. The number field has 18
// places and the exam number takes the last 8, index 10 to 17, so a dot at 15 matters and one at 9
// doesn't. A name is four groups of four digits, area then position: 1601 passes, areas 15 and 90
// are refused, and so are positions 00 and 95. An entirely unmarked group is a blank, but a partly
// marked one is an error.
const CardCase cardCases[] = {
    {"Valid", [](Card &) {}, {}, [](Row &) {}},
    {"ExamNumberUnmarked", [](Card &c) { c.field[15] = QLatin1Char('.'); }, khMessage},
    {"ExamNumberUnreadable", [](Card &c) { c.field[17] = QLatin1Char('>'); }, khMessage},
    {"MarksBeforeTheExamNumberAreNotRead", [](Card &c) { c.field[9] = QLatin1Char('.'); }, {}, [](Row &) {}},
    {"NameAreaTooLow", [](Card &c) { c.name = QStringLiteral("1500............"); }, nameMessage},
    {"NameAreaTooHigh", [](Card &c) { c.name = QStringLiteral("9001............"); }, nameMessage},
    {"NamePositionTooHigh", [](Card &c) { c.name = QStringLiteral("1695............"); }, nameMessage},
    {"NamePositionZero", [](Card &c) { c.name = QStringLiteral("1600............"); }, nameMessage},
    {"NameGroupPartlyUnmarked", [](Card &c) { c.name = QStringLiteral("16.1............"); }, nameMessage},
    {"NameGroupUnreadable", [](Card &c) { c.name = QStringLiteral("1601>..........."); }, nameMessage},
    {"NameLastGroupInvalid", [](Card &c) { c.name = QStringLiteral("160116021603..01"); }, nameMessage},
    {"NameOfOneCharacter",
     [](Card &c) { c.name = QStringLiteral("1601............"); },
     {},
     [](Row &r) { r.ksname = QStringLiteral("啊"); }},
    {"NameHighestCode",
     [](Card &c) { c.name = QStringLiteral("53378994........"); },
     {},
     [](Row &r) { r.ksname = QStringLiteral("张") + QChar(0xE2EF); }},
    {"NameBlankIsStoredEmpty",
     [](Card &c) { c.name = QStringLiteral("................"); },
     {},
     [](Row &r) { r.ksname = QString(); }},
    {"SexUnmarked", [](Card &c) { c.sex = QStringLiteral("."); },
     QStringLiteral("性别涂写不清或未涂，请查证！")},
    {"NationalityUnreadable", [](Card &c) { c.nationality = QStringLiteral(">"); },
     QStringLiteral("民族涂写不清或未涂，请查证！")},
    {"PoliticalUnmarked", [](Card &c) { c.political = QStringLiteral("."); },
     QStringLiteral("政治面貌涂写不清或未涂，请查证！")},
    {"CategoryUnmarked", [](Card &c) { c.category = QStringLiteral("."); },
     QStringLiteral("考生类别涂写不清或未涂，请查证！")},
    {"SexCodeThreeIsStoredAsItself",
     [](Card &c) { c.sex = QStringLiteral("3"); },
     {},
     [](Row &r) { r.xb = QStringLiteral("3"); }},
    {"CategoryCodeFiveIsStoredAsItself",
     [](Card &c) { c.category = QStringLiteral("5"); },
     {},
     [](Row &r) { r.kslb = QStringLiteral("5"); }},
    {"EveryCodeText",
     [](Card &c) {
         // Each item has its own list of texts: code 2 means 女 for sex but 其它 for nationality.
         c.sex = QStringLiteral("2");
         c.nationality = QStringLiteral("2");
         c.political = QStringLiteral("1");
         c.category = QStringLiteral("4");
     },
     {},
     [](Row &r) {
         r.xb = QStringLiteral("女");
         r.mz = QStringLiteral("其它");
         r.zzmm = QStringLiteral("团员");
         r.kslb = QStringLiteral("农往");
     }},
    {"BirthUnmarked", [](Card &c) { c.birth = QStringLiteral("99.521"); },
     QStringLiteral("出生年月涂写不清或未涂，请查证！")},
    {"BirthMonthThirteen", [](Card &c) { c.birth = QStringLiteral("991301"); },
     QStringLiteral("出生月份涂写不正确，请查证！")},
    {"BirthDayThirtyTwo", [](Card &c) { c.birth = QStringLiteral("990132"); },
     QStringLiteral("出生日期涂写不正确，请查证！")},
    {"BirthZerosPass",
     [](Card &c) { c.birth = QStringLiteral("990000"); },
     {},
     [](Row &r) { r.csny = QStringLiteral("99-00-00"); }},
    {"PhoneUnreadable", [](Card &c) { c.phone = QStringLiteral("1391234567>"); },
     QStringLiteral("联系电话涂写不清或未涂，请查证！")},
    {"FirstFailingCheckSpeaks",
     [](Card &c) {
         // Two faults on one card, but exactly one message is expected: the first failing check
         // ends the handling, and sex is checked before birth.
         c.sex = QStringLiteral(".");
         c.birth = QStringLiteral("......");
     },
     QStringLiteral("性别涂写不清或未涂，请查证！")},
    {"NameBeforeCodes",
     [](Card &c) {
         c.name = QStringLiteral("0000............");
         c.sex = QStringLiteral(".");
     },
     nameMessage},
    {"ClearedItemsAreNotReadAndStoredEmpty",
     [](Card &c) {
         // Each of these would be refused if it were read. With all six items switched off they
         // are skipped and their columns stored empty.
         c.sex = c.nationality = c.political = c.category = QStringLiteral(".");
         c.birth = QStringLiteral("......");
         c.phone = QStringLiteral("...........");
     },
     {},
     [](Row &r) { r.xb = r.mz = r.zzmm = r.kslb = r.csny = r.lxdh = QString(); },
     RegistrationItems{false, false, false, false, false, false}},
    {"OneClearedItem",
     [](Card &c) { c.political = QStringLiteral(">"); },
     {},
     [](Row &r) { r.zzmm = QString(); },
     without([](RegistrationItems &i) { i.zzmm = false; })},
    {"ShortRecordReadsAsUnreadable", [](Card &c) { c.phone = QStringLiteral("139"); },
     QStringLiteral("联系电话涂写不清或未涂，请查证！")},
};

// Found by GoogleTest through the argument's type, so it has to stay in the same namespace as
// CardCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const CardCase &c, std::ostream *os) {
    *os << c.name;
}

class CardTable : public RegistrationRecordTest, public ::testing::WithParamInterface<CardCase> {};

TEST_P(CardTable, StoresOrRefusesWithItsMessage) {
    const CardCase &c = GetParam();
    Card card;
    c.change(card);
    read({card.record()}, c.items);

    // The number is announced even for a card that is then refused, including one whose number
    // itself is faulty.
    EXPECT_EQ(events.examNumbers.size(), 1) << "shown before any check";
    EXPECT_TRUE(events.questions.isEmpty());
    if (c.message.isEmpty()) {
        ASSERT_TRUE(c.stored);
        // The expected row is built the same way as the card, from the default plus the change of
        // the case, and is then compared as a whole.
        Row expected = defaultRow();
        c.stored(expected);
        EXPECT_TRUE(events.messages.isEmpty()) << events.messages.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(tableRows(table), QList<Row>{expected});
        EXPECT_EQ(session, 1);
        // The first number of the pair counts cards stored in this run, the second the rows in the
        // table. They are equal here because the table began empty.
        EXPECT_EQ(events.stored, (QList<std::pair<int, int>>{{1, 1}}));
    } else {
        EXPECT_EQ(events.messages, QStringList{c.message});
        EXPECT_TRUE(tableRows(table).isEmpty());
        EXPECT_EQ(session, 0);
        EXPECT_TRUE(events.stored.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cards, CardTable, ::testing::ValuesIn(cardCases),
                         [](const auto &c) { return std::string(c.param.name); });

// --- Exam number ---

TEST_F(RegistrationRecordTest, ExamNumberIsTheLastKhTotalCharactersOfItsField) {
    Card card;
    // Ten zeros and then eight digits. A number read from the front would give 00000000.
    card.field = QStringLiteral("0000000000") + QStringLiteral("12345678");
    read({card.record()});
    EXPECT_EQ(tableRows(table).value(0).kh, QStringLiteral("12345678"));
}

TEST_F(RegistrationRecordTest, LeftAlignedExamNumberIsTheFirstCharacters) {
    Card card;
    card.field = QStringLiteral("87654321") + QString(10, QLatin1Char('.'));
    read({card.record()}, {}, 8, true);
    EXPECT_TRUE(events.messages.isEmpty());
    EXPECT_EQ(tableRows(table).value(0).kh, QStringLiteral("87654321"));
}

TEST_F(RegistrationRecordTest, RightAlignedReadingOfALeftFilledCardIsRefused) {
    Card card;
    card.field = QStringLiteral("87654321") + QString(10, QLatin1Char('.'));
    read({card.record()}, {}, 8, false);
    EXPECT_EQ(events.messages, QStringList{khMessage});
}

TEST_F(RegistrationRecordTest, NoElementOnTheCardRefusesEveryCard) {
    // With a length of 0 there is no exam number to read, so even a faultless card is refused with
    // the exam number message.
    read({Card().record()}, {}, 0);
    EXPECT_EQ(events.messages, QStringList{khMessage});
    EXPECT_TRUE(tableRows(table).isEmpty());
}

TEST_F(RegistrationRecordTest, AlignmentComesFromPositionIni) {
    EXPECT_FALSE(examNumberLeftAligned()) << "no file reads right-aligned";
    world.home().writeFile(QStringLiteral("Position.ini"), "[Location]\nkey=LEFT\n");
    EXPECT_TRUE(examNumberLeftAligned());
    // Only the exact value switches the side, not one that merely begins with the word. The answer
    // changes along with the file, so the file is read again on each call.
    world.home().writeFile(QStringLiteral("Position.ini"), "[Location]\nkey=left-ish\n");
    EXPECT_FALSE(examNumberLeftAligned());
}

// --- Repeated exam numbers ---

TEST_F(RegistrationRecordTest, RepeatedExamNumberCancelledLeavesTheRow) {
    Row old = defaultRow();
    old.ksname = QStringLiteral("旧名");
    old.BZ = QStringLiteral("转学");
    insertRow(table, old);
    // The answer false stands for cancelling the overwrite question.
    events.answers = {false};
    read({Card().record()});
    EXPECT_EQ(events.questions, QStringList{QStringLiteral("姓名库中已有此考号，是否覆盖？")});
    EXPECT_EQ(tableRows(table), QList<Row>{old});
    EXPECT_EQ(session, 0);
}

TEST_F(RegistrationRecordTest, RepeatedExamNumberOverwrittenKeepsTheRemarkAndBlanksClearedItems) {
    Row old = defaultRow();
    old.ksname = QStringLiteral("旧名");
    old.BZ = QStringLiteral("转学");
    insertRow(table, old);
    events.answers = {true};
    // The phone item is switched off for this run, so overwriting empties the stored phone number
    // instead of keeping it. The remark survives, because it never comes from a card.
    read({Card().record()}, without([](RegistrationItems &i) { i.lxdh = false; }));

    Row expected = defaultRow();
    expected.BZ = QStringLiteral("转学");
    expected.lxdh = QString();
    EXPECT_EQ(tableRows(table), QList<Row>{expected});
    EXPECT_EQ(session, 1);
    EXPECT_EQ(events.stored, (QList<std::pair<int, int>>{{1, 1}})) << "an overwrite adds no row";
}

TEST_F(RegistrationRecordTest, NewCardsCountUpAndRepeatsInOneRunAreAsked) {
    events.answers = {true};
    read({cardFor(QStringLiteral("01010001")).record(), cardFor(QStringLiteral("01010002")).record(),
          cardFor(QStringLiteral("01010001")).record()});
    EXPECT_EQ(events.questions.size(), 1);
    // The third card repeats the first of the same run: the table is checked for each card and
    // already holds that number. After the overwrite three cards have been stored but there are
    // still two rows, hence the pair 3, 2.
    EXPECT_EQ(events.stored, (QList<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 2}}));
    EXPECT_EQ(session, 3);
}

// --- Birth-year check ---

TEST_F(RegistrationRecordTest, FirstCardIntoAnEmptyTableIsNotAskedAboutItsYear) {
    Card card;
    // A year far from that of the other cards, yet there is no question, because an empty table
    // offers no year to compare with.
    card.birth = QStringLiteral("450101");
    read({card.record()});
    EXPECT_TRUE(events.questions.isEmpty());
    EXPECT_EQ(tableRows(table).size(), 1);
}

TEST_F(RegistrationRecordTest, YearMoreThanTenApartIsAskedTenApartIsNot) {
    Card first = cardFor(QStringLiteral("01010001"));
    first.birth = QStringLiteral("900101");
    Card tenLater = cardFor(QStringLiteral("01010002"));
    tenLater.birth = QStringLiteral("000101"); // 0 is 90 - 90: not within ten
    Card ten = cardFor(QStringLiteral("01010003"));
    ten.birth = QStringLiteral("800101");
    Card twelve = cardFor(QStringLiteral("01010004"));
    twelve.birth = QStringLiteral("920101"); // against 80, the row stored last
    // Two questions are expected. Year 00 against 90 differs by 90, since two-digit years are
    // subtracted without a century, and it is declined. Year 80 is then still compared with 90, as
    // a declined card doesn't become the previous one; a difference of exactly 10 passes silently.
    // Year 92 against 80 differs by 12, and is asked about and accepted; against 90 it would have
    // passed unasked.
    events.answers = {false, true};
    read({first.record(), tenLater.record(), ten.record(), twelve.record()});

    const QString question = QStringLiteral("此卡出生年份与前一张相差 10 年是否继续？");
    EXPECT_EQ(events.questions, (QStringList{question, question}));
    QStringList stored;
    for (const Row &r : tableRows(table))
        stored << r.kh;
    EXPECT_EQ(stored, (QStringList{QStringLiteral("01010001"), QStringLiteral("01010003"),
                                   QStringLiteral("01010004")}));
}

TEST_F(RegistrationRecordTest, RunStartsComparingWithTheFirstRowByExamNumber) {
    Row a = defaultRow(QStringLiteral("01010005"));
    a.csny = QStringLiteral("70-01-01");
    Row b = defaultRow(QStringLiteral("01010009"));
    b.csny = QStringLiteral("99-01-01");
    // The higher number goes in first, so taking the first inserted row would compare 99 with 99
    // and ask nothing. By exam number the first row is the one from 70, which is 29 years apart.
    insertRow(table, b);
    insertRow(table, a);
    read({Card().record()}); // born 99, against 70
    EXPECT_EQ(events.questions, QStringList{QStringLiteral("此卡出生年份与前一张相差 10 年是否继续？")});
    // No answer was scripted, so the question counts as declined and the card isn't stored.
    EXPECT_EQ(tableRows(table).size(), 2);
}

TEST_F(RegistrationRecordTest, ARowWithoutBirthDatePassesTheYearCheck) {
    Row a = defaultRow(QStringLiteral("01010005"));
    // An empty date gives no year to compare with, so even a card from 45 is stored without a
    // question.
    a.csny = QString();
    insertRow(table, a);
    Card card;
    card.birth = QStringLiteral("450101");
    read({card.record()});
    EXPECT_TRUE(events.questions.isEmpty());
    EXPECT_EQ(tableRows(table).size(), 2);
}

// --- Errors that end the run ---

TEST_F(RegistrationRecordTest, ACodePositionWithALetterEndsTheRunStoringNothing) {
    Card card;
    // A letter is neither a digit nor one of the marks for unmarked or unreadable, so it raises an
    // error instead of the usual refusal message.
    card.nationality = QStringLiteral("A");
    // Built here and not through read(), because the call that throws has to be wrapped on its own
    // and the handler is still needed afterwards for its count.
    RegistrationCardHandler handler(world.dm().sysdb(), QStringLiteral("1"), {}, 8, false, events);
    handler.runStarted();
    EXPECT_THROW(handler.takeRecord(card.record()), AppError);
    EXPECT_TRUE(tableRows(table).isEmpty());
    EXPECT_EQ(handler.sessionCardCount(), 0);
}

TEST_F(RegistrationRecordTest, ARowTheDatabaseRefusesEndsTheRunStoringNothing) {
    // The trigger makes SQLite abort each insert into the table with a text the test can
    // recognise. It can only be created because the table already exists.
    sql::exec(world.dm().sysdb(), QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON xmk1 "
                                                 "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    RegistrationCardHandler handler(world.dm().sysdb(), QStringLiteral("1"), {}, 8, false, events);
    handler.runStarted();
    try {
        handler.takeRecord(Card().record());
        // Reached only if the record was taken without an exception.
        FAIL() << "the refusal must end the run";
    } catch (const DbError &e) {
        // The database's own text must survive in the error, so that the reason for the end of the
        // run can be shown.
        EXPECT_TRUE(e.message().contains(QStringLiteral("disk full"))) << e.message().toStdString();
    }
    EXPECT_TRUE(tableRows(table).isEmpty());
    // The stored event is sent only after a successful write, so the counts on display can't run
    // ahead of the table.
    EXPECT_TRUE(events.stored.isEmpty());
}

TEST_F(RegistrationRecordTest, GradeNumberMustBeACode) {
    // The grade number becomes part of the table name, as 1 does in xmk1, and so must be a plain
    // code. The constructor itself throws, before a run can start.
    EXPECT_THROW(RegistrationCardHandler(world.dm().sysdb(), QStringLiteral("1; drop table KHDY"), {}, 8,
                                         false, events),
                 AppError);
}

// --- Name decoding ---

TEST(RegistrationName, GroupsDecodeAsCodePage936) {
    // An unmarked group decodes to one space in its own place, so the gap after the first
    // character stays inside the name.
    EXPECT_EQ(strtoname(QStringLiteral("1601....16021603")), QStringLiteral("啊 阿埃"));
    // The trailing blanks are kept here. The handler drops them when storing, which is why a card
    // with only this group is stored with a one-character name.
    EXPECT_EQ(strtoname(QStringLiteral("1601............")), QStringLiteral("啊   "));
    EXPECT_EQ(strtoname(QStringLiteral("................")), QStringLiteral("    "));
    EXPECT_EQ(strtoname(QStringLiteral("5337520441914436")), QStringLiteral("张预甥棠"));
    // Shows the arithmetic behind a group: each half plus 0xA0 gives a byte, so 16 becomes 0xB0
    // and 01 becomes 0xA1, the two bytes of this character.
    EXPECT_EQ(codepage936::encode(QStringLiteral("啊")), QByteArray("\xB0\xA1"));
    EXPECT_EQ(codepage936::decode(QByteArray("\xB0")), std::nullopt) << "a character cut in half";
    EXPECT_EQ(codepage936::encode(QString(QChar(0xD800))), std::nullopt) << "a lone surrogate";
    // A space is not the mark for an unmarked position, so the group is invalid and the whole name
    // fails, not just that group.
    EXPECT_EQ(strtoname(QStringLiteral("1601 ...........")), std::nullopt);
    EXPECT_EQ(strtoname(QStringLiteral("16011")), std::nullopt) << "a group cut short";
}

} // namespace
