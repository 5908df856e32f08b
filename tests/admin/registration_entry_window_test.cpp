// The registration window: grade choice, check boxes, the read button's refusals and the
// hand-maintenance page with its grid that follows the ticked boxes.
#include "registration_fixture.h"

#include "admin/record_grid_model.h"
#include "admin/registration_entry_window.h"
#include "data/data_functions.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "tests/support/choose_item.h"
#include "tests/support/named_child.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_home.h"
#include "tests/support/typing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace registration_fixture;

namespace {

// Works the window through its named child widgets. Members are destroyed in reverse order, so the
// window goes first, while the prompt script and the data module in World still exist.
class TBMLRTest : public ::testing::Test {
protected:
    // Kept apart from SetUp so that a test can insert rows, add triggers or change settings before
    // the window is built.
    void open() { window = std::make_unique<TBMLR>(); }
    template <typename T> T *child(const char *name) { return namedChild<T>(*window, name); }
    QComboBox *grades() { return child<QComboBox>("ComboBox1"); }
    QTabWidget *pages() { return child<QTabWidget>("PageControl1"); }
    // Buttons as the tests use them: 1 saves, 3 adds, 4 deletes, 5 cancels and 6 starts editing.
    // The temporary byte array lives until the call returns, which keeps the name pointer valid.
    QToolButton *tool(int i) {
        return child<QToolButton>(QStringLiteral("ToolButton1_%1").arg(i).toLatin1().constData());
    }
    QTableView *grid() { return child<QTableView>("DBGrid1"); }
    QAbstractItemModel *model() { return grid()->model(); }
    QStringList titles() {
        QStringList out;
        for (int c = 0; c < model()->columnCount(); ++c)
            out << model()->headerData(c, Qt::Horizontal).toString();
        return out;
    }
    void choose(const QString &grade) { chooseItem(grades(), grade); }
    // Writes straight into the model without opening a cell editor. A refused value fails the test
    // with its row and column, so use setData directly where a refusal is expected.
    void type(int row, int column, const QString &text) {
        EXPECT_TRUE(model()->setData(model()->index(row, column), text)) << row << "," << column;
    }
    // Chooses the first grade and opens the maintenance page in editing mode.
    void editGrid() {
        // The grade has to come first, because the window turns back a page change without one.
        // Button 6 then makes the cells editable and enables buttons 1 to 5.
        choose(QStringLiteral("初一"));
        pages()->setCurrentIndex(1);
        tool(6)->click();
    }

    World world;
    ScriptedPrompt prompt;
    std::unique_ptr<TBMLR> window;
};

TEST_F(TBMLRTest, OpensWithTheGradesNothingChosenAndEveryItemTicked) {
    open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("录入报名信息卡"));
    EXPECT_EQ(grades()->count(), 2);
    EXPECT_EQ(grades()->itemText(1), QStringLiteral("初二"));
    EXPECT_EQ(grades()->currentIndex(), -1);
    for (const char *name :
         {"CheckBox_xb", "CheckBox_mz", "CheckBox_zzmm", "CheckBox_kslb", "CheckBox_csny", "CheckBox_lxdh"})
        EXPECT_TRUE(child<QCheckBox>(name)->isChecked()) << name;
    for (const char *name : {"Edit1", "Edit2", "Edit3"}) {
        EXPECT_EQ(child<QLineEdit>(name)->text(), QStringLiteral("0"));
        EXPECT_TRUE(child<QLineEdit>(name)->isReadOnly());
    }
    for (int i = 1; i <= 5; ++i)
        EXPECT_FALSE(tool(i)->isEnabled()) << i;
    EXPECT_TRUE(tool(6)->isEnabled());
    EXPECT_TRUE(prompt.shown().isEmpty());
}

TEST_F(TBMLRTest, ChoosingAGradeCreatesItsNameTable) {
    open();
    // World creates the name table for grade 1 alone, so the second grade is the one whose table
    // has to come from this choice.
    choose(QStringLiteral("初二"));
    EXPECT_EQ(window->gradeNumber(), QStringLiteral("2"));
    EXPECT_TRUE(SysTableExists(QStringLiteral("xmk2")));
    EXPECT_TRUE(prompt.shown().isEmpty());
}

TEST_F(TBMLRTest, ANameTableThatCannotBeCreatedClearsTheChoice) {
    // SQLite keeps tables and indexes in one namespace, so a table called xmk2_kh makes creating
    // an index of that name fail.
    sql::exec(world.dm().sysdb(), QStringLiteral("CREATE TABLE xmk2_kh (x)")); // takes the index's name
    open();
    choose(QStringLiteral("初二"));
    EXPECT_EQ(prompt.texts(), QStringList{QStringLiteral("创建姓名表失败！")});
    // The choice is undone along with the message, so the window does not go on with a grade that
    // has no usable table.
    EXPECT_EQ(grades()->currentIndex(), -1);
    EXPECT_TRUE(window->gradeNumber().isEmpty());
}

TEST_F(TBMLRTest, Button1ClearsAndTicksAllItems) {
    open();
    auto *b = child<QPushButton>("Button1");
    // The caption names what the next click will do, so it changes with every click: clear, tick
    // all, clear.
    EXPECT_EQ(b->text(), QStringLiteral("清除(&C)..."));
    b->click();
    EXPECT_FALSE(child<QCheckBox>("CheckBox_lxdh")->isChecked());
    EXPECT_FALSE(child<QCheckBox>("CheckBox_xb")->isChecked());
    EXPECT_EQ(b->text(), QStringLiteral("全选(&A)..."));
    b->click();
    EXPECT_TRUE(child<QCheckBox>("CheckBox_mz")->isChecked());
    EXPECT_EQ(b->text(), QStringLiteral("清除(&C)..."));
}

TEST_F(TBMLRTest, ReadingNeedsAGradeAndAReaderModel) {
    open();
    // The grade is looked at before the reader type, so with both missing just the grade message
    // appears.
    child<QPushButton>("Button2")->click();
    EXPECT_EQ(prompt.texts(), QStringList{QStringLiteral("请选择要录入的年级！")});
    // Empties the record so that the next comparison sees the second message alone.
    prompt.clear();
    choose(QStringLiteral("初一"));
    child<QPushButton>("Button2")->click();
    EXPECT_EQ(prompt.texts(), QStringList{QStringLiteral("请先选择阅读机类型，再进行读卡")});
}

TEST_F(TBMLRTest, AnUnknownReaderModelDoesNothing) {
    // A reader type is now set, so the "choose a reader" message no longer applies. A name the
    // window does not know ends the click silently.
    sql::exec(world.dm().sysdb(), QStringLiteral("UPDATE OMRLX SET omrlx = 'other.dll'"));
    open();
    choose(QStringLiteral("初一"));
    child<QPushButton>("Button2")->click();
    EXPECT_TRUE(prompt.shown().isEmpty());
}

TEST_F(TBMLRTest, LeavingTheFirstPageNeedsAGrade) {
    open();
    pages()->setCurrentIndex(1);
    // The tab widget is put back on page 0 after the refused change. The message ends in a
    // half-width "!", unlike the read button's full-width one, and the comparison is exact.
    EXPECT_EQ(pages()->currentIndex(), 0);
    EXPECT_EQ(prompt.texts(), QStringList{QStringLiteral("请选择要录入的年级!")});
}

TEST_F(TBMLRTest, GridColumnsFollowTheTickedItems) {
    // The higher exam number goes in first, so finding 01010001 in row 0 below shows sorting and
    // not insertion order.
    insertRow(QStringLiteral("xmk1"), {QStringLiteral("01010002"),
                                       QStringLiteral("乙"),
                                       QStringLiteral("备"),
                                       QStringLiteral("女"),
                                       {},
                                       {},
                                       {},
                                       {},
                                       {}});
    insertRow(QStringLiteral("xmk1"), named(QStringLiteral("01010001"), QStringLiteral("甲")));
    open();
    choose(QStringLiteral("初一"));
    // Two of the six optional columns are switched off, which leaves the three fixed ones plus
    // four: seven titles.
    child<QCheckBox>("CheckBox_mz")->setChecked(false);
    child<QCheckBox>("CheckBox_lxdh")->setChecked(false);
    pages()->setCurrentIndex(1);
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("考号"), QStringLiteral("姓名"), QStringLiteral("备注"),
                                     QStringLiteral("性别"), QStringLiteral("政治面貌"),
                                     QStringLiteral("考生类别"), QStringLiteral("出生年月")}));
    ASSERT_EQ(model()->rowCount(), 2);
    EXPECT_EQ(model()->index(0, 0).data().toString(), QStringLiteral("01010001")) << "ordered by exam number";
    EXPECT_EQ(model()->index(1, 2).data().toString(), QStringLiteral("备"));
    EXPECT_EQ(model()->index(1, 3).data().toString(), QStringLiteral("女"));

    pages()->setCurrentIndex(0);
    // Edit3 started at 0 and now matches the two rows in the table.
    EXPECT_EQ(child<QLineEdit>("Edit3")->text(), QStringLiteral("2"));
    // Two boxes are already unticked, yet the button still clears: its caption has not changed
    // since opening. Only exam number, name and remark then remain as columns.
    child<QPushButton>("Button1")->click(); // clears all
    pages()->setCurrentIndex(1);
    EXPECT_EQ(titles(),
              (QStringList{QStringLiteral("考号"), QStringLiteral("姓名"), QStringLiteral("备注")}));
}

TEST_F(TBMLRTest, HandEntryAddsAndSavesARow) {
    open();
    editGrid();
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(tool(i)->isEnabled()) << i;
    // The new row shows in the grid at once, although the table is still empty.
    tool(3)->click();
    ASSERT_EQ(model()->rowCount(), 1);
    type(0, 0, QStringLiteral("01010007"));
    type(0, 1, QStringLiteral("张三"));
    type(0, 2, QStringLiteral("借读"));
    EXPECT_EQ(model()->index(0, 1).data().toString(), QStringLiteral("张三")) << "typed text stays on screen";
    // Saving posts the pending row and also ends editing, which is why the save button is disabled
    // and the cells are read-only afterwards.
    tool(1)->click();
    EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
    const QList<Row> rows = tableRows(QStringLiteral("xmk1"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].kh, QStringLiteral("01010007"));
    EXPECT_EQ(rows[0].ksname, QStringLiteral("张三"));
    EXPECT_EQ(rows[0].BZ, QStringLiteral("借读"));
    EXPECT_FALSE(tool(1)->isEnabled());
    EXPECT_FALSE(model()->flags(model()->index(0, 0)).testFlag(Qt::ItemIsEditable));
}

// "增加" puts the cursor into the new row's exam number: what is typed next goes there.
TEST_F(TBMLRTest, TypingRightAfterAddFillsTheNewRowsFirstCell) {
    open();
    window->show();
    window->activateWindow();
    // Key presses go to the focused widget, and focus needs an active window, so the test stops
    // here if activation fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    editGrid();
    tool(3)->click();
    // No cell is clicked first: adding the row must itself have opened an editor on the exam
    // number.
    QWidget *cell = typeAtCursor(QStringLiteral("0101007"));
    ASSERT_NE(qobject_cast<QLineEdit *>(cell), nullptr) << "a cell editor has the cursor";
    EXPECT_TRUE(grid()->isAncestorOf(cell));
    EXPECT_EQ(grid()->currentIndex(), model()->index(0, 0));
    // Tab commits the number and moves on to the name cell, where the next typing lands.
    QTest::keyClick(cell, Qt::Key_Tab);
    typeAtCursor(QStringLiteral("张三"));
    // The name is still in its open editor at this point, so saving has to take it from there.
    tool(1)->click();
    EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
    const QList<Row> rows = tableRows(QStringLiteral("xmk1"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].kh, QStringLiteral("0101007"));
    EXPECT_EQ(rows[0].ksname, QStringLiteral("张三"));
}

// One hand-entered row that must be refused. A null kh means the exam-number cell is left
// untouched, while a string of blanks is really typed, so the two reach the check by different
// routes.
struct RefusedEdit {
    const char *name;
    QString kh;
    QString message;
};

// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const RefusedEdit &e, std::ostream *os) {
    *os << e.name;
}

// Adds a parameter to the existing fixture, so the refused cases share its helpers and member
// order.
class TBMLRRefusedEdit : public TBMLRTest, public ::testing::WithParamInterface<RefusedEdit> {};

TEST_P(TBMLRRefusedEdit, IsReportedAndTheTypedRowKept) {
    insertRow(QStringLiteral("xmk1"), named(QStringLiteral("01010001"), QStringLiteral("甲")));
    open();
    editGrid();
    tool(3)->click();
    // isNull and not isEmpty decides here. Row 1 is the added row, since the stored one occupies
    // row 0.
    if (!GetParam().kh.isNull())
        type(1, 0, GetParam().kh);
    type(1, 1, QStringLiteral("乙"));
    tool(1)->click();

    EXPECT_EQ(prompt.texts(), QStringList{GetParam().message});
    // The refusal has to happen before anything is written, so the table still holds just the
    // first row.
    EXPECT_EQ(tableRows(QStringLiteral("xmk1")).size(), 1);
    ASSERT_EQ(model()->rowCount(), 2) << "the typed row is still there";
    EXPECT_EQ(model()->index(1, 1).data().toString(), QStringLiteral("乙"));
    EXPECT_TRUE(tool(1)->isEnabled()) << "still editing, so it can be put right";

    // Put right, it is saved.
    prompt.clear();
    // Correcting the number alone is enough: the name typed earlier is still pending and is saved
    // with it.
    type(1, 0, QStringLiteral("01010002"));
    tool(1)->click();
    EXPECT_TRUE(prompt.shown().isEmpty());
    EXPECT_EQ(tableRows(QStringLiteral("xmk1")).size(), 2);
}

// The lambda turns the case name into the test's suffix, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Edits, TBMLRRefusedEdit,
    ::testing::Values(RefusedEdit{"Repeated", QStringLiteral("01010001"),
                                  QStringLiteral("姓名库中已有考号“01010001”，此行未保存！")},
                      RefusedEdit{"Empty", QString(), QStringLiteral("考号不能为空，此行未保存！")},
                      RefusedEdit{"Blank", QStringLiteral("  "),
                                  QStringLiteral("考号不能为空，此行未保存！")}),
    [](const auto &c) { return std::string(c.param.name); });

TEST_F(TBMLRTest, ChangingAnExamNumberOntoAnotherIsReportedWhenMovingOn) {
    insertRow(QStringLiteral("xmk1"), named(QStringLiteral("01010001"), QStringLiteral("甲")));
    insertRow(QStringLiteral("xmk1"), named(QStringLiteral("01010002"), QStringLiteral("乙")));
    open();
    editGrid();
    // This is accepted for now, because the repeat is looked for when the row is posted and not
    // while it is typed.
    type(1, 0, QStringLiteral("01010001"));
    // Moving to row 0 posts row 1 first. That post is refused, so 丙 is not taken and row 1 stays
    // pending.
    EXPECT_FALSE(model()->setData(model()->index(0, 1), QStringLiteral("丙")));
    EXPECT_EQ(prompt.texts(), QStringList{QStringLiteral("姓名库中已有考号“01010001”，此行未保存！")});
    EXPECT_EQ(model()->index(1, 0).data().toString(), QStringLiteral("01010001")) << "typed value kept";
    tool(5)->click(); // cancel
    EXPECT_EQ(model()->index(1, 0).data().toString(), QStringLiteral("01010002"));
    // Rows come back by exam number, so index 1 is the row whose change was cancelled.
    EXPECT_EQ(tableRows(QStringLiteral("xmk1")).value(1).kh, QStringLiteral("01010002"));
}

TEST_F(TBMLRTest, DeleteAsksFirst) {
    insertRow(QStringLiteral("xmk1"), named(QStringLiteral("01010001"), QStringLiteral("甲")));
    insertRow(QStringLiteral("xmk1"), named(QStringLiteral("01010002"), QStringLiteral("乙")));
    open();
    editGrid();
    grid()->setCurrentIndex(model()->index(1, 0));
    // Two answers are queued for two clicks: Return, which takes the default button, and then an
    // explicit Cancel. Both must leave the rows alone.
    prompt.answer(ScriptedPrompt::PressReturn{}).answer(Prompt::Cancel);
    tool(4)->click();
    EXPECT_EQ(prompt.last().defaultButton, Prompt::Cancel);
    tool(4)->click();
    EXPECT_EQ(tableRows(QStringLiteral("xmk1")).size(), 2);
    EXPECT_EQ(prompt.last().title, QStringLiteral("提示"));
    EXPECT_EQ(prompt.last().text, QStringLiteral("删除当前记录？"));
    prompt.answer(Prompt::Ok);
    // The current row is still row 1 after the two refusals, so 01010002 is the one that goes.
    tool(4)->click();
    const QList<Row> rows = tableRows(QStringLiteral("xmk1"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].kh, QStringLiteral("01010001"));
}

TEST_F(TBMLRTest, EmptyingTheTableAsksFirst) {
    insertRow(QStringLiteral("xmk1"), named(QStringLiteral("01010001"), QStringLiteral("甲")));
    open();
    choose(QStringLiteral("初一"));
    pages()->setCurrentIndex(1);
    auto *empty = child<QPushButton>("BitBtn1");
    // As with deleting a row, Return must fall on Cancel, so a stray key press does not empty the
    // table.
    prompt.answer(ScriptedPrompt::PressReturn{}).answer(Prompt::Cancel);
    empty->click();
    EXPECT_EQ(prompt.last().defaultButton, Prompt::Cancel);
    empty->click();
    EXPECT_EQ(prompt.last().text, QStringLiteral("你确定要清空此年级的姓名库的吗？"));
    EXPECT_EQ(tableRows(QStringLiteral("xmk1")).size(), 1);
    prompt.answer(Prompt::Ok);
    empty->click();
    EXPECT_TRUE(tableRows(QStringLiteral("xmk1")).isEmpty());
    EXPECT_EQ(model()->rowCount(), 0);
}

TEST_F(TBMLRTest, EmptyingThatFailsSaysSoAndKeepsTheRows) {
    insertRow(QStringLiteral("xmk1"), named(QStringLiteral("01010001"), QStringLiteral("甲")));
    // The trigger aborts every delete on xmk1, which makes the emptying fail after the user has
    // agreed to it.
    sql::exec(world.dm().sysdb(), QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON xmk1 "
                                                 "BEGIN SELECT RAISE(ABORT, 'locked'); END"));
    open();
    choose(QStringLiteral("初一"));
    pages()->setCurrentIndex(1);
    prompt.answer(Prompt::Ok);
    child<QPushButton>("BitBtn1")->click();
    // Entry 0 is the question and entry 1 the failure message. value() gives an empty string when
    // there is no second entry, so the test fails instead of crashing.
    EXPECT_EQ(prompt.texts().value(1), QStringLiteral("系统不能正常清空数据！"));
    EXPECT_EQ(tableRows(QStringLiteral("xmk1")).size(), 1);
    EXPECT_EQ(model()->rowCount(), 1);
}

TEST_F(TBMLRTest, LeavingTheGridSavesTheTypedRow) {
    open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    editGrid();
    tool(3)->click();
    type(0, 0, QStringLiteral("01010007"));
    type(0, 1, QStringLiteral("张三"));
    // The grid has to hold the focus before it can lose it; moving to Button3 then triggers the
    // save. This also ends editing, as the save button does.
    grid()->setFocus();
    child<QPushButton>("Button3")->setFocus();
    EXPECT_TRUE(prompt.shown().isEmpty());
    EXPECT_EQ(tableRows(QStringLiteral("xmk1")).size(), 1);
    EXPECT_FALSE(tool(1)->isEnabled());
}

TEST_F(TBMLRTest, ARefusedRowKeepsThePageAndTheWindowOpenUntilCancelled) {
    open();
    window->show();
    editGrid();
    tool(3)->click();
    // A name without an exam number cannot be posted, so whatever tries to leave the row runs into
    // the refusal.
    type(0, 1, QStringLiteral("无考号"));

    pages()->setCurrentIndex(0);
    // The page change is undone, which keeps the refused row in view.
    EXPECT_EQ(pages()->currentIndex(), 1);
    EXPECT_EQ(prompt.texts(), QStringList{QStringLiteral("考号不能为空，此行未保存！")});

    window->close();
    EXPECT_TRUE(window->isVisible());
    // Closing tries the post again, so the same row gives a second message.
    EXPECT_EQ(prompt.texts().size(), 2);

    // Cancelling drops the row, so closing has nothing left to post and goes through.
    tool(5)->click(); // cancel
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(tableRows(QStringLiteral("xmk1")).isEmpty());
}

} // namespace

namespace {

// Enter in the grade list chooses; it does not clear the card fields or start reading.
TEST_F(TBMLRTest, EnterInTheGradeListLeavesTheCardFields) {
    open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    choose(QStringLiteral("初一"));
    grades()->setFocus();
    QTest::keyClick(grades(), Qt::Key_Return);
    // Button1 would have unticked the boxes and changed its caption, and Button2 would have asked
    // for a reader type. Together these checks show that Return pressed neither.
    for (const char *name :
         {"CheckBox_xb", "CheckBox_mz", "CheckBox_zzmm", "CheckBox_kslb", "CheckBox_csny", "CheckBox_lxdh"})
        EXPECT_TRUE(child<QCheckBox>(name)->isChecked()) << name;
    EXPECT_EQ(child<QPushButton>("Button1")->text(), QStringLiteral("清除(&C)..."));
    EXPECT_TRUE(prompt.shown().isEmpty());
}

} // namespace

namespace {

// A name still being typed into its cell when "保存" is pressed is saved with the row; the cursor
// stays on that cell.
TEST_F(TBMLRTest, SaveTakesTheCellBeingTypedAndKeepsTheCursor) {
    open();
    window->show();
    editGrid();
    tool(3)->click();
    type(0, 0, QStringLiteral("01010007"));
    const QModelIndex name = model()->index(0, 1);
    grid()->setCurrentIndex(name);
    grid()->edit(name);
    // The view returns the open editor for this index, or null if none was opened.
    auto *editor = qobject_cast<QLineEdit *>(grid()->indexWidget(name));
    ASSERT_NE(editor, nullptr);
    // Text set here stays in the editor and has not reached the model, so the save itself has to
    // commit it before posting the row.
    editor->setText(QStringLiteral("张三"));
    tool(1)->click();
    EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
    const QList<Row> rows = tableRows(QStringLiteral("xmk1"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].ksname, QStringLiteral("张三"));
    // Row and column are compared instead of the earlier index, since a plain QModelIndex need not
    // stay valid across a save.
    EXPECT_EQ(grid()->currentIndex().row(), 0);
    EXPECT_EQ(grid()->currentIndex().column(), 1);
}

} // namespace
