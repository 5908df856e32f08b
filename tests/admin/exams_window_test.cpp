/*
 * Drives the exam list window and the new exam window through their named widgets, and checks the
 * captions, the messages, the ksgl and BAK tables and the exam folders on disk. Both fixtures
 * stand on AdminWorld, whose helpers put in exams and grade databases. A test on the list adds its
 * exams first, calls Drawlistview() to show them, selects a row and then clicks a button or calls
 * the window's method. The answer to a question is queued in prompt before the step that asks it,
 * and whenModal() is set up before the step that opens a dialog, because that step does not return
 * until the dialog is closed.
 */
#include "admin/exams_window.h"
#include "admin/new_exam_dialog.h"

#include "admin_fixture.h"
#include "data/data_functions.h"
#include "tests/support/when_modal.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The titles of the progress dialogs that came up while it lived, shown or not yet (a short run
// may end before its dialog shows).
class ProgressTitles : public QObject {
public:
    // A filter on the application object sees the events of the widgets before they do, so a
    // dialog made deep inside a call is noticed without a pointer to it.
    ProgressTitles() { qApp->installEventFilter(this); }
    ~ProgressTitles() override { qApp->removeEventFilter(this); }
    QStringList titles;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Setting a title sends this event even to a hidden widget, which is why the title is
        // watched and not the show event.
        if (event->type() == QEvent::WindowTitleChange) {
            if (auto *dialog = qobject_cast<QProgressDialog *>(watched))
                titles << dialog->windowTitle();
        }
        // The event is passed on, so watching changes nothing for the dialogs.
        return false;
    }
};

class ExamsWindow : public AdminWorld {
protected:
    // Built after the AdminWorld base and before the test body, so exams added in a test need a
    // Drawlistview() call before they are in the list.
    TFormKSGL window;
    QListWidget *list() { return window.findChild<QListWidget *>(QStringLiteral("ListView1")); }
    // Finds by object name. A wrong name gives a null pointer, and the callers use the result
    // without checking it.
    QPushButton *button(const char *name) {
        return window.findChild<QPushButton *>(QString::fromLatin1(name));
    }
    QString status() {
        return window.findChild<QStatusBar *>(QStringLiteral("StatusBar1"))->currentMessage();
    }
    void select(int row) { list()->setCurrentRow(row); }
    QStringList captions() {
        QStringList out;
        for (int i = 0; i < list()->count(); ++i)
            out << list()->item(i)->text();
        return out;
    }
};

// No exam has been added, so nothing is selected and the buttons that work on an exam are off. N5
// is the menu item that starts checked.
TEST_F(ExamsWindow, WidgetsAndStartState) {
    EXPECT_EQ(window.windowTitle(), QStringLiteral("考试管理"));
    EXPECT_EQ(button("SB_NEW")->text(), QStringLiteral("新建(&N)"));
    EXPECT_FALSE(button("SB_active")->isEnabled());
    EXPECT_FALSE(button("SB_delete")->isEnabled());
    EXPECT_FALSE(button("SB_rename")->isEnabled());
    for (const char *name : {"N1", "E1", "A1", "D1", "N7", "N4", "N5", "N6"})
        EXPECT_NE(window.findChild<QAction *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_TRUE(window.findChild<QAction *>(QStringLiteral("N5"))->isChecked());
}

TEST_F(ExamsWindow, ListShowsExamsAndSelectionDrivesButtonsAndStatus) {
    // Added as 2, then 1, but expected as A, B: the list does not follow the order of insertion.
    addExam(2, QStringLiteral("B"));
    addExam(1, QStringLiteral("A"), true);
    window.Drawlistview();
    EXPECT_EQ(captions(), (QStringList{u"A"_s, u"B"_s}));
    select(1);
    EXPECT_TRUE(button("SB_active")->isEnabled());
    EXPECT_TRUE(button("SB_delete")->isEnabled());
    // addExam() was given no date, so 2026-06-01 is the creation date the fixture fills in.
    EXPECT_EQ(status(), QStringLiteral("考试名称:B 创建日期:") + exams::shortDate(QDate(2026, 6, 1)) +
                            QStringLiteral(" 状态:未激活"));
    // A is already active, so there is nothing left to activate.
    select(0);
    EXPECT_FALSE(button("SB_active")->isEnabled());
    // No menu is opened here, so the step that sets its items from the selection is called by
    // hand.
    window.prepareMenu();
    EXPECT_FALSE(window.findChild<QAction *>(QStringLiteral("N1"))->isEnabled());
    EXPECT_FALSE(window.findChild<QAction *>(QStringLiteral("A1"))->isEnabled());
    // This leaves row 0 the current row and drops just the selection. The menu must change all the
    // same, so it has to go by the selection.
    list()->clearSelection();
    window.prepareMenu();
    EXPECT_TRUE(window.findChild<QAction *>(QStringLiteral("N1"))->isEnabled());
    EXPECT_FALSE(window.findChild<QAction *>(QStringLiteral("N7"))->isEnabled());
}

TEST_F(ExamsWindow, ActivateButtonMakesTheSelectedExamTheOnlyActiveOne) {
    addExam(1, QStringLiteral("A"), true);
    addExam(2, QStringLiteral("B"));
    window.Drawlistview();
    select(1);
    button("SB_active")->click();
    EXPECT_EQ(GetActiveName(), QStringLiteral("B"));
    // Exactly one row may carry the flag: activating B has to clear it on A, or the count would be
    // 2.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM ksgl WHERE TFactive <> 0")).toInt(), 1);
    EXPECT_TRUE(status().endsWith(QStringLiteral("状态:已激活")));
    EXPECT_FALSE(button("SB_active")->isEnabled());
}

TEST_F(ExamsWindow, DeleteAsksFirst) {
    addExam(1, QStringLiteral("A"), true);
    addExam(2, QStringLiteral("B"));
    addGradeDatabase(QStringLiteral("B"), 1);
    window.Drawlistview();
    select(1);
    // Presses Return instead of naming a button, so the outcome depends on the default button of
    // the question.
    prompt.answer(ScriptedPrompt::PressReturn{});
    button("SB_delete")->click();
    EXPECT_EQ(captions(), (QStringList{u"A"_s, u"B"_s})) << "Return deletes nothing";
    EXPECT_TRUE(QFileInfo::exists(home.path(QStringLiteral("B/GRADE1"))));
    // Row 1 is selected anew in each round, so the test does not depend on whether a refusal keeps
    // the selection.
    select(1);
    prompt.answer(Prompt::No);
    button("SB_delete")->click();
    EXPECT_EQ(prompt.last().text, QStringLiteral("您确定删除 B 吗? 建议您备份数据。"));
    EXPECT_EQ(prompt.last().buttons, Prompt::Buttons(Prompt::Yes | Prompt::No));
    EXPECT_EQ(prompt.last().defaultButton, Prompt::No); // Enter does not delete
    EXPECT_EQ(captions(), (QStringList{u"A"_s, u"B"_s}));
    select(1);
    prompt.answer(Prompt::Yes);
    // Created only now, so it records the titles of the confirmed deletion and not of the two
    // refused ones.
    ProgressTitles progress;
    button("SB_delete")->click();
    EXPECT_EQ(captions(), (QStringList{u"A"_s}));
    // The whole exam folder goes, not just the GRADE1 in it.
    EXPECT_FALSE(QFileInfo::exists(home.path(QStringLiteral("B"))));
    EXPECT_EQ(progress.titles, QStringList{u"正在删除数据..."_s});
}

// After the deletion no row is left to select, and deleteSelected() must cope with that.
TEST_F(ExamsWindow, DeletingTheOnlyExamLeavesAnEmptyList) {
    addExam(1, QStringLiteral("A"));
    window.Drawlistview();
    select(0);
    prompt.answer(Prompt::Yes);
    window.deleteSelected();
    EXPECT_EQ(list()->count(), 0);
}

TEST_F(ExamsWindow, InPlaceRenameAndItsRefusals) {
    addExam(1, QStringLiteral("A"));
    addExam(2, QStringLiteral("B"));
    exec(QStringLiteral("INSERT INTO BAK (njmc, ksmc) VALUES ('初一','A')"));
    window.Drawlistview();
    // Changing the text of an item raises the same itemChanged signal as finishing an edit in the
    // list, so no editor has to be opened.
    list()->item(0)->setText(QStringLiteral("B"));
    EXPECT_EQ(prompt.last().text, QStringLiteral("考试名称不能重复！"));
    // A refused name is put back in the list, so the caption keeps agreeing with the database.
    EXPECT_EQ(list()->item(0)->text(), QStringLiteral("A"));
    list()->item(0)->setText(QStringLiteral("  "));
    EXPECT_EQ(list()->item(0)->text(), QStringLiteral("A"));
    list()->item(0)->setText(QStringLiteral("sysdata"));
    EXPECT_EQ(prompt.last().text, QStringLiteral("考试名称不能与程序的文件夹“sysdata”同名！"));
    EXPECT_EQ(list()->item(0)->text(), QStringLiteral("A"));
    list()->item(0)->setText(QStringLiteral("C"));
    // C stands where A stood, so the row was changed in place. The BAK rows refer to the exam by
    // name and have to follow, which the next check covers.
    EXPECT_EQ(scalar(QStringLiteral("SELECT group_concat(ksname) FROM ksgl")).toString(),
              QStringLiteral("C,B"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT ksmc FROM BAK")).toString(), QStringLiteral("C"));
    // The second rename must look for C. If the item still stood for A, no row would match and the
    // table would stay at C,B.
    list()->item(0)->setText(QStringLiteral("D")); // the item now stands for C
    EXPECT_EQ(scalar(QStringLiteral("SELECT group_concat(ksname) FROM ksgl")).toString(),
              QStringLiteral("D,B"));
}

TEST_F(ExamsWindow, ForbiddenCharacterTypedOnTheListIsRefused) {
    addExam(1, QStringLiteral("A"));
    window.Drawlistview();
    select(0);
    QTest::keyClick(list(), Qt::Key_Slash, Qt::NoModifier);
    // Stops here when nothing was shown, because last() needs at least one prompt.
    ASSERT_FALSE(prompt.shown().isEmpty());
    EXPECT_EQ(prompt.last().text, exams::invalidNameMessage());
}

TEST_F(ExamsWindow, NewExamThroughTheNewExamWindow) {
    // Runs while the click below is still waiting in the dialog. The spaces around the name are
    // there to be trimmed.
    whenModal([](QWidget *w) {
        w->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral(" 期末 "));
        w->findChild<QLineEdit *>(QStringLiteral("Edit2"))->setText(QStringLiteral("张"));
        w->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
    });
    button("SB_NEW")->click();
    EXPECT_EQ(captions(), (QStringList{u"期末"_s}));
    EXPECT_EQ(GetActiveName(), QStringLiteral("期末"));
    // Joins person and number into one value: 张 and 1 give 张1, so the first exam gets number 1.
    EXPECT_EQ(scalar(QStringLiteral("SELECT ksman || ksID FROM ksgl")).toString(), QStringLiteral("张1"));
}

class NewExamWindow : public AdminWorld {
protected:
    // Must stay above dialog: members are built in the order they are declared, and dialog takes
    // the store.
    ExamStore store{*dm};
    TFormNEW dialog{store, nullptr};
    void type(const QString &name) { dialog.findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(name); }
};

TEST_F(NewExamWindow, EmptyAndInvalidNamesAreRefused) {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("新建考试"));
    EXPECT_TRUE(dialog.findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->isChecked());
    type(QStringLiteral("   "));
    dialog.create();
    EXPECT_EQ(prompt.last().text, QStringLiteral("请输入考试名称!"));
    type(QStringLiteral("a:b"));
    dialog.create();
    EXPECT_EQ(prompt.last().text, exams::invalidNameMessage());
    type(QStringLiteral("Export"));
    dialog.create();
    EXPECT_EQ(prompt.last().text, QStringLiteral("考试名称不能与程序的文件夹“Export”同名！"));
    // One character over the limit of 50.
    type(QString(51, QChar(0x8003))); // 51 times 考
    dialog.create();
    EXPECT_EQ(prompt.last().text, QStringLiteral("考试名称不能超过50个字符！"));
    EXPECT_EQ(store.count(), 0);
    // The dialog is never run, and a fresh QDialog already has the result Rejected. The check
    // shows that no refused name accepted it.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(NewExamWindow, ReplacingAnExistingExamKeepsItsNumber) {
    addExam(5, QStringLiteral("A"), true);
    addExam(9, QStringLiteral("B"));
    addGradeDatabase(QStringLiteral("B"), 2);
    exec(QStringLiteral("INSERT INTO BAK (njmc, ksmc) VALUES ('初一','B')"));
    type(QStringLiteral("B"));
    // Unticked so that the new B does not become the active exam; A must still be active at the
    // end.
    dialog.findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(false);
    prompt.answer(Prompt::Cancel);
    dialog.create();
    EXPECT_EQ(prompt.last().text, QStringLiteral("该考试名称已经存在，是否覆盖？"));
    EXPECT_TRUE(QFileInfo::exists(home.path(QStringLiteral("B/GRADE2"))));
    // Added as 5 and 9 but read as 1 and 2, so the numbers have been closed up by now. B is
    // therefore number 2, and that is the number it must keep when it is replaced.
    EXPECT_EQ(scalar(QStringLiteral("SELECT group_concat(ksID) FROM ksgl")).toString(),
              QStringLiteral("1,2"));
    prompt.answer(Prompt::Ok);
    dialog.create();
    // Replacing B clears what belonged to the old one: its folder with GRADE2 and its BAK row. The
    // row in ksgl is there again afterwards with the old number.
    EXPECT_FALSE(QFileInfo::exists(home.path(QStringLiteral("B"))));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM BAK")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT ksID FROM ksgl WHERE ksname = 'B'")).toInt(), 2);
    EXPECT_EQ(GetActiveName(), QStringLiteral("A"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

} // namespace

namespace {
TEST_F(ExamsWindow, DoubleClickActivatesAnInactiveExamOrOpensNewExam) {
    addExam(1, QStringLiteral("A"), true);
    addExam(2, QStringLiteral("B"));
    window.Drawlistview();
    // Row 1 is B, which is not active, so the double click activates it. With no selection the
    // same call opens the new exam window instead.
    select(1);
    window.listDoubleClicked();
    EXPECT_EQ(GetActiveName(), QStringLiteral("B"));
    list()->clearSelection();
    bool opened = false;
    whenModal([&opened](QWidget *w) {
        opened = w->windowTitle() == QStringLiteral("新建考试");
        // Closing without creating lets listDoubleClicked() return, and the list must still hold 2
        // exams.
        w->close();
    });
    window.listDoubleClicked();
    EXPECT_TRUE(opened);
    EXPECT_EQ(list()->count(), 2);
}
} // namespace

namespace {

// The name box has the cursor when the window opens; Enter walks name, date and person to "确定"
// and presses it there.
TEST_F(NewExamWindow, OpensInTheNameBoxAndEnterWalksToCreate) {
    dialog.show();
    // focusWidget() is null while no window of the program is active, and the key clicks below
    // would then have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("Edit1"));
    EXPECT_EQ(QApplication::focusWidget(), name);
    QTest::keyClicks(name, QStringLiteral("Final"));
    // Looks up the focus on each call, so every Enter goes to the widget that the one before moved
    // to.
    auto enter = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); };
    enter();
    EXPECT_EQ(QApplication::focusWidget(), dialog.findChild<QWidget *>(QStringLiteral("DateTimePicker1")));
    enter();
    EXPECT_EQ(QApplication::focusWidget(), dialog.findChild<QLineEdit *>(QStringLiteral("Edit2")));
    enter();
    EXPECT_EQ(QApplication::focusWidget(), dialog.findChild<QPushButton *>(QStringLiteral("Button1")));
    // Three Enters have only moved the focus. In a QDialog, Enter can also press a default button,
    // and that must not create the exam early.
    EXPECT_EQ(store.count(), 0);
    enter();
    EXPECT_EQ(store.count(), 1);
    EXPECT_EQ(GetActiveName(), QStringLiteral("Final"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(prompt.shown().isEmpty());
}

} // namespace
