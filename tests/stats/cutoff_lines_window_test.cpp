/*
 * Operates the cutoff lines window the way a user does: grade and subject are picked in combo
 * boxes, three scores typed, a button clicked, and the result read from the grid's model. Widgets
 * are found by object name through child(), and messages are caught by the scripted prompt instead
 * of waiting for a user. Each test gets a window built over freshly seeded exam, grade and subject
 * tables. The keyboard tests show the window first, as they need it active for the focus.
 */
#include "data/sql.h"
#include "data/tdm.h"
#include "stats/cutoff_lines_window.h"
#include "tests/support/choose_item.h"
#include "tests/support/environment_scope.h"
#include "tests/support/named_child.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_world.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class CutoffWindow : public ::testing::Test, protected TestWorld {
protected:
    void SetUp() override {
        sql::exec(dm->sysdb(),
                  QStringLiteral("INSERT INTO ksgl(ksID, ksname, ksdate, ksman, TFactive) VALUES (1,'期末',"
                                 "'2026-12-01','',1)"));
        sql::exec(dm->sysdb(),
                  QStringLiteral("INSERT INTO NJZD(NJID, NJName) VALUES ('01','初一'),('02','初二')"));
        sql::exec(dm->sysdb(), QStringLiteral("INSERT INTO KMZD(KMID, KMName) VALUES (0,'语文'),(1,'数学')"));
        // Built after the inserts, so that its lists can be filled from them without a further
        // step.
        window = std::make_unique<TFormFSX>();
    }
    void TearDown() override { window.reset(); }
    template <typename T> T *child(const char *name) { return namedChild<T>(*window, name); }
    void choose(const char *combo, int index) { chooseItem(child<QComboBox>(combo), index); }
    // setText goes past the validator but not past maxLength, so a blank or a lone point can still
    // reach the save check.
    void type(const char *a, const char *b, const char *c) {
        child<QLineEdit>("Edit1")->setText(QString::fromUtf8(a));
        child<QLineEdit>("Edit2")->setText(QString::fromUtf8(b));
        child<QLineEdit>("Edit3")->setText(QString::fromUtf8(c));
    }
    void click(const char *name) { child<QPushButton>(name)->click(); }
    int gridRows() { return child<QTableView>("DBGridEhFSX")->model()->rowCount(); }
    QString gridText(int row, int col) {
        auto *m = child<QTableView>("DBGridEhFSX")->model();
        return m->data(m->index(row, col)).toString();
    }

    ScriptedPrompt prompt;
    std::unique_ptr<TFormFSX> window;
};

TEST_F(CutoffWindow, FillsListsWithNothingChosen) {
    auto *nj = child<QComboBox>("ComboBoxNJ");
    auto *km = child<QComboBox>("ComboBoxKM");
    EXPECT_EQ(nj->count(), 2);
    EXPECT_EQ(km->itemText(1), QStringLiteral("数学"));
    EXPECT_EQ(nj->currentIndex(), -1);
    EXPECT_EQ(km->currentIndex(), -1);
    EXPECT_EQ(child<QLineEdit>("Edit1")->text(), QStringLiteral("0"));
}

// The refused choice is also undone: the subject box goes back to -1.
TEST_F(CutoffWindow, SubjectBeforeGradeIsRefused) {
    choose("ComboBoxKM", 0);
    ASSERT_EQ(prompt.texts().size(), 1);
    EXPECT_EQ(prompt.texts().at(0), QStringLiteral("请选择要设置分数线的年级！"));
    EXPECT_EQ(child<QComboBox>("ComboBoxKM")->currentIndex(), -1);
}

// Column 0 is the subject, 1 to 3 the scores in the order typed, so column 2 holds the second
// box's 7.5 of the second save.
TEST_F(CutoffWindow, SavesTwiceIntoOneRowAndShowsIt) {
    choose("ComboBoxNJ", 0);
    EXPECT_EQ(gridRows(), 0);
    choose("ComboBoxKM", 0);
    type("100", "60", "85");
    click("BitBtn1");
    type("90", "7.5", "60");
    click("BitBtn1");
    EXPECT_TRUE(prompt.texts().isEmpty());
    ASSERT_EQ(gridRows(), 1);
    EXPECT_EQ(gridText(0, 0), QStringLiteral("语文"));
    EXPECT_EQ(gridText(0, 2), QStringLiteral("7.5"));
}

// The third message, for the lone point, is counted but its text is left open.
TEST_F(CutoffWindow, RefusesMissingChoiceOrScore) {
    click("BitBtn1");
    choose("ComboBoxNJ", 0);
    choose("ComboBoxKM", 0);
    type("90", " ", "60");
    click("BitBtn1");
    type("90", ".", "60");
    click("BitBtn1");
    ASSERT_EQ(prompt.texts().size(), 3);
    EXPECT_EQ(prompt.texts().at(0), QStringLiteral("请选择您要设置的年级及科目！"));
    EXPECT_EQ(prompt.texts().at(1), QStringLiteral("请输入完整的分数设置！"));
    EXPECT_EQ(gridRows(), 0);
}

TEST_F(CutoffWindow, ScoreBoxesTakeThreeCharactersOfScore) {
    auto *edit = child<QLineEdit>("Edit1");
    EXPECT_EQ(edit->maxLength(), 3);
    int pos = 0;
    QString text = QStringLiteral("9a");
    EXPECT_EQ(edit->validator()->validate(text, pos), QValidator::Invalid);
    // Text that ends in the point has to pass while it is typed; Intermediate and Acceptable both
    // do.
    text = QStringLiteral("99.");
    EXPECT_NE(edit->validator()->validate(text, pos), QValidator::Invalid);
}

TEST_F(CutoffWindow, DeletesTheRowUnderTheCursorAfterAsking) {
    choose("ComboBoxNJ", 0);
    choose("ComboBoxKM", 0);
    click("BitBtn2"); // empty grid: nothing asked
    EXPECT_TRUE(prompt.shown().isEmpty());
    type("90", "80", "60");
    click("BitBtn1");
    choose("ComboBoxKM", 1);
    click("BitBtn1");
    ASSERT_EQ(gridRows(), 2);
    auto *grid = child<QTableView>("DBGridEhFSX");
    grid->setCurrentIndex(grid->model()->index(0, 0)); // 语文, not the chosen 数学
    // Two clicks use these answers up in order: Return presses the default button, which is
    // Cancel, and then Cancel is pressed itself. The grid has to keep two rows after both.
    prompt.answer(ScriptedPrompt::PressReturn{}).answer(Prompt::Cancel);
    click("BitBtn2");
    EXPECT_EQ(prompt.last().defaultButton, Prompt::Cancel);
    click("BitBtn2");
    EXPECT_EQ(gridRows(), 2);
    prompt.answer(Prompt::Ok);
    click("BitBtn2");
    EXPECT_EQ(prompt.last().text, QStringLiteral("删除当前记录？"));
    ASSERT_EQ(gridRows(), 1);
    EXPECT_EQ(gridText(0, 0), QStringLiteral("数学"));
}

// Back at the first grade the row is there again, so the empty grid in between comes from the
// switch and not from a loss.
TEST_F(CutoffWindow, EachGradeKeepsItsOwnRows) {
    choose("ComboBoxNJ", 0);
    choose("ComboBoxKM", 0);
    type("90", "80", "60");
    click("BitBtn1");
    choose("ComboBoxNJ", 1);
    EXPECT_EQ(gridRows(), 0);
    choose("ComboBoxNJ", 0);
    EXPECT_EQ(gridRows(), 1);
}

} // namespace

namespace {

TEST_F(CutoffWindow, EnterWalksTheScoreBoxesAndEscStaysOpen) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto *edit1 = child<QLineEdit>("Edit1");
    edit1->setFocus();
    // Three Returns lead from Edit1 over Edit2 and Edit3 to the save button; the middle step is
    // not checked by itself.
    QTest::keyClick(edit1, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>("Edit2"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), child<QPushButton>("BitBtn1"));
    // Escape closes a plain QDialog; here it must not.
    QTest::keyClick(edit1, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
}

} // namespace

namespace {

// The walk ends on "保存(&S)"; nothing is saved on the way, Enter there saves.
TEST_F(CutoffWindow, EnterOnTheSaveButtonAtTheEndOfTheWalkSaves) {
    choose("ComboBoxNJ", 0);
    choose("ComboBoxKM", 1);
    type("90", "80", "60");
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    child<QLineEdit>("Edit1")->setFocus();
    // The key goes to whatever has the focus at that moment, so three turns cover the three boxes.
    // A fourth Return, sent below, is the one that saves.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), child<QPushButton>("BitBtn1"));
    EXPECT_EQ(gridRows(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(gridRows(), 1);
    EXPECT_EQ(gridText(0, 0), QStringLiteral("数学"));
    EXPECT_EQ(gridText(0, 3), QStringLiteral("60"));
    EXPECT_TRUE(prompt.shown().isEmpty());
}

} // namespace

namespace {

TEST_F(CutoffWindow, CalculatorThatIsNotInstalledIsSaid) {
    QTemporaryDir emptyBin;
    // With PATH on an empty directory, a calculator installed on the test machine cannot be found
    // through it.
    EnvironmentScope path("PATH", emptyBin.path().toLocal8Bit());
    click("BitBtn4");
    ASSERT_EQ(prompt.texts().size(), 1);
    EXPECT_TRUE(prompt.texts().at(0).startsWith(QStringLiteral("找不到计算器程序")));
}

} // namespace
