// Stopping a reading run from its window: Esc or the close button, pressed while cards are read,
// ask whether to stop after the current card. The runs go through the real link library against
// the simulated reader; the key press or click arrives while the second card is fed and stored (the
// window shows a card while the reader feeds the next).
#include "linked_marking_window.h"
#include "tests/support/choose_item.h"
#include "tests/support/named_child.h"
#include "tests/support/test_db.h"

#include "data/sql.h"
#include "reader/stoppable_run.h"
#include "reading/marking_window.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/simulated_reader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

enum class Press { Esc, Close, EscThenClose };

// Queues the user's input for the window: it is handled by the run between cards.
void press(QDialog &window, Press how, const char *closeButton) {
    if (how == Press::Esc || how == Press::EscThenClose)
        QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    if (how == Press::Close || how == Press::EscThenClose) {
        auto *button = window.findChild<QPushButton *>(QString::fromLatin1(closeButton));
        QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
    }
}

struct StopCase {
    const char *name;
    Press press;
    Prompt::Button answer;
    int storedRows;       // of the four cards
    bool windowOpen;      // after the run
    int questionsAsked;   // Esc and close after a yes ask only once
    bool tracking = true; // "跟踪读卡": the grid follows the cards
};

class MarkingStop : public ::testing::TestWithParam<StopCase>, protected marking_fixture::LinkedWindow {
protected:
    void choose(const char *comboName, const QString &text) {
        chooseItem(namedChild<QComboBox>(*window, comboName), text);
    }
};

using marking_fixture::deckCard;

TEST_P(MarkingStop, StopsAfterTheCurrentCardWhenTheUserAgrees) {
    const StopCase &c = GetParam();
    reader->loadDeck(
        {deckCard(u"0101001"_s), deckCard(u"0101002"_s), deckCard(u"0101003"_s), deckCard(u"0101004"_s)});
    window->show();
    choose("ComboBoxNJ", QStringLiteral("初一"));
    choose("ComboBoxKM", QStringLiteral("数学"));
    window->findChild<QCheckBox *>(u"CheckBoxGZDK"_s)->setChecked(c.tracking);
    QSignalSpy finished(window.get(), &QDialog::finished);
    auto *kh = window->findChild<QLineEdit *>(u"EditKH"_s);
    QObject::connect(kh, &QLineEdit::textChanged, window.get(), [&](const QString &t) {
        if (t == QStringLiteral("0101001"))
            press(*window, c.press, "BitBtn1");
    });
    for (int i = 0; i < c.questionsAsked; ++i)
        prompt.answer(c.answer);
    // The question shows over every card stored so far: counted, and in the grid with tracking on.
    QStringList atTheQuestion;
    prompt.setOnShown([&](const ScriptedPrompt::Shown &) {
        if (!atTheQuestion.isEmpty())
            return;
        const QString stored = world.rows(u"select count(*) from cj1"_s).value(0);
        atTheQuestion = QStringList{stored, window->findChild<QLineEdit *>(u"Editbcdk"_s)->text()};
        if (c.tracking)
            atTheQuestion << QString::number(
                window->findChild<QTableView *>(u"DBGrid1"_s)->model()->rowCount());
    });

    window->findChild<QPushButton *>(u"BitBtn2"_s)->click();
    ASSERT_TRUE(reader->settle());
    QCoreApplication::processEvents(); // a close asked for runs once the read button's work is done

    ASSERT_EQ(prompt.shown().size(), c.questionsAsked) << prompt.texts().join(u'|').toStdString();
    ASSERT_FALSE(atTheQuestion.isEmpty());
    EXPECT_EQ(atTheQuestion, QStringList(atTheQuestion.size(), atTheQuestion.first()))
        << atTheQuestion.join(u'|').toStdString();
    const auto &question = prompt.shown().first();
    EXPECT_EQ(question.title, QStringLiteral("提示信息"));
    EXPECT_EQ(question.icon, Prompt::Icon::Question);
    EXPECT_EQ(question.buttons, Prompt::Yes | Prompt::No);
    EXPECT_EQ(question.defaultButton, Prompt::No) << "Enter must not stop a run";
    EXPECT_EQ(question.text, c.press == Press::Close ? StoppableReaderEvents::stopAndCloseQuestion()
                                                     : StoppableReaderEvents::stopQuestion());
    EXPECT_EQ(world.rows(u"select count(*) from cj1"_s), QStringList{QString::number(c.storedRows)});
    EXPECT_EQ(reader->cardsFed(), c.storedRows) << "no card is fed after the stop";
    EXPECT_EQ(window->isVisible(), c.windowOpen);
    EXPECT_EQ(finished.count(), c.windowOpen ? 0 : 1);
    // After the run the buttons work again and Esc closes as usual.
    EXPECT_TRUE(window->findChild<QPushButton *>(u"BitBtn2"_s)->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkingStop,
    ::testing::Values(StopCase{"EscYesStopsAndStays", Press::Esc, Prompt::Yes, 2, true, 1},
                      StopCase{"EscNoReadsOn", Press::Esc, Prompt::No, 4, true, 1},
                      StopCase{"CloseYesStopsAndCloses", Press::Close, Prompt::Yes, 2, false, 1},
                      StopCase{"CloseNoReadsOnAndStays", Press::Close, Prompt::No, 4, true, 1},
                      StopCase{"CloseAfterAgreedStopClosesWithoutAsking", Press::EscThenClose, Prompt::Yes, 2,
                               false, 1},
                      StopCase{"EscYesWithoutCardTracking", Press::Esc, Prompt::Yes, 2, true, 1, false},
                      StopCase{"CloseYesWithoutCardTracking", Press::Close, Prompt::Yes, 2, false, 1, false}),
    [](const auto &c) { return std::string(c.param.name); });

} // namespace
