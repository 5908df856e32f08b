// The main road of marking, end to end: a deck of answer cards read through the real link library
// from the simulated reader into the marking window, scored and ranked, every stored row compared
// with the expected table.
#include "marking_fixture.h"

#include "data/sql.h"
#include "reading/marking_window.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/simulated_reader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>

namespace {

using namespace marking_fixture;

std::string deckCard(const QString &record) {
    return record.leftJustified(254, QLatin1Char(' ')).toStdString();
}

class MarkingEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        world.home.writeFile("formatfile/mark.txt", "\"B/\"\n\"K 1 03 05 A/\"\n");
        world.home.writeFile("formatfile/mark6.txt", "\"B/\"\n");
        sql::exec(world.sysdb(), "update OMRLX set omrlx = 'scanlink.dll', omrID = 2, speed = 1");
    }
    void choose(TFormyj &w, const char *comboName, const QString &text) {
        auto *combo = w.findChild<QComboBox *>(QString::fromLatin1(comboName));
        const int i = combo->findText(text);
        combo->setCurrentIndex(i);
        emit combo->activated(i);
    }

    World world;
    ScriptedPrompt prompt;
    SimulatedReaderLink link;
    omrsim::Simulator *reader = &link.reader();
};

TEST_F(MarkingEndToEnd, ReadScoreAndRankADeck) {
    reader->loadDeck({
        deckCard(card('A', "0101001", '1', "012", '.', "ABCDHABCDK")), // all right: 20
        deckCard(card('B', "0101002", '1', "005", '.', "DCBAKDCBAH")), // paper B, all right: 20
        deckCard(card('A', "0102001", '1', "010", '.', "ABCDA")),      // 4 right, A of AB partial: 9
        deckCard(card('A', "0102002", '1', "...", 'T', "ABCDHABCDK")), // absent
        deckCard(card('A', "01>2003", '1', "000", '.', "ABCDHABCDK")), // unreadable exam number
        deckCard(card('B', "0101002", '1', "...", '.', "DCBA")),       // repeated: replaces, 8
        deckCard(card('B', "0102003", '1', "020", '.', "DCBAKDCBA>")), // 18
        deckCard(card('.', "0102004", '1', "000", '.', "ABCDHABCDK")), // no paper letter
    });
    // A double sheet after the fifth card.
    reader->setStatusScript({"OK", "OK", "OK", "OK", "OK", "03"});

    TFormyj window;
    choose(window, "ComboBoxNJ", QStringLiteral("初一"));
    choose(window, "ComboBoxKM", QStringLiteral("数学"));
    window.findChild<QCheckBox *>("CBqk")->setChecked(true);
    ASSERT_TRUE(window.findChild<QCheckBox *>("CheckXMK")->isChecked());
    prompt.answer(Prompt::Ok).answer(Prompt::Ok).answer(Prompt::Yes);
    window.findChild<QPushButton *>("BitBtn2")->click();
    ASSERT_TRUE(reader->settle());

    EXPECT_EQ(prompt.texts(), (QStringList{marking_text::BadExamNumber, QStringLiteral("双张错,确定!"),
                                           marking_text::repeated(2), marking_text::BadPaper}));
    EXPECT_EQ(prompt.shown()[2].buttons, Prompt::Yes | Prompt::No | Prompt::Cancel);
    EXPECT_EQ(window.findChild<QLineEdit *>("Editbcdk")->text(), QStringLiteral("5"));
    EXPECT_EQ(window.findChild<QLineEdit *>("Editdkzs")->text(), QStringLiteral("5"));
    EXPECT_EQ(window.findChild<QLineEdit *>("EditKH")->text(), QStringLiteral("0102004"));

    prompt.clear();
    window.findChild<QPushButton *>("BitBtn3")->click();
    EXPECT_EQ(prompt.texts(), QStringList{"判分完毕！"});

    // kh | name | class | objective | subjective | total | class rank | grade rank | paper | absent | answers
    EXPECT_EQ(world.rows("select kh, xm, bjdm, kgf, zgf, zcj, bjmc, njmc, gsbz, qk, da from cj1 order by kh"),
              (QStringList{
                  "0101001|学生01-1|01|20|12|32|1|2|A卷|~|ABCDHABCDK",
                  "0101002|学生01-2|01|8|0|8|2|4|B卷|~|DCBA",
                  "0102001|学生02-1|02|9|10|19|2|3|A卷|~|ABCDA",
                  "0102002|学生02-2|02|0|0|0|3|5|缺考|缺考|",
                  "0102003|学生02-3|02|18|20|38|1|1|B卷|~|DCBAKDCBA>",
              }));
}

TEST_F(MarkingEndToEnd, TheWindowsChecksRefuseCardsInTheirOrder) {
    reader->loadDeck({
        deckCard(card('A', "0101001", '1', "000", '.', "ABCD")), // passes every check
        deckCard(card('A', "0102001", '1', "000", '.', "ABCD")), // class 02 not typed
        deckCard(card('A', "0101500", '1', "000", '.', "ABCD")), // sequence outside 1 to 100
        deckCard(card('A', "0201001", '1', "000", '.', "ABCD")), // grade 02
        deckCard(card('A', "0101002", '2', "000", '.', "ABCD")), // subject 2
        deckCard(card('A', "0101003", '1', "000", '.', "ABCD")), // 7th position neither 1 nor 2
    });
    TFormyj window;
    choose(window, "ComboBoxNJ", QStringLiteral("初一"));
    choose(window, "ComboBoxKM", QStringLiteral("数学"));
    const auto tick = [&](const char *name) { window.findChild<QCheckBox *>(name)->setChecked(true); };
    const auto type = [&](const char *name, const char *text) {
        window.findChild<QLineEdit *>(name)->setText(QString::fromLatin1(text));
    };
    tick("Checkjcbj");
    type("EditBJ", "01 03");
    tick("Checkjcsxh");
    type("editBEGIN", "1");
    type("EditEND", "100");
    tick("Checkpdnj");
    tick("checkpdkm");
    tick("CheckBox1");
    tick("bsSkinCheckRadioBox7");
    type("suiEdit7", "12");
    window.findChild<QPushButton *>("BitBtn2")->click();
    ASSERT_TRUE(reader->settle());

    EXPECT_EQ(prompt.texts(),
              (QStringList{marking_text::BadClass, marking_text::BadSequence, marking_text::BadGrade,
                           marking_text::BadSubject, marking_text::badPositions("7、")}));
    EXPECT_EQ(prompt.shown().last().title, QStringLiteral("提示新息"));
    EXPECT_EQ(world.rows("select kh, xm, bjdm from cj1"), QStringList{"0101001|学生01-1|01"});
    EXPECT_EQ(window.findChild<QLineEdit *>("Editbcdk")->text(), QStringLiteral("1"));
}

TEST_F(MarkingEndToEnd, CardsStoredBeforeARunFailsAreKept) {
    reader->loadDeck({deckCard(card('A', "0101001", '1', "000", '.', "AB")),
                      deckCard(card('A', "0101002", '1', "000", '.', "AB"))});
    reader->setStatusScript({"OK", "OK", "XY"}); // a status that is no number ends the run with an error
    TFormyj window;
    choose(window, "ComboBoxNJ", QStringLiteral("初一"));
    choose(window, "ComboBoxKM", QStringLiteral("数学"));
    window.findChild<QPushButton *>("BitBtn2")->click();
    ASSERT_TRUE(reader->settle());
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown()[0].icon, Prompt::Icon::Error);

    // Committed: another connection sees both cards.
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "marking_e2e_other");
        other.setDatabaseName(world.dm->gradeFile());
        ASSERT_TRUE(other.open());
        EXPECT_EQ(sql::scalar(other, "select count(*) from cj1").toInt(), 2);
        other.close();
    }
    QSqlDatabase::removeDatabase("marking_e2e_other");
    EXPECT_TRUE(window.findChild<QPushButton *>("BitBtn2")->isEnabled());
    EXPECT_EQ(window.findChild<QLineEdit *>("Editdkzs")->text(), QStringLiteral("2"));
}

// With tracking on, each stored card is appended to the grid and a repeated number's card takes the
// place of the row it replaced, without the grid reading the table again; with it off, the grid
// reads the table once the run ends.
TEST_F(MarkingEndToEnd, TrackingFollowsEachCardWithoutReadingTheTableAgain) {
    for (const bool tracking : {true, false}) {
        SCOPED_TRACE(tracking);
        world.subject("1"); // creates the score table cj1
        sql::exec(world.gradedb(), "delete from cj1");
        sql::exec(world.gradedb(), "insert into cj1 (kh, gsbz) values ('0101009', 'A卷')");
        reader->loadDeck({
            deckCard(card('A', "0101001", '1', "001", '.', "AB")),
            deckCard(card('A', "0101009", '1', "002", '.', "CD")), // repeated: replaces the first row
            deckCard(card('A', "0101002", '1', "003", '.', "AB")),
        });
        TFormyj window;
        choose(window, "ComboBoxNJ", QStringLiteral("初一"));
        choose(window, "ComboBoxKM", QStringLiteral("数学"));
        window.findChild<QCheckBox *>("CheckXMK")->setChecked(false);
        window.findChild<QCheckBox *>("CheckBoxGZDK")->setChecked(tracking);
        QAbstractItemModel *grid = window.findChild<QTableView *>("DBGrid1")->model();
        ASSERT_EQ(grid->rowCount(), 1);
        QSignalSpy reset(grid, &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy inserted(grid, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(grid, &QAbstractItemModel::rowsRemoved);
        prompt.answer(Prompt::Yes);
        window.findChild<QPushButton *>("BitBtn2")->click();
        ASSERT_TRUE(reader->settle());

        EXPECT_EQ(prompt.texts(), QStringList{marking_text::repeated(1)});
        EXPECT_EQ(reset.count(), tracking ? 0 : 1);
        EXPECT_EQ(inserted.count(), tracking ? 3 : 0);
        EXPECT_EQ(removed.count(), tracking ? 1 : 0);
        QStringList shown;
        for (int r = 0; r < grid->rowCount(); ++r)
            shown << grid->index(r, 0).data().toString() + "|" + grid->index(r, 4).data().toString();
        EXPECT_EQ(shown, (QStringList{"0101001|1", "0101009|2", "0101002|3"}));
        EXPECT_EQ(shown.size(), world.rows("select kh from cj1").size());
        EXPECT_EQ(window.findChild<QLineEdit *>("Editdkzs")->text(), QStringLiteral("3"));
        prompt.clear();
    }
}

TEST_F(MarkingEndToEnd, CombinedPaperFillsItsSubSubjects) {
    // Questions 1-2 belong to subject 3, 3-4 to 4, 5-6 to 5; each has its two-digit subjective part.
    reader->loadDeck({
        deckCard(card6('A', "0101001", '2', "102030", '.', "ABCDAB")), // all right: 12
        deckCard(card6('B', "0102001", '2', "05..15", '.', "BAD")),    // three right: 6
        deckCard(card6('A', "0101002", '2', "000000", 'T', "")),       // absent
    });
    TFormyj window;
    choose(window, "ComboBoxNJ", QStringLiteral("初一"));
    choose(window, "ComboBoxKM", QStringLiteral("理综"));
    window.findChild<QCheckBox *>("CBqk")->setChecked(true);
    window.findChild<QPushButton *>("BitBtn2")->click();
    ASSERT_TRUE(reader->settle());
    EXPECT_EQ(prompt.texts(), QStringList{});
    window.findChild<QPushButton *>("BitBtn3")->click();
    EXPECT_EQ(prompt.texts(), QStringList{"判分完毕！"});

    const QString columns = QStringLiteral("select kh, bjdm, kgf, zgf, zcj, bjmc, njmc, zgfzc from ");
    EXPECT_EQ(world.rows(columns + "cj2 order by kh"),
              (QStringList{"0101001|01|12|60|72|1|1|102030", "0101002|01|0|0|0|2|3|",
                           "0102001|02|6|20|26|1|2|050015"}));
    EXPECT_EQ(world.rows(columns + "cj3 order by kh"),
              (QStringList{"0101001|01|4|10|14|1|1|~", "0102001|02|4|5|9|1|2|~"}));
    EXPECT_EQ(world.rows(columns + "cj4 order by kh"),
              (QStringList{"0101001|01|4|20|24|1|1|~", "0102001|02|2|0|2|1|2|~"}));
    EXPECT_EQ(world.rows(columns + "cj5 order by kh"),
              (QStringList{"0101001|01|4|30|34|1|1|~", "0102001|02|0|15|15|1|2|~"}));
}

} // namespace
