/*
 * Checks behaviour meant for the whole application: Chinese standard buttons, Enter in dialogs,
 * and Tab in grids. The dialogs are built from ordinary Qt widgets and the tests attach nothing to
 * them, so the key handling has to come from the application they run in. Keys are sent with QTest
 * once the window is active, because focus is settled only then; clicks, focus and the grid's
 * current cell show the outcome.
 */
#include "platform/ui/application_setup.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(QtTranslations, StandardButtonsReadChinese) {
    // Without the translation files the texts below stay English, so the test stops here with the
    // reason.
    ASSERT_TRUE(loadQtTranslations(*qApp)) << "qt6-translations-l10n is not installed";
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    // Only the beginning is compared, since Qt's translations may add a shortcut such as (&Y).
    EXPECT_TRUE(box.button(QMessageBox::Yes)->text().startsWith(QStringLiteral("是")));
    EXPECT_TRUE(box.button(QMessageBox::No)->text().startsWith(QStringLiteral("否")));
    EXPECT_TRUE(box.button(QMessageBox::Ok)->text().startsWith(QStringLiteral("确定")));
    EXPECT_TRUE(box.button(QMessageBox::Cancel)->text().startsWith(QStringLiteral("取消")));
}

// A dialog as the system's windows build them: a box, then two buttons.
class DialogButtons : public ::testing::Test {
protected:
    void SetUp() override {
        dialog = std::make_unique<QDialog>();
        edit = new QLineEdit(dialog.get());
        first = new QPushButton(QStringLiteral("保存(&S)"), dialog.get());
        second = new QPushButton(QStringLiteral("关闭(&X)"), dialog.get());
        auto *layout = new QVBoxLayout(dialog.get());
        for (QWidget *w :
             {static_cast<QWidget *>(edit), static_cast<QWidget *>(first), static_cast<QWidget *>(second)})
            layout->addWidget(w);
        firstClicks = std::make_unique<QSignalSpy>(first, &QPushButton::clicked);
        secondClicks = std::make_unique<QSignalSpy>(second, &QPushButton::clicked);
    }
    // Kept apart from SetUp so that a test can declare a default button before the dialog appears.
    // A failed ASSERT here leaves only this function, not the test that called it.
    void show() {
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }

    // The dialog owns the widgets behind the plain pointers. It is declared before the spies, so
    // it is destroyed after them.
    std::unique_ptr<QDialog> dialog;
    QLineEdit *edit = nullptr;
    QPushButton *first = nullptr;
    QPushButton *second = nullptr;
    std::unique_ptr<QSignalSpy> firstClicks;
    std::unique_ptr<QSignalSpy> secondClicks;
};

TEST_F(DialogButtons, EnterInABoxPressesNothing) {
    show();
    // Qt makes every push button in a QDialog an auto default, which lets Enter in a box press
    // one. That must be switched off by the time the dialog is shown.
    EXPECT_FALSE(first->autoDefault());
    EXPECT_FALSE(first->isDefault());
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    // The keypad's Enter is a key of its own in Qt, so it is tried besides Return.
    QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
    // A button that had the focus does not become the default either.
    second->setFocus();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(firstClicks->count(), 0);
    EXPECT_EQ(secondClicks->count(), 0);
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(DialogButtons, EnterOnAFocusedButtonPressesThatButton) {
    show();
    second->setFocus();
    // QPushButton reacts to Enter by itself only as a default or auto default button. With that
    // switched off, the focused button has to get its press in another way.
    QTest::keyClick(second, Qt::Key_Return);
    EXPECT_EQ(secondClicks->count(), 1);
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(firstClicks->count(), 1);
    second->setEnabled(false);
    // The key goes straight to the disabled button, and the count must stay at 1.
    QTest::keyClick(second, Qt::Key_Return);
    EXPECT_EQ(secondClicks->count(), 1);
}

TEST_F(DialogButtons, ADeclaredDefaultIsStillPressedByEnter) {
    // Switching off the auto default must leave alone a default that was set on purpose before the
    // dialog was shown.
    second->setDefault(true);
    show();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(secondClicks->count(), 1);
    EXPECT_EQ(firstClicks->count(), 0);
}

TEST(DialogButtonsOfQt, MessageBoxesKeepTheirDefault) {
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    // show() returns at once; exec() would wait for an answer. The checks below run with the box
    // on screen and expect Yes to keep its auto default.
    box.show();
    EXPECT_TRUE(qobject_cast<QPushButton *>(box.button(QMessageBox::Yes))->autoDefault());
    EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::No));
}

// A grid between two boxes, with a hidden last column and a hidden last row: Tab and Shift+Tab
// leave it at its shown edges (or anywhere with Ctrl) instead of wrapping inside it.
class GridKeys : public ::testing::Test {
protected:
    void SetUp() override {
        dialog = std::make_unique<QDialog>();
        // Qt's Tab order follows the order in which widgets are created, so the grid has to be
        // created between the two boxes.
        before = new QLineEdit(dialog.get());
        grid = new QTableView(dialog.get());
        after = new QLineEdit(dialog.get());
        auto *layout = new QVBoxLayout(dialog.get());
        for (QWidget *w :
             {static_cast<QWidget *>(before), static_cast<QWidget *>(grid), static_cast<QWidget *>(after)})
            layout->addWidget(w);
        // Of the 3 rows and 4 columns, rows 0 to 1 and columns 0 to 2 stay visible, which makes
        // (1, 2) the last shown cell.
        model = new QStandardItemModel(3, 4, dialog.get());
        grid->setModel(model);
        grid->setColumnHidden(3, true);
        grid->setRowHidden(2, true);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }
    // Sets the starting cell and also brings the focus back, which the previous step may have
    // moved to a box.
    void at(int row, int column) {
        grid->setCurrentIndex(model->index(row, column));
        grid->setFocus(Qt::TabFocusReason);
    }

    std::unique_ptr<QDialog> dialog;
    QLineEdit *before = nullptr;
    QTableView *grid = nullptr;
    QLineEdit *after = nullptr;
    QStandardItemModel *model = nullptr;
};

TEST_F(GridKeys, TabMovesInsideAndLeavesAtTheShownEdges) {
    // This is the last shown cell of row 0. Tab has to skip the hidden column 3 and go on to (1,
    // 0).
    at(0, 2);
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_TRUE(grid->hasFocus());
    EXPECT_EQ(grid->currentIndex(), model->index(1, 0));
    at(1, 2); // the last shown cell
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    EXPECT_EQ(grid->currentIndex(), model->index(1, 2)) << "the cursor stays where it was";
    at(0, 0);
    // Qt reports Shift+Tab as Key_Backtab, so that is the key sent.
    QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(before->hasFocus());
    // With Ctrl the grid is left from a cell in the middle, where plain Tab would only move on.
    at(0, 1);
    QTest::keyClick(grid, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(after->hasFocus());
    at(1, 1);
    QTest::keyClick(grid, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(before->hasFocus());
    // Tab comes back into the grid where its cursor was.
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_TRUE(grid->hasFocus());
}

TEST_F(GridKeys, TabFromTheLastCellKeepsWhatWasTyped) {
    at(1, 2);
    grid->edit(grid->currentIndex());
    // The open editor takes the focus from the grid, which is how it is found here.
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("42"));
    // Tab reaches the editor, not the grid. The text must be stored in the model before the focus
    // moves on, or "42" would be lost.
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    EXPECT_EQ(model->index(1, 2).data().toString(), QStringLiteral("42"));
    EXPECT_EQ(grid->indexWidget(model->index(1, 2)), nullptr) << "the editor is closed";
}

} // namespace
