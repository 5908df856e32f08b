// A registration run from the window's read button over the real link library against the
// simulated reader on a pseudo-terminal.
#include "registration_fixture.h"

#include "admin/registration_entry_window.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "reader/stoppable_run.h"
#include "tests/support/choose_item.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/simulated_reader.h"
#include "tests/support/test_home.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

using namespace registration_fixture;

namespace {

// Each test loads a card deck and scripts its answers, then builds the window, chooses a grade and
// clicks the read button; settle() must succeed before results are checked. The link is declared
// before the pointer taken from it, and the window comes last so that it is destroyed before the
// reader, the prompt and the database.
class RegistrationReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two quoted lines; the reader receives them without their quotes, as the check of its
        // format lines shows.
        world.home().writeFile(QStringLiteral("formatfile/xmk.txt"), "\"B/\"\n\"K 1 03 05 A/\"\n");
        sql::exec(world.dm().sysdb(),
                  QStringLiteral("UPDATE OMRLX SET omrlx = 'scanlink.dll', omrID = 2, speed = 1"));
    }
    // Needs a window that has already been built and contains a line edit of this name, as the
    // search result is used directly.
    QString edit(const char *name) {
        return window->findChild<QLineEdit *>(QString::fromLatin1(name))->text();
    }

    World world;
    ScriptedPrompt prompt;
    SimulatedReaderLink link;
    omrsim::Simulator *reader = &link.reader();
    std::unique_ptr<TBMLR> window;
};

TEST_F(RegistrationReaderTest, CardsAreStoredCheckedAndCounted) {
    // This row is in the table before the run, so the card with the same number meets it and
    // raises the overwrite question.
    Row old = named(QStringLiteral("01010002"), QStringLiteral("旧"), QStringLiteral("留级"));
    insertRow(QStringLiteral("xmk1"), old);

    Card unclear = cardFor(QStringLiteral("01010003"));
    unclear.sex = QStringLiteral(".");
    reader->loadDeck({cardFor(QStringLiteral("01010001")).record().toStdString(),
                      unclear.record().toStdString(),
                      cardFor(QStringLiteral("01010002")).record().toStdString()});
    // The 03 in third place brings up the double-sheet message. It comes after the refused card
    // and before the last one, and once it is answered the run carries on to that card.
    reader->setStatusScript({"OK", "OK", "03", "OK"});

    // One answer for each of the three prompts, used in the order in which they appear.
    prompt.answer(Prompt::Ok).answer(Prompt::Ok).answer(Prompt::Ok);
    window = std::make_unique<TBMLR>();
    auto *grades = window->findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    chooseItem(grades, QStringLiteral("初一"));
    window->findChild<QPushButton *>(QStringLiteral("Button2"))->click();
    ASSERT_TRUE(reader->settle());

    // The refused card, the double sheet, then the overwrite question; the empty hopper is silent.
    EXPECT_EQ(prompt.texts(),
              (QStringList{QStringLiteral("性别涂写不清或未涂，请查证！"), QStringLiteral("双张错,确定!"),
                           QStringLiteral("姓名库中已有此考号，是否覆盖？")}));
    EXPECT_EQ(reader->formatLines(), (std::vector<std::string>{"B/", "K 1 03 05 A/"}));
    EXPECT_EQ(reader->cardsFed(), 3);

    // One row was there before, one card is new and one overwrites, which makes two rows. The
    // unclear card leaves no trace in the table.
    const QList<Row> rows = tableRows(QStringLiteral("xmk1"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].kh, QStringLiteral("01010001"));
    EXPECT_EQ(rows[0].ksname, QStringLiteral("啊 阿埃"));
    EXPECT_EQ(rows[0].csny, QStringLiteral("99-05-21"));
    EXPECT_EQ(rows[1].kh, QStringLiteral("01010002"));
    EXPECT_EQ(rows[1].ksname, QStringLiteral("啊 阿埃"));
    EXPECT_EQ(rows[1].BZ, QStringLiteral("留级")) << "the remark is never read from a card";

    // Edit1 keeps the number of the last card, Edit2 counts the cards stored in this run and Edit3
    // the rows in the table. The overwrite raises the second but not the third, and the refused
    // card raises neither; both reach 2 because the table began with one row.
    EXPECT_EQ(edit("Edit1"), QStringLiteral("01010002"));
    EXPECT_EQ(edit("Edit2"), QStringLiteral("2"));
    EXPECT_EQ(edit("Edit3"), QStringLiteral("2"));
    EXPECT_EQ(window->sessionCardCount(), 2);

    // The next run counts from 0 again.
    prompt.clear();
    reader->loadDeck({cardFor(QStringLiteral("01010004")).record().toStdString()});
    window->findChild<QPushButton *>(QStringLiteral("Button2"))->click();
    ASSERT_TRUE(reader->settle());
    EXPECT_TRUE(prompt.shown().isEmpty());
    // The same window is used again: the count for the run restarts and gives 1, while the table's
    // count goes on from 2 to 3.
    EXPECT_EQ(edit("Edit2"), QStringLiteral("1"));
    EXPECT_EQ(edit("Edit3"), QStringLiteral("3"));
}

// Return at the overwrite question answers its default, Cancel: the stored row stays as it was.
TEST_F(RegistrationReaderTest, ReturnAtTheOverwriteQuestionKeepsTheStoredRow) {
    const Row old = named(QStringLiteral("01010002"), QStringLiteral("旧"), QStringLiteral("留级"));
    insertRow(QStringLiteral("xmk1"), old);
    reader->loadDeck({cardFor(QStringLiteral("01010002")).record().toStdString()});
    // Stands for pressing Return, so the outcome depends on which button the question has as its
    // default.
    prompt.answer(ScriptedPrompt::PressReturn{});
    window = std::make_unique<TBMLR>();
    chooseItem(window->findChild<QComboBox *>(QStringLiteral("ComboBox1")), QStringLiteral("初一"));
    window->findChild<QPushButton *>(QStringLiteral("Button2"))->click();
    ASSERT_TRUE(reader->settle());
    ASSERT_EQ(prompt.texts(), QStringList{QStringLiteral("姓名库中已有此考号，是否覆盖？")});
    EXPECT_EQ(prompt.last().defaultButton, Prompt::Cancel);
    // Compares whole rows, so the name and the other columns must be untouched as well as the
    // number.
    EXPECT_EQ(tableRows(QStringLiteral("xmk1")), QList<Row>{old});
    EXPECT_EQ(edit("Edit2"), QStringLiteral("0"));
}

TEST_F(RegistrationReaderTest, ALeftFilledExamNumberIsReadWhenPositionIniSaysSo) {
    world.home().writeFile(QStringLiteral("Position.ini"), "[Location]\nkey=LEFT\n");
    Card card;
    // Eight digits followed by ten unmarked positions. Read from the right, the number would
    // consist of unmarked positions only and the card would be refused.
    card.field = QStringLiteral("01010009") + QString(10, QLatin1Char('.'));
    reader->loadDeck({card.record().toStdString()});
    window = std::make_unique<TBMLR>();
    auto *grades = window->findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    chooseItem(grades, QStringLiteral("初一"));
    window->findChild<QPushButton *>(QStringLiteral("Button2"))->click();
    ASSERT_TRUE(reader->settle());
    EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(tableRows(QStringLiteral("xmk1")).value(0).kh, QStringLiteral("01010009"));
}

// Esc while cards are read asks whether to stop; yes stops once the card in hand is stored and
// the window stays open. Everything but the close button waits while the run goes.
TEST_F(RegistrationReaderTest, EscStopsTheRunAfterTheCurrentCard) {
    reader->loadDeck({cardFor(QStringLiteral("01010001")).record().toStdString(),
                      cardFor(QStringLiteral("01010002")).record().toStdString(),
                      cardFor(QStringLiteral("01010003")).record().toStdString()});
    window = std::make_unique<TBMLR>();
    window->show();
    auto *grades = window->findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    chooseItem(grades, QStringLiteral("初一"));
    auto *pages = window->findChild<QWidget *>(QStringLiteral("PageControl1"));
    bool heldDuringRun = false;
    // The exam number box changes in the middle of the run, which gives the test a place to act
    // while the second of three cards is being handled.
    QObject::connect(window->findChild<QLineEdit *>(QStringLiteral("Edit1")), &QLineEdit::textChanged,
                     window.get(), [&](const QString &kh) {
                         if (kh != QStringLiteral("01010002"))
                             return;
                         // Taken here because the pages are enabled again once the run is over; a
                         // check after settle() couldn't see that they had been held.
                         heldDuringRun = !pages->isEnabled();
                         // Posted and not sent, so the key is handled only when events are next
                         // processed, after this slot has returned. The event queue takes
                         // ownership of the event and deletes it.
                         QCoreApplication::postEvent(
                             window.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                     });
    prompt.answer(Prompt::Yes);
    window->findChild<QPushButton *>(QStringLiteral("Button2"))->click();
    ASSERT_TRUE(reader->settle());
    // Delivers events that are still queued, so that a late key press would show up in the checks
    // below.
    QCoreApplication::processEvents();

    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Question);
    EXPECT_EQ(prompt.last().buttons, Prompt::Yes | Prompt::No);
    EXPECT_EQ(prompt.last().text, StoppableReaderEvents::stopQuestion());
    EXPECT_EQ(tableRows(QStringLiteral("xmk1")).size(), 2);
    // The third card is never fed: the second was in hand when the question was answered, and it
    // is still stored before the run stops.
    EXPECT_EQ(reader->cardsFed(), 2);
    EXPECT_TRUE(heldDuringRun);
    EXPECT_TRUE(pages->isEnabled());
    EXPECT_TRUE(window->isVisible());
}

} // namespace
