// The main road of marking, end to end: a deck of answer cards read through the real link library
// from the simulated reader into the marking window, scored and ranked, every stored row compared
// with the expected table.
#include "marking_fixture.h"

#include "data/sql.h"
#include "reading/marking_window.h"
#include "tests/support/choose_item.h"
#include "tests/support/named_child.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/simulated_reader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using namespace marking_fixture;

// Pads a record with blanks to 254 characters, the card length these tests feed to the simulated
// reader. A longer record would pass uncut, because leftJustified truncates only when asked to.
std::string deckCard(const QString &record) {
    return record.leftJustified(254, QLatin1Char(' ')).toStdString();
}

// Shared road of the tests: SetUp prepares the format files and the link settings, a test loads
// its deck and only then builds the window, chooses grade and subject, clicks BitBtn2 and waits in
// settle() before it looks at boxes, fields or rows.
class MarkingEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // The file names must match the WJPath values World stores for the two card types, "mark"
        // and "mark6".
        world.home.writeFile(u"formatfile/mark.txt"_s, "\"B/\"\n\"K 1 03 05 A/\"\n");
        world.home.writeFile(u"formatfile/mark6.txt"_s, "\"B/\"\n");
        sql::exec(world.sysdb(), u"update OMRLX set omrlx = 'scanlink.dll', omrID = 2, speed = 1"_s);
    }
    void choose(TFormyj &w, const char *comboName, const QString &text) {
        chooseItem(namedChild<QComboBox>(w, comboName), text);
    }

    // Members are destroyed in reverse order, so the reader link and the prompt go first and the
    // databases of World last. A test's own window is a local and is gone before any of them.
    World world;
    ScriptedPrompt prompt;
    SimulatedReaderLink link;
    omrsim::Simulator *reader = &link.reader();
};

// Eight cards give five rows. Cards one to four and seven are stored as new, card six replaces
// card two, and cards five and eight are refused. The expected boxes therefore come in deck order,
// with the double sheet between cards five and six.
TEST_F(MarkingEndToEnd, ReadScoreAndRankADeck) {
    reader->loadDeck({
        deckCard(card(u'A', u"0101001"_s, u'1', u"012"_s, u'.', u"ABCDHABCDK"_s)), // all right: 20
        deckCard(card(u'B', u"0101002"_s, u'1', u"005"_s, u'.', u"DCBAKDCBAH"_s)), // paper B, all right: 20
        deckCard(card(u'A', u"0102001"_s, u'1', u"010"_s, u'.', u"ABCDA"_s)), // 4 right, A of AB partial: 9
        deckCard(card(u'A', u"0102002"_s, u'1', u"..."_s, u'T', u"ABCDHABCDK"_s)), // absent
        deckCard(card(u'A', u"01>2003"_s, u'1', u"000"_s, u'.', u"ABCDHABCDK"_s)), // unreadable exam number
        deckCard(card(u'B', u"0101002"_s, u'1', u"..."_s, u'.', u"DCBA"_s)),       // repeated: replaces, 8
        deckCard(card(u'B', u"0102003"_s, u'1', u"020"_s, u'.', u"DCBAKDCBA>"_s)), // 18
        deckCard(card(u'.', u"0102004"_s, u'1', u"000"_s, u'.', u"ABCDHABCDK"_s)), // no paper letter
    });
    // A double sheet after the fifth card.
    reader->setStatusScript({"OK", "OK", "OK", "OK", "OK", "03"});

    TFormyj window;
    choose(window, "ComboBoxNJ", QStringLiteral("初一"));
    choose(window, "ComboBoxKM", QStringLiteral("数学"));
    // Without the absence box the T in card four's slot would not make it an absentee; the card
    // would be stored with its answers like any other.
    window.findChild<QCheckBox *>(u"CBqk"_s)->setChecked(true);
    ASSERT_TRUE(window.findChild<QCheckBox *>(u"CheckXMK"_s)->isChecked());
    // The answers are used in the order the boxes open: OK to the unreadable number, OK to the
    // double sheet, Yes to the repeated number. The Yes is what lets card six overwrite card two.
    prompt.answer(Prompt::Ok).answer(Prompt::Ok).answer(Prompt::Yes);
    window.findChild<QPushButton *>(u"BitBtn2"_s)->click();
    ASSERT_TRUE(reader->settle());

    // The 2 in repeated(2) points at the row 0101002 took as the second stored card, not at the
    // four rows present when the question opens.
    EXPECT_EQ(prompt.texts(), (QStringList{marking_text::BadExamNumber, QStringLiteral("双张错,确定!"),
                                           marking_text::repeated(2), marking_text::BadPaper}));
    EXPECT_EQ(prompt.shown()[2].buttons, Prompt::Yes | Prompt::No | Prompt::Cancel);
    // Six cards pass the checks, but the replacement is not counted as a new one, so both counters
    // stand at 5.
    EXPECT_EQ(window.findChild<QLineEdit *>(u"Editbcdk"_s)->text(), QStringLiteral("5"));
    EXPECT_EQ(window.findChild<QLineEdit *>(u"Editdkzs"_s)->text(), QStringLiteral("5"));
    // The field follows the last number read, not the last one stored: 0102004 was readable, and
    // its card was refused later for the missing paper letter.
    EXPECT_EQ(window.findChild<QLineEdit *>(u"EditKH"_s)->text(), QStringLiteral("0102004"));

    // Emptied so that the list compared after scoring holds the closing message alone.
    prompt.clear();
    // Scoring works on the stored rows. For 0102001 the answers ABCDA give four right at 2 marks
    // plus 1 for the partial fifth, 9 in all, and with 10 subjective marks the total is 19. Grade
    // ranks then follow the totals 38, 32, 19, 8 and 0; class 02 ranks its own 38, 19 and 0 as 1,
    // 2 and 3.
    window.findChild<QPushButton *>(u"BitBtn3"_s)->click();
    EXPECT_EQ(prompt.texts(), QStringList{u"判分完毕！"_s});

    // kh | name | class | objective | subjective | total | class rank | grade rank | paper | absent | answers
    EXPECT_EQ(
        world.rows(u"select kh, xm, bjdm, kgf, zgf, zcj, bjmc, njmc, gsbz, qk, da from cj1 order by kh"_s),
        (QStringList{
            u"0101001|学生01-1|01|20|12|32|1|2|A卷|~|ABCDHABCDK"_s,
            u"0101002|学生01-2|01|8|0|8|2|4|B卷|~|DCBA"_s,
            u"0102001|学生02-1|02|9|10|19|2|3|A卷|~|ABCDA"_s,
            u"0102002|学生02-2|02|0|0|0|3|5|缺考|缺考|"_s,
            u"0102003|学生02-3|02|18|20|38|1|1|B卷|~|DCBAKDCBA>"_s,
        }));
}

// Return at the question about a repeated exam number answers its default, No: the stored card
// stays as it was and reading stops there.
TEST_F(MarkingEndToEnd, ReturnAtTheRepeatedNumberQuestionKeepsTheStoredCard) {
    // The third card is a good one with a new number. It is there to show that reading really
    // stopped: had the run gone on after the question, 0101002 would appear in the table.
    reader->loadDeck({
        deckCard(card(u'A', u"0101001"_s, u'1', u"012"_s, u'.', u"ABCDHABCDK"_s)),
        deckCard(card(u'A', u"0101001"_s, u'1', u"000"_s, u'.', u"DCBA"_s)), // repeated
        deckCard(card(u'A', u"0101002"_s, u'1', u"000"_s, u'.', u"ABCD"_s)),
    });
    TFormyj window;
    choose(window, "ComboBoxNJ", QStringLiteral("初一"));
    choose(window, "ComboBoxKM", QStringLiteral("数学"));
    prompt.answer(ScriptedPrompt::PressReturn{});
    window.findChild<QPushButton *>(u"BitBtn2"_s)->click();
    ASSERT_TRUE(reader->settle());
    ASSERT_EQ(prompt.texts(), QStringList{marking_text::repeated(1)});
    EXPECT_EQ(prompt.last().defaultButton, Prompt::No);
    // The row keeps 12 and the first card's answers, not the 000 and DCBA of the second. The
    // objective score is still NULL because nothing has been scored.
    EXPECT_EQ(world.rows(u"select kh, kgf, zgf, da from cj1 order by kh"_s),
              QStringList{u"0101001|~|12|ABCDHABCDK"_s});
}

// Card by card, one more check does the refusing, so the messages appear in deck order. 0101500
// would also fail the check on the seventh position, being 0 there, yet the sequence message is
// the one shown: that check comes earlier.
TEST_F(MarkingEndToEnd, TheWindowsChecksRefuseCardsInTheirOrder) {
    reader->loadDeck({
        deckCard(card(u'A', u"0101001"_s, u'1', u"000"_s, u'.', u"ABCD"_s)), // passes every check
        deckCard(card(u'A', u"0102001"_s, u'1', u"000"_s, u'.', u"ABCD"_s)), // class 02 not typed
        deckCard(card(u'A', u"0101500"_s, u'1', u"000"_s, u'.', u"ABCD"_s)), // sequence outside 1 to 100
        deckCard(card(u'A', u"0201001"_s, u'1', u"000"_s, u'.', u"ABCD"_s)), // grade 02
        deckCard(card(u'A', u"0101002"_s, u'2', u"000"_s, u'.', u"ABCD"_s)), // subject 2
        deckCard(card(u'A', u"0101003"_s, u'1', u"000"_s, u'.', u"ABCD"_s)), // 7th position neither 1 nor 2
    });
    TFormyj window;
    choose(window, "ComboBoxNJ", QStringLiteral("初一"));
    choose(window, "ComboBoxKM", QStringLiteral("数学"));
    const auto tick = [&](const char *name) {
        window.findChild<QCheckBox *>(QLatin1StringView(name))->setChecked(true);
    };
    const auto type = [&](const char *name, const char *text) {
        window.findChild<QLineEdit *>(QLatin1StringView(name))->setText(QString::fromLatin1(text));
    };
    tick("Checkjcbj");
    // A list of class codes separated by a blank. 02 is left out on purpose, which is what refuses
    // 0102001.
    type("EditBJ", "01 03");
    tick("Checkjcsxh");
    type("editBEGIN", "1");
    type("EditEND", "100");
    tick("Checkpdnj");
    tick("checkpdkm");
    tick("CheckBox1");
    tick("bsSkinCheckRadioBox7");
    // These are the digits allowed at position seven, 1 or 2, not the number twelve. 0101003 has a
    // 3 there and is refused, while 0101001 and 0101002 pass this check.
    type("suiEdit7", "12");
    window.findChild<QPushButton *>(u"BitBtn2"_s)->click();
    ASSERT_TRUE(reader->settle());

    EXPECT_EQ(prompt.texts(),
              (QStringList{marking_text::BadClass, marking_text::BadSequence, marking_text::BadGrade,
                           marking_text::BadSubject, marking_text::badPositions(u"7、"_s)}));
    EXPECT_EQ(prompt.shown().last().title, QStringLiteral("提示新息"));
    // One row for six cards: a refused card leaves nothing behind, and its refusal does not stop
    // the cards after it.
    EXPECT_EQ(world.rows(u"select kh, xm, bjdm from cj1"_s), QStringList{u"0101001|学生01-1|01"_s});
    EXPECT_EQ(window.findChild<QLineEdit *>(u"Editbcdk"_s)->text(), QStringLiteral("1"));
}

// Both cards get an OK status before the bad one arrives, so they are already stored when the run
// breaks off. The test proves that the error does not roll them back.
TEST_F(MarkingEndToEnd, CardsStoredBeforeARunFailsAreKept) {
    reader->loadDeck({deckCard(card(u'A', u"0101001"_s, u'1', u"000"_s, u'.', u"AB"_s)),
                      deckCard(card(u'A', u"0101002"_s, u'1', u"000"_s, u'.', u"AB"_s))});
    reader->setStatusScript({"OK", "OK", "XY"}); // a status that is no number ends the run with an error
    TFormyj window;
    choose(window, "ComboBoxNJ", QStringLiteral("初一"));
    choose(window, "ComboBoxKM", QStringLiteral("数学"));
    window.findChild<QPushButton *>(u"BitBtn2"_s)->click();
    ASSERT_TRUE(reader->settle());
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown()[0].icon, Prompt::Icon::Error);

    // Committed: another connection sees both cards.
    {
        // The handle lives in a block of its own because removeDatabase needs every QSqlDatabase
        // copy of the connection gone; otherwise Qt warns that the connection is still in use.
        QSqlDatabase other = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"marking_e2e_other"_s);
        other.setDatabaseName(world.dm->gradeFile());
        ASSERT_TRUE(other.open());
        EXPECT_EQ(sql::scalar(other, u"select count(*) from cj1"_s).toInt(), 2);
        other.close();
    }
    QSqlDatabase::removeDatabase(u"marking_e2e_other"_s);
    // The start button must come back after an error too, or the operator could not begin another
    // run from this window.
    EXPECT_TRUE(window.findChild<QPushButton *>(u"BitBtn2"_s)->isEnabled());
    EXPECT_EQ(window.findChild<QLineEdit *>(u"Editdkzs"_s)->text(), QStringLiteral("2"));
}

// With tracking on, each stored card is appended to the grid and a repeated number's card takes the
// place of the row it replaced, without the grid reading the table again; with it off, the grid
// reads the table once the run ends.
TEST_F(MarkingEndToEnd, TrackingFollowsEachCardWithoutReadingTheTableAgain) {
    for (const bool tracking : {true, false}) {
        SCOPED_TRACE(tracking);
        // Called for its side effect alone; the delete and insert below need the table. On the
        // second pass the delete also clears the rows of the first.
        world.subject(u"1"_s); // creates the score table cj1
        sql::exec(world.gradedb(), u"delete from cj1"_s);
        sql::exec(world.gradedb(), u"insert into cj1 (kh, gsbz) values ('0101009', 'A卷')"_s);
        reader->loadDeck({
            deckCard(card(u'A', u"0101001"_s, u'1', u"001"_s, u'.', u"AB"_s)),
            deckCard(
                card(u'A', u"0101009"_s, u'1', u"002"_s, u'.', u"CD"_s)), // repeated: replaces the first row
            deckCard(card(u'A', u"0101002"_s, u'1', u"003"_s, u'.', u"AB"_s)),
        });
        TFormyj window;
        choose(window, "ComboBoxNJ", QStringLiteral("初一"));
        choose(window, "ComboBoxKM", QStringLiteral("数学"));
        window.findChild<QCheckBox *>(u"CheckXMK"_s)->setChecked(false);
        window.findChild<QCheckBox *>(u"CheckBoxGZDK"_s)->setChecked(tracking);
        QAbstractItemModel *grid = window.findChild<QTableView *>(u"DBGrid1"_s)->model();
        // The window has read the table already when the subject was chosen. The spies are set up
        // after that, so this first load is not counted as a reset.
        ASSERT_EQ(grid->rowCount(), 1);
        QSignalSpy reset(grid, &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy inserted(grid, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(grid, &QAbstractItemModel::rowsRemoved);
        prompt.answer(Prompt::Yes);
        window.findChild<QPushButton *>(u"BitBtn2"_s)->click();
        ASSERT_TRUE(reader->settle());

        EXPECT_EQ(prompt.texts(), QStringList{marking_text::repeated(1)});
        EXPECT_EQ(reset.count(), tracking ? 0 : 1);
        // The replaced card counts as one removal and one insertion. With tracking on, the grid
        // goes from 009 to 009, 001, then drops the old 009 and appends the new one, then appends
        // 002: three insertions, one removal. With tracking off, one reset stands for all of it.
        EXPECT_EQ(inserted.count(), tracking ? 3 : 0);
        EXPECT_EQ(removed.count(), tracking ? 1 : 0);
        QStringList shown;
        for (int r = 0; r < grid->rowCount(); ++r)
            shown << grid->index(r, 0).data().toString() + u"|"_s + grid->index(r, 4).data().toString();
        // Both ways of filling the grid must end in the same order, with the replaced number after
        // 0101001 and no longer first. Column 4 carries the subjective marks 1, 2 and 3 and so
        // proves that the new 0101009 is shown, not the old row.
        EXPECT_EQ(shown, (QStringList{u"0101001|1"_s, u"0101009|2"_s, u"0101002|3"_s}));
        EXPECT_EQ(shown.size(), world.rows(u"select kh from cj1"_s).size());
        // This field counts the rows of the table: the one present before the run plus two new
        // numbers. The replacement adds nothing.
        EXPECT_EQ(window.findChild<QLineEdit *>(u"Editdkzs"_s)->text(), QStringLiteral("3"));
        prompt.clear();
    }
}

// A fast reader's cards are shown together, not one by one, yet the grid and the counters show
// every card stored before any box opens and once the run ends, the grid scrolled to the last one.
TEST_F(MarkingEndToEnd, EveryCardReadShowsBeforeABoxAndAtTheEnd) {
    world.subject(u"1"_s); // creates the score table cj1
    sql::exec(world.gradedb(), u"delete from cj1"_s);
    // Builds the i-th exam number by padding 1000 + i to five digits: 1 gives 01001 and so
    // 0101001, 60 gives 0101060.
    const auto kh = [](int i) { return u"01%1"_s.arg(1000 + i, 5, 10, QLatin1Char('0')); };
    std::vector<std::string> deck;
    // Card 41 has an unreadable number, so its box opens with exactly 40 cards stored and 19 more
    // still to come, 59 in the end.
    for (int i = 1; i <= 60; ++i)
        deck.push_back(deckCard(card(u'A', i == 41 ? u"01>2003"_s : kh(i), u'1', u"001"_s, u'.', u"AB"_s)));
    reader->loadDeck(deck);
    TFormyj window;
    choose(window, "ComboBoxNJ", QStringLiteral("初一"));
    choose(window, "ComboBoxKM", QStringLiteral("数学"));
    // xmk1 holds names for 0101001 to 0101009 only, so most numbers of this deck have none to be
    // found.
    window.findChild<QCheckBox *>(u"CheckXMK"_s)->setChecked(false);
    ASSERT_TRUE(window.findChild<QCheckBox *>(u"CheckBoxGZDK"_s)->isChecked());
    // The scroll bar gets a real range only when the grid is laid out, which needs the window
    // shown.
    window.findChild<QTabWidget *>(u"PageControl1"_s)->setCurrentIndex(2);
    window.show();
    auto *view = window.findChild<QTableView *>(u"DBGrid1"_s);
    QAbstractItemModel *grid = view->model();
    QSignalSpy inserted(grid, &QAbstractItemModel::rowsInserted);
    // One snapshot of what the operator sees: the row count, the number in the last row, the two
    // counters and whether the grid is scrolled to its end. It is taken twice and compared as a
    // list.
    const auto screen = [&] {
        const int rows = grid->rowCount();
        return QStringList{
            QString::number(rows), rows > 0 ? grid->index(rows - 1, 0).data().toString() : QString(),
            window.findChild<QLineEdit *>(u"Editbcdk"_s)->text(),
            window.findChild<QLineEdit *>(u"Editdkzs"_s)->text(),
            view->verticalScrollBar()->value() == view->verticalScrollBar()->maximum() ? u"at the end"_s
                                                                                       : u"scrolled back"_s};
    };
    QStringList atTheBox;
    // Runs at the moment a box appears, before it is answered. Cards held back for a joint display
    // must be in the grid by then, or the snapshot falls short of 40.
    prompt.setOnShown([&](const ScriptedPrompt::Shown &) { atTheBox = screen(); });
    prompt.answer(Prompt::Ok);
    window.findChild<QPushButton *>(u"BitBtn2"_s)->click();
    ASSERT_TRUE(reader->settle());

    EXPECT_EQ(prompt.texts(), QStringList{marking_text::BadExamNumber});
    EXPECT_EQ(atTheBox, (QStringList{u"40"_s, kh(40), u"40"_s, u"40"_s, u"at the end"_s}));
    EXPECT_EQ(screen(), (QStringList{u"59"_s, kh(60), u"59"_s, u"59"_s, u"at the end"_s}));
    // Guards the scroll checks above: if all rows fitted, value and maximum would both be 0 and
    // "at the end" would hold without any scrolling.
    EXPECT_GT(view->verticalScrollBar()->maximum(), 0); // more rows than the grid has room for
    EXPECT_EQ(window.findChild<QLineEdit *>(u"EditKH"_s)->text(), kh(60));
    EXPECT_EQ(world.rows(u"select count(*) from cj1"_s), QStringList{u"59"_s});
    // The rows were appended, not read again: one insertion a card.
    EXPECT_EQ(inserted.count(), 59);
}

// The combined table cj2 is split by question range into cj3, cj4 and cj5. For 0102001, BAD
// against paper B's key gives 6 objective marks, divided 4, 2 and 0, and 05..15 gives the parts 5,
// 0 and 15. The sub-subject totals 9, 2 and 15 add up to the 26 in cj2.
TEST_F(MarkingEndToEnd, CombinedPaperFillsItsSubSubjects) {
    // Questions 1-2 belong to subject 3, 3-4 to 4, 5-6 to 5; each has its two-digit subjective part.
    reader->loadDeck({
        deckCard(card6(u'A', u"0101001"_s, u'2', u"102030"_s, u'.', u"ABCDAB"_s)), // all right: 12
        deckCard(card6(u'B', u"0102001"_s, u'2', u"05..15"_s, u'.', u"BAD"_s)),    // three right: 6
        deckCard(card6(u'A', u"0101002"_s, u'2', u"000000"_s, u'T', u""_s)),       // absent
    });
    TFormyj window;
    choose(window, "ComboBoxNJ", QStringLiteral("初一"));
    choose(window, "ComboBoxKM", QStringLiteral("理综"));
    window.findChild<QCheckBox *>(u"CBqk"_s)->setChecked(true);
    window.findChild<QPushButton *>(u"BitBtn2"_s)->click();
    ASSERT_TRUE(reader->settle());
    EXPECT_EQ(prompt.texts(), QStringList{});
    window.findChild<QPushButton *>(u"BitBtn3"_s)->click();
    EXPECT_EQ(prompt.texts(), QStringList{u"判分完毕！"_s});

    const QString columns = QStringLiteral("select kh, bjdm, kgf, zgf, zcj, bjmc, njmc, zgfzc from ");
    EXPECT_EQ(world.rows(columns + u"cj2 order by kh"_s),
              (QStringList{u"0101001|01|12|60|72|1|1|102030"_s, u"0101002|01|0|0|0|2|3|"_s,
                           u"0102001|02|6|20|26|1|2|050015"_s}));
    // The absentee 0101002 has a row of zeros in cj2 but none in the sub-subject tables, so only
    // two examinees are ranked here. The joined field zgfzc stays NULL in these tables.
    EXPECT_EQ(world.rows(columns + u"cj3 order by kh"_s),
              (QStringList{u"0101001|01|4|10|14|1|1|~"_s, u"0102001|02|4|5|9|1|2|~"_s}));
    EXPECT_EQ(world.rows(columns + u"cj4 order by kh"_s),
              (QStringList{u"0101001|01|4|20|24|1|1|~"_s, u"0102001|02|2|0|2|1|2|~"_s}));
    EXPECT_EQ(world.rows(columns + u"cj5 order by kh"_s),
              (QStringList{u"0101001|01|4|30|34|1|1|~"_s, u"0102001|02|0|15|15|1|2|~"_s}));
}

} // namespace
