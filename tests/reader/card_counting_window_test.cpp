/*
 * Drives the card counting window through its own boxes and buttons, found by object name. Tests
 * call open() to store a reader model and speed in OMRLX and then build the window. A scripted
 * prompt collects the messages, and a list collects the pauses the window asks for. The counting
 * test puts a simulated serial reader behind the window and checks both counters against the
 * requests seen on the wire.
 */
#include "reader/card_counting_window.h"

#include "data/sql.h"
#include "data/tdm.h"
#include "tests/support/named_child.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/simulated_reader.h"
#include "tests/support/test_home.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QValidator>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

class CountingWindow : public ::testing::Test {
protected:
    void SetUp() override { dm.openSystemDatabase(); }

    void open(const QString &omrlx, int speed = 1) {
        // There is no WHERE, so every row takes the setting. It is stored before the window is
        // built, so the window finds it whether it reads it then or at a start.
        sql::exec(dm.sysdb(), u"update OMRLX set omrlx = ?, speed = ?"_s, {omrlx, speed});
        // A second open() in one test builds the new window first and then destroys the old one.
        // The prompt and the pauses carry on across both.
        window = std::make_unique<TFormJQSK>();
        // Pauses are recorded instead of waited for, so the tests run fast and can check how many
        // there were and how long.
        window->setSleep([this](std::chrono::milliseconds ms) { pauses << int(ms.count()); });
        window->show();
    }
    template <typename T> T *w(const char *name) { return namedChild<T>(*window, name); }
    QString text(const char *box) { return w<QLineEdit>(box)->text(); }
    void type(const char *box, const QString &value) { w<QLineEdit>(box)->setText(value); }
    void start() { w<QPushButton>("BitBtn1")->click(); }

    TestHome home;
    Tdm dm;
    ScriptedPrompt prompt;
    std::unique_ptr<TFormJQSK> window;
    QList<int> pauses;
};

TEST_F(CountingWindow, ControlsAndTheirStart) {
    open(QStringLiteral("scanlink.dll"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("机器数卡"));
    EXPECT_EQ(text("Edit1"), QStringLiteral("30"));
    EXPECT_EQ(text("Edit2"), QStringLiteral("0"));
    EXPECT_EQ(text("Edit4"), QStringLiteral("0"));
    EXPECT_EQ(w<QGroupBox>("GroupBox1")->title(), QStringLiteral(" 机器数卡 "));
    EXPECT_EQ(w<QPushButton>("BitBtn1")->text(), QStringLiteral("开始读卡(&S)"));
    EXPECT_EQ(w<QPushButton>("BitBtn2")->text(), QStringLiteral("关闭(&X)"));
    EXPECT_EQ(w<QCheckBox>("CheckBox1")->text(), QStringLiteral("所需总数："));

    QLineEdit *total = w<QLineEdit>("Edit3");
    EXPECT_FALSE(total->isEnabled());
    w<QCheckBox>("CheckBox1")->click();
    EXPECT_TRUE(total->isEnabled());
    w<QCheckBox>("CheckBox1")->click();
    EXPECT_FALSE(total->isEnabled());

    // Count boxes take digits only.
    for (const char *box : {"Edit1", "Edit2", "Edit3", "Edit4"}) {
        int pos = 0;
        // One letter after a digit is enough to be refused. Both Invalid and Intermediate pass
        // here; only Acceptable would fail.
        QString typed = QStringLiteral("1a");
        EXPECT_NE(w<QLineEdit>(box)->validator()->validate(typed, pos), QValidator::Acceptable) << box;
    }
    w<QPushButton>("BitBtn2")->click();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(CountingWindow, StartAsksForTheModelAndTheGrandTotalTarget) {
    open(QString());
    start();
    // With a model set the start gets past the first check and stops at the second, the ticked box
    // with no total in Edit3. The prompt then holds both messages in the order they came.
    open(QStringLiteral("scanlink.dll"));
    w<QCheckBox>("CheckBox1")->click();
    start();
    EXPECT_EQ(prompt.texts(), (QStringList{QStringLiteral("请先选择阅读机类型，再进行读卡"),
                                           QStringLiteral("请填写所需总张数！")}));
    EXPECT_EQ(prompt.shown().last().icon, Prompt::Icon::Information);
}

TEST_F(CountingWindow, CountsOverTheSerialReaderAndStartsAgainAtTheTarget) {
    SimulatedReaderLink link;
    omrsim::Simulator &reader = link.reader();
    // Ten sheets are more than the 4 + 3 counted below, so the targets end the runs and not an
    // empty hopper.
    reader.loadDeck(std::vector<std::string>(10, std::string(20, '1')));
    // In counting mode the reader answers each counted sheet with a number.
    reader.setStatusScript(std::vector<std::string>(10, "00"));
    // Blanks and upper case in the stored name must not keep the reader from being found.
    open(QStringLiteral(" SCANLINK.dll "), 3);
    type("Edit1", QStringLiteral("4"));
    start();
    EXPECT_EQ(text("Edit2"), QStringLiteral("4"));
    EXPECT_EQ(text("Edit4"), QStringLiteral("4"));
    EXPECT_EQ(pauses, QList<int>(4, 200));

    // The target was reached: the next start counts from 0 and stops when the grand total reaches 7.
    w<QCheckBox>("CheckBox1")->click();
    // Edit1 still says 4, but 4 sheets are already in the grand total, so 7 - 4 = 3 sheets end
    // this run first. Edit2 restarts and shows 3 while Edit4 goes on to 7.
    type("Edit3", QStringLiteral("7"));
    start();
    ASSERT_TRUE(reader.settle());
    EXPECT_EQ(text("Edit2"), QStringLiteral("3"));
    EXPECT_EQ(text("Edit4"), QStringLiteral("7"));
    int requests = 0;
    for (const omrsim::Frame &f : reader.frames())
        requests += f.direction == omrsim::Direction::HostToReader && f.data == "/"
                        ? 1
                        : 0; // a sheet request goes on the wire as "/"
    // 4 + 3 requests: no sheet was asked for beyond either target.
    EXPECT_EQ(requests, 7);
    EXPECT_TRUE(prompt.shown().isEmpty());
}

TEST_F(CountingWindow, BoxWithoutANumberEndsTheClickWithItsError) {
    open(QStringLiteral("scanlink.dll"));
    // setText() is not held back by the validator, so the box can be emptied here.
    type("Edit2", QStringLiteral(""));
    start();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Error);
}

} // namespace

namespace {

// Enter in the boxes starts nothing: counting starts only from its button.
TEST_F(CountingWindow, EnterInTheBoxesDoesNotStartCounting) {
    open(QString()); // starting would say that no reader model is set
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Edit3 is left out because it is disabled while CheckBox1 is not ticked.
    for (const char *box : {"Edit1", "Edit2", "Edit4"}) {
        w<QLineEdit>(box)->setFocus();
        QTest::keyClick(w<QLineEdit>(box), Qt::Key_Return);
    }
    EXPECT_TRUE(prompt.shown().isEmpty());
    EXPECT_TRUE(window->isVisible());
    // The counter-check: Enter on the focused button does start, so the empty prompt list above
    // really means that nothing started.
    w<QPushButton>("BitBtn1")->setFocus();
    QTest::keyClick(w<QPushButton>("BitBtn1"), Qt::Key_Return);
    EXPECT_EQ(prompt.texts(), QStringList{QStringLiteral("请先选择阅读机类型，再进行读卡")});
}

} // namespace
