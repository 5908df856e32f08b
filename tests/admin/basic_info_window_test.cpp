/*
 * Drives the basic information window through its toolbar actions, grids and order lists, and
 * checks the outcome in the system database, in Position.ini and in the prompts shown. A typical
 * test presses Edit on a page, adds or types into rows through that page's grid model, presses
 * Save, and then reads the tables back with plain SQL. Rows a test inserts with SQL after the
 * window is built reach a grid only through Refresh, so Refresh comes before the test touches
 * them. Answers to prompts are scripted before the action that raises them, because the action
 * runs to its end inside the call. The later fixture adds cell editors that are still open when a
 * button acts.
 */
#include "admin/basic_info_window.h"
#include "admin/record_grid_model.h"

#include "admin_fixture.h"
#include "data/sql.h"
#include "platform/ini_file.h"
#include "tests/support/typing.h"
#include "tests/support/when_modal.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds a fresh window for each test on top of the database, scripted prompts and home directory
// that the base fixture supplies. Tests reach pages through these helpers, so a page and a button
// are named by enum and not by widget.
class BasicInfoWindow : public AdminWorld {
protected:
    void SetUp() override { window = std::make_unique<Tjbxx>(); }
    // The window goes before the base fixture's objects that it works with. A test may already
    // have reset the pointer itself, in which case this does nothing.
    void TearDown() override { window.reset(); }

    // Triggers the action directly, so a page's toolbar can be used even while another tab is in
    // front.
    void press(Tjbxx::Page page, Tjbxx::Button b) { window->toolButton(page, b)->trigger(); }
    RecordGridModel *model(Tjbxx::Page page) { return window->model(page); }
    // Types into a cell of the grid, as the user does.
    bool type(Tjbxx::Page page, int row, int column, const QVariant &value) {
        // Returns what setData returns, which is false when the cell is read-only. Most callers
        // ignore the result and check what was stored instead.
        return model(page)->setData(model(page)->index(row, column), value);
    }
    QString codes() {
        // The sort sits in an inner query because group_concat joins rows in the order it receives
        // them. Codes 02 and 01 therefore come back as "01,02", and an empty table gives an empty
        // string.
        return scalar(QStringLiteral("SELECT group_concat(NJID) FROM (SELECT NJID FROM NJZD ORDER BY NJID)"))
            .toString();
    }
    // ListBox1 holds the elements that are not part of the exam number, ListBox2 those that are,
    // in their order.
    QListWidget *list(const char *name) {
        return window->findChild<QListWidget *>(QString::fromLatin1(name));
    }
    // Edit1 shows the summed length of the elements in ListBox2, as text.
    QString total() { return window->findChild<QLineEdit *>(QStringLiteral("Edit1"))->text(); }
    // Leaves the new row pending; the caller presses Save. The page must already be in edit mode.
    void addGrade(const QString &name) {
        press(Tjbxx::Grades, Tjbxx::Add);
        const int row = model(Tjbxx::Grades)->pendingRow();
        // A negative row means Add was refused. A failed ASSERT leaves only this helper, so the
        // calling test would carry on with its next line.
        ASSERT_GE(row, 0);
        type(Tjbxx::Grades, row, 1, name);
    }

    std::unique_ptr<Tjbxx> window;
};

TEST_F(BasicInfoWindow, OpensBrowsingWithTheOrderLists) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("基本信息"));
    auto *tabs = window->findChild<QTabWidget *>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("    考号元素    "));
    EXPECT_EQ(tabs->tabText(3), QStringLiteral("     科目信息    "));
    for (int page = 0; page < 4; ++page) {
        // Edit is the way into changes: until it is pressed, Save stays disabled on all four
        // pages.
        EXPECT_FALSE(window->toolButton(Tjbxx::Page(page), Tjbxx::Save)->isEnabled());
        EXPECT_TRUE(window->toolButton(Tjbxx::Page(page), Tjbxx::Edit)->isEnabled());
        EXPECT_EQ(window->toolButton(Tjbxx::Page(page), Tjbxx::Delete)->toolTip(), QStringLiteral("删除"));
    }
    EXPECT_EQ(list("ListBox2")->count(), 3);
    EXPECT_EQ(list("ListBox1")->item(0)->text(), QStringLiteral("学校代码"));
    // The three defined elements are 2, 2 and 3 digits long, which gives 7. Later tests count on
    // these starting lengths.
    EXPECT_EQ(total(), QStringLiteral("7"));
    EXPECT_TRUE(window->findChild<QRadioButton *>(QStringLiteral("RBR"))->isChecked());
    EXPECT_FALSE(type(Tjbxx::Elements, 0, 1, QStringLiteral("x"))); // read-only until 编辑
}

// Does without the fixture, whose SetUp would build the window too early: the radio button is set
// from Position.ini as the window opens, so the file has to exist first.
TEST(BasicInfoWindowPosition, LeftFromPositionIniSelectsRbl) {
    TestHome home;
    home.writeFile(QStringLiteral("Position.ini"), "[Location]\r\nkey=LEFT\r\n");
    ScriptedPrompt prompt;
    Tdm dm;
    dm.openSystemDatabase();
    // Declared last, so it is destroyed before the data module and the prompt it uses.
    Tjbxx window;
    EXPECT_TRUE(window.findChild<QRadioButton *>(QStringLiteral("RBL"))->isChecked());
}

TEST_F(BasicInfoWindow, AddThreeGradesDeleteTheSecondWithoutDataGivesTwoCodes) {
    press(Tjbxx::Grades, Tjbxx::Edit);
    addGrade(QStringLiteral("初一"));
    addGrade(QStringLiteral("初二"));
    addGrade(QStringLiteral("初三"));
    press(Tjbxx::Grades, Tjbxx::Save);
    EXPECT_EQ(codes(), QStringLiteral("01,02,03"));
    press(Tjbxx::Grades, Tjbxx::Edit);
    // Delete acts on the grid's current row, so the cursor is put on the second grade, code 02,
    // first.
    window->grid(Tjbxx::Grades)->setCurrentIndex(model(Tjbxx::Grades)->index(1, 1));
    // Return picks the default button, which must be Cancel so that a stray key press cannot
    // delete a grade.
    prompt.answer(ScriptedPrompt::PressReturn{});
    press(Tjbxx::Grades, Tjbxx::Delete);
    EXPECT_EQ(prompt.last().defaultButton, Prompt::Cancel);
    EXPECT_EQ(model(Tjbxx::Grades)->rowCount(), 3) << "Return deletes nothing";
    prompt.answer(Prompt::Ok);
    press(Tjbxx::Grades, Tjbxx::Delete);
    EXPECT_EQ(prompt.last().text, QStringLiteral("删除当前记录？"));
    EXPECT_EQ(prompt.last().title, QStringLiteral("提示"));
    press(Tjbxx::Grades, Tjbxx::Save);
    // Codes stay without gaps: after 02 is deleted, the grade that had 03 takes 02. The name
    // lookup below proves that the third grade moved up and that the second is the one that went.
    EXPECT_EQ(codes(), QStringLiteral("01,02"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT NJName FROM NJZD WHERE NJID = '02'")).toString(),
              QStringLiteral("初三"));
}

// Deleting grade 02 would renumber 03 to 02, but grade 3 already has a database of its own under
// its number. The window therefore refuses, even though the deleted grade itself has no data.
TEST_F(BasicInfoWindow, DeletingAGradeBeforeOneWithDataIsRefused) {
    exec(QStringLiteral("INSERT INTO NJZD (NJID, NJName) VALUES ('01','初一'),('02','初二'),('03','初三')"));
    addExam(1, QStringLiteral("E"), true);
    addGradeDatabase(QStringLiteral("E"), 3);
    press(Tjbxx::Grades, Tjbxx::Edit);
    // The three grades were inserted behind the window's back, so the grid has to read the table
    // again before row 1 exists. Refresh leaves the page in edit mode.
    press(Tjbxx::Grades, Tjbxx::Refresh);
    window->grid(Tjbxx::Grades)->setCurrentIndex(model(Tjbxx::Grades)->index(1, 1));
    press(Tjbxx::Grades, Tjbxx::Delete);
    // The last prompt is the refusal and not the question whether to delete, and no answer is
    // scripted for one.
    EXPECT_EQ(prompt.last().text, basicinfo::gradeDeleteRefusedMessage());
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM NJZD")).toInt(), 3);
}

// Grade codes have two digits here, so 99 is the last one available. The test fills 98 by SQL,
// adds the 99th through the window and expects the next Add to stop.
TEST_F(BasicInfoWindow, NinetyNineGradesRefuseAHundredth) {
    {
        // One transaction covers all 98 inserts, and the block ends it before the window starts
        // its own work on the same database.
        sql::Transaction t(sysdb());
        for (int i = 1; i <= 98; ++i)
            exec(QStringLiteral("INSERT INTO NJZD (NJID, NJName) VALUES (?, ?)"),
                 {basicinfo::padCode(i, 2), QString::number(i)});
        t.commit();
    }
    press(Tjbxx::Grades, Tjbxx::Edit);
    press(Tjbxx::Grades, Tjbxx::Refresh);
    addGrade(QStringLiteral("99th"));
    press(Tjbxx::Grades, Tjbxx::Save);
    EXPECT_EQ(scalar(QStringLiteral("SELECT NJID FROM NJZD WHERE NJName = '99th'")).toString(),
              QStringLiteral("99"));
    press(Tjbxx::Grades, Tjbxx::Edit);
    // Uses press and not addGrade, because addGrade asserts that a pending row appears and here
    // none may.
    press(Tjbxx::Grades, Tjbxx::Add);
    EXPECT_EQ(prompt.last().text, QStringLiteral("现有的年级个数已超界！"));
    EXPECT_LT(model(Tjbxx::Grades)->pendingRow(), 0);
}

// A refused Save must not throw the row away: the user gets the message, fills in the name and
// saves the same row.
TEST_F(BasicInfoWindow, EmptyGradeNameIsRefusedAndKeptForCorrection) {
    press(Tjbxx::Grades, Tjbxx::Edit);
    press(Tjbxx::Grades, Tjbxx::Add);
    press(Tjbxx::Grades, Tjbxx::Save);
    EXPECT_EQ(prompt.last().text, QStringLiteral("字段值不可以为空"));
    EXPECT_EQ(model(Tjbxx::Grades)->pendingRow(), 0); // still there, still editing
    EXPECT_TRUE(window->toolButton(Tjbxx::Grades, Tjbxx::Save)->isEnabled());
    // The row is still at index 0 and still accepts typing, and the second Save gives it the first
    // code, 01.
    type(Tjbxx::Grades, 0, 1, QStringLiteral("初一"));
    press(Tjbxx::Grades, Tjbxx::Save);
    EXPECT_EQ(codes(), QStringLiteral("01"));
}

// The five elements present from the start cannot be deleted; one added by the user can. Rows 0
// and 4, the first and last of the five, test both ends of that range.
TEST_F(BasicInfoWindow, ProtectedElementsCannotBeDeletedTheSixthCan) {
    press(Tjbxx::Elements, Tjbxx::Edit);
    window->grid(Tjbxx::Elements)->setCurrentIndex(model(Tjbxx::Elements)->index(0, 1));
    press(Tjbxx::Elements, Tjbxx::Delete);
    EXPECT_EQ(prompt.last().text, QStringLiteral("不允许删除此条记录！"));
    EXPECT_EQ(prompt.last().title, QStringLiteral("提示"));
    window->grid(Tjbxx::Elements)->setCurrentIndex(model(Tjbxx::Elements)->index(4, 1));
    press(Tjbxx::Elements, Tjbxx::Delete);
    EXPECT_EQ(prompt.last().text, QStringLiteral("不允许删除此条记录！"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM KHDY")).toInt(), 5);

    press(Tjbxx::Elements, Tjbxx::Add);
    // The five existing rows take indexes 0 to 4, so the added row is 5. Column 1 is the name and
    // column 2 the length in digits.
    type(Tjbxx::Elements, 5, 1, QStringLiteral("座位号"));
    type(Tjbxx::Elements, 5, 2, 2);
    press(Tjbxx::Elements, Tjbxx::Save);
    EXPECT_EQ(list("ListBox1")->count(), 3); // the new element joined the undefined list
    press(Tjbxx::Elements, Tjbxx::Edit);
    window->grid(Tjbxx::Elements)->setCurrentIndex(model(Tjbxx::Elements)->index(5, 1));
    prompt.answer(Prompt::Ok);
    press(Tjbxx::Elements, Tjbxx::Delete);
    // The row is gone from the table without a Save: a confirmed delete is stored at once. The
    // undefined list drops the element too, from 3 entries back to 2.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM KHDY")).toInt(), 5);
    EXPECT_EQ(list("ListBox1")->count(), 2);
}

// The exam number may have at most 18 digits. The order can be built past that limit in the lists,
// and the check comes when it is saved.
TEST_F(BasicInfoWindow, OrderSaveRefusesNineteenDigitsAndSavesEighteen) {
    exec(QStringLiteral("INSERT INTO KHDY (khID, ysmc, KHLength) VALUES (6, '区号', 9)"));
    press(Tjbxx::Elements, Tjbxx::Edit);
    press(Tjbxx::Elements, Tjbxx::Refresh);
    auto *undefined = list("ListBox1");
    auto *defined = list("ListBox2");
    for (int i = 0; i < 3; ++i) {
        // Each defined element leaves the undefined list, so the next one is always at row 0. It
        // joins the end of the defined list.
        undefined->setCurrentRow(0);
        window->defineSelected();
    }
    // The defined elements start at 7, the two undefined ones add 4 and the new one adds 9, which
    // gives 20.
    EXPECT_EQ(total(), QStringLiteral("20"));
    window->findChild<QPushButton *>(QStringLiteral("BitBtn3"))->click();
    EXPECT_EQ(prompt.last().text, QStringLiteral("系统最大支持到18位考号，请重新设定!"));
    // A refused save changes neither store: the three original positions stay in the table and no
    // Position.ini is written.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM KHDY WHERE KHPosition IS NOT NULL")).toInt(), 3);
    EXPECT_FALSE(QFile::exists(home.path(QStringLiteral("Position.ini"))));

    defined->setCurrentRow(0); // 年级代码 (2 digits) leaves: 18
    window->undefineSelected();
    EXPECT_EQ(total(), QStringLiteral("18"));
    defined->setCurrentRow(0);
    // Moving wraps around, and the selection follows the moved element to its new place at the
    // end, so repeated presses keep moving the same one.
    window->moveSelectedUp(); // the first goes last
    EXPECT_EQ(defined->currentRow(), defined->count() - 1);
    window->findChild<QRadioButton *>(QStringLiteral("RBL"))->setChecked(true);
    window->findChild<QPushButton *>(QStringLiteral("BitBtn3"))->click();
    // After 年级代码 left, the list began with 班级代码. Moving that one up from the top put it last,
    // behind the three elements that had been added.
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT group_concat(ysmc) FROM (SELECT ysmc FROM KHDY WHERE KHPosition IS "
                              "NOT NULL ORDER BY KHPosition)"))
            .toString(),
        QStringLiteral("顺序号,学校代码,考场号,区号,班级代码"));
    // The same button stores the order in the table and the chosen side in Position.ini; RBL is
    // written as LEFT.
    EXPECT_EQ(IniFile::read(home.path(QStringLiteral("Position.ini")), QStringLiteral("Location"),
                            QStringLiteral("key")),
              QStringLiteral("LEFT"));
}

// Saving the order has to post the pending length first, and must not rebuild the list from the
// table in a way that loses the move just made.
TEST_F(BasicInfoWindow, OrderSaveWhileEditingPostsTheEditAndKeepsTheMoves) {
    press(Tjbxx::Elements, Tjbxx::Edit);
    type(Tjbxx::Elements, 2, 2, 4); // 顺序号 becomes 4 digits, still pending
    list("ListBox2")->setCurrentRow(2);
    window->moveSelectedDown(); // the last goes to the top
    window->findChild<QPushButton *>(QStringLiteral("BitBtn3"))->click();
    EXPECT_EQ(scalar(QStringLiteral("SELECT KHLength FROM KHDY WHERE ysmc = '顺序号'")).toInt(), 4);
    // Stored positions count from 0, so the element moved to the top gets 0.
    EXPECT_EQ(scalar(QStringLiteral("SELECT ysmc FROM KHDY WHERE KHPosition = 0")).toString(),
              QStringLiteral("顺序号"));
    // The length went from 3 to 4, so the sum goes from 7 to 8.
    EXPECT_EQ(total(), QStringLiteral("8"));
    EXPECT_EQ(IniFile::read(home.path(QStringLiteral("Position.ini")), QStringLiteral("Location"),
                            QStringLiteral("key")),
              QStringLiteral("RIGHT"));
}

TEST_F(BasicInfoWindow, EmptyOrderIsRefused) {
    // The list shrinks with each call, so row 0 is the next element every time. The moves work
    // without pressing Edit first.
    for (int i = 0; i < 3; ++i) {
        list("ListBox2")->setCurrentRow(0);
        window->undefineSelected();
    }
    window->saveOrder();
    EXPECT_EQ(prompt.last().text, QStringLiteral("请定义考号顺序！"));
}

// Shortening the grade element shortens the grade codes as well. Cut to their last digit, 01 and
// 11 would both become 1, so the change is refused as a whole: the length stays 2 and the codes
// keep two digits.
TEST_F(BasicInfoWindow, ShorterGradeLengthThatWouldMergeGradesIsRefused) {
    {
        sql::Transaction t(sysdb());
        for (int i = 1; i <= 11; ++i)
            exec(QStringLiteral("INSERT INTO NJZD (NJID, NJName) VALUES (?, ?)"),
                 {basicinfo::padCode(i, 2), QString::number(i)});
        t.commit();
    }
    press(Tjbxx::Elements, Tjbxx::Edit);
    type(Tjbxx::Elements, 0, 2, 1);
    press(Tjbxx::Elements, Tjbxx::Save);
    // Only 11 is reported: 10 would become 0, which no other code uses.
    EXPECT_EQ(prompt.last().text, basicinfo::gradeWidthProblem({QStringLiteral("11")}, 1));
    EXPECT_EQ(scalar(QStringLiteral("SELECT KHLength FROM KHDY WHERE ysmc = '年级代码'")).toInt(), 2);
    EXPECT_EQ(codes().split(QLatin1Char(',')).last(), QStringLiteral("11"));
}

// The counterpart of the refused case: 01, 02 and 09 stay distinct as 1, 2 and 9, so saving the
// element rewrites the codes in the grade table along with the length.
TEST_F(BasicInfoWindow, GradeLengthTwoToOneTurnsCodesIntoSingleDigits) {
    exec(QStringLiteral("INSERT INTO NJZD (NJID, NJName) VALUES ('01','a'),('02','b'),('09','c')"));
    press(Tjbxx::Elements, Tjbxx::Edit);
    type(Tjbxx::Elements, 0, 2, 1);
    press(Tjbxx::Elements, Tjbxx::Save);
    EXPECT_EQ(codes(), QStringLiteral("1,2,9"));
}

// Subjects are numbered from 0, unlike grades, which start at 01. The checkbox in column 2 can be
// changed only while the page is being edited.
TEST_F(BasicInfoWindow, SubjectCodesStartAtZeroAndCheckboxesFollowEditing) {
    press(Tjbxx::Subjects, Tjbxx::Edit);
    press(Tjbxx::Subjects, Tjbxx::Add);
    type(Tjbxx::Subjects, 0, 1, QStringLiteral("语文"));
    press(Tjbxx::Subjects, Tjbxx::Add);
    type(Tjbxx::Subjects, 1, 1, QStringLiteral("理综"));
    // A checkbox goes through the check state role and not the edit role that type uses.
    // Qt::Checked is 2, while the column stores 1.
    EXPECT_TRUE(model(Tjbxx::Subjects)
                    ->setData(model(Tjbxx::Subjects)->index(1, 2), Qt::Checked, Qt::CheckStateRole));
    press(Tjbxx::Subjects, Tjbxx::Save);
    // Each entry is code, name and flag run together: "0语文0" is subject 0 with the box left clear,
    // "1理综1" is subject 1 with it ticked.
    EXPECT_EQ(scalar(QStringLiteral("SELECT group_concat(KMID || KMName || TFKM) FROM KMZD")).toString(),
              QStringLiteral("0语文0,1理综1"));
    EXPECT_FALSE(model(Tjbxx::Subjects)->flags(model(Tjbxx::Subjects)->index(0, 2)) &
                 Qt::ItemIsUserCheckable);
}

// Leaving a page with unsaved changes asks once, and both answers end the editing. Cancel discards
// the row, Ok stores it, and the tab changes either way.
TEST_F(BasicInfoWindow, ChangingThePageAsksToSaveEachEditedPage) {
    press(Tjbxx::Grades, Tjbxx::Edit);
    addGrade(QStringLiteral("初一"));
    prompt.answer(Prompt::Cancel);
    window->findChild<QTabWidget *>()->setCurrentIndex(Tjbxx::Subjects);
    EXPECT_EQ(prompt.last().text, QStringLiteral("年级信息未进行保存，请确定是否保存?"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM NJZD")).toInt(), 0);
    EXPECT_FALSE(window->toolButton(Tjbxx::Grades, Tjbxx::Save)->isEnabled());

    press(Tjbxx::Grades, Tjbxx::Edit);
    addGrade(QStringLiteral("初二"));
    prompt.answer(Prompt::Ok);
    window->findChild<QTabWidget *>()->setCurrentIndex(Tjbxx::Elements);
    // The discarded grade used up no code, so the next one still gets 01.
    EXPECT_EQ(codes(), QStringLiteral("01"));
}

// Walks through the refusals in front of the format editor: wrong column, empty path while
// browsing, empty path while editing, and a path that is more than a plain file name.
TEST_F(BasicInfoWindow, CardTypeFormatFileRequiresThePathColumnAndAPlainName) {
    exec(QStringLiteral(
        "INSERT INTO GSWJ (WJID, WJName, WJPath) VALUES (1,'A卡',''), (2,'B卡','../sysdata/x')"));
    press(Tjbxx::CardTypes, Tjbxx::Edit);
    press(Tjbxx::CardTypes, Tjbxx::Refresh);
    prompt.answer(Prompt::Cancel); // leaving the page ends editing
    window->findChild<QTabWidget *>()->setCurrentIndex(Tjbxx::Grades);
    EXPECT_EQ(prompt.last().text, QStringLiteral("格式文件未进行保存，请确定是否保存?"));
    QTableView *grid = window->grid(Tjbxx::CardTypes);
    grid->setCurrentIndex(model(Tjbxx::CardTypes)->index(0, 1));
    window->openFormatEditor();
    EXPECT_EQ(prompt.last().text, QStringLiteral("请在类型定义栏中选择要定义的格式文件！"));
    // Column 2 holds the path. It is empty in this row, and what the user is told depends on the
    // mode: press Edit first while browsing, fill it in while editing.
    grid->setCurrentIndex(model(Tjbxx::CardTypes)->index(0, 2));
    window->openFormatEditor();
    EXPECT_EQ(prompt.last().text, QStringLiteral("请先单击“编辑”按钮，填写“类型定义”项"));
    press(Tjbxx::CardTypes, Tjbxx::Edit);
    window->openFormatEditor();
    EXPECT_EQ(prompt.last().text, QStringLiteral("请填写“类型定义”项"));
    // The second row's path climbs out of its folder with "..", and it is checked even though it
    // came from the table and was not typed here.
    grid->setCurrentIndex(model(Tjbxx::CardTypes)->index(1, 2));
    window->openFormatEditor();
    EXPECT_EQ(prompt.last().text, basicinfo::badFileNameMessage());
    // A path typed into the grid is checked before it is posted.
    type(Tjbxx::CardTypes, 0, 2, QStringLiteral("a/b"));
    press(Tjbxx::CardTypes, Tjbxx::Save);
    EXPECT_EQ(prompt.last().text, basicinfo::badFileNameMessage());
    // The refused path never reached the table, which still has the empty one.
    EXPECT_EQ(scalar(QStringLiteral("SELECT WJPath FROM GSWJ WHERE WJID = 1")).toString(), QString());
}

TEST_F(BasicInfoWindow, CardTypeEditorOpensOnTheTypesFile) {
    exec(QStringLiteral("INSERT INTO GSWJ (WJID, WJName, WJPath) VALUES (1,'A卡','card')"));
    press(Tjbxx::CardTypes, Tjbxx::Edit);
    press(Tjbxx::CardTypes, Tjbxx::Refresh);
    window->grid(Tjbxx::CardTypes)->setCurrentIndex(model(Tjbxx::CardTypes)->index(0, 2));
    prompt.answer(Prompt::Cancel);
    window->openFormatEditor();
    EXPECT_EQ(prompt.last().text, QStringLiteral("格式文件不存在,要创建新的格式文件吗？"));
    // The current type is already set when the question about a new file appears, so declining
    // does not clear it.
    EXPECT_EQ(window->CurFormatName, QStringLiteral("A卡"));

    home.writeFile(QStringLiteral("formatfile/card.txt"), "\"B/\"\r\nS 1\r\n");
    QString shown;
    // Must be registered before the editor opens, because a modal window blocks the call until it
    // is closed. That same blocking keeps the captured local alive while the callback runs.
    whenModal([&shown](QWidget *w) {
        shown = w->windowTitle();
        w->close();
    });
    window->openFormatEditor();
    EXPECT_EQ(shown, QStringLiteral("答题卡类型定义"));
    EXPECT_EQ(window->CurFormatFile, home.path(QStringLiteral("formatfile/card.txt")));
}

// The checks belong to the window and not to the data module's tables. Once it is gone, other code
// can post to the same dataset without its rules or prompts, and the query is in its plain form.
TEST_F(BasicInfoWindow, ChecksBeforePostingLastOnlyWhileTheWindowIsOpen) {
    window.reset();
    dm->NJZD->open();
    dm->NJZD->append();
    dm->NJZD->setValue(QStringLiteral("NJID"), QStringLiteral("01"));
    dm->NJZD->post(); // no check now: an empty name is written
    EXPECT_TRUE(prompt.shown().isEmpty());
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM NJZD")).toInt(), 1);
    EXPECT_EQ(dm->KHDY->sql(), QStringLiteral("select * from KHDY order by khID"));
}

} // namespace

namespace {
// Covers a failure that no check foresees: the trigger makes SQLite abort the insert. The user
// sees the database's own text, and the typed row stays pending in edit mode so that Save can be
// tried again.
TEST_F(BasicInfoWindow, SaveTheDatabaseRefusesSaysSoAndKeepsTheRow) {
    exec(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON NJZD BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    press(Tjbxx::Grades, Tjbxx::Edit);
    addGrade(QStringLiteral("初一"));
    press(Tjbxx::Grades, Tjbxx::Save);
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Error);
    EXPECT_TRUE(prompt.last().text.contains(QStringLiteral("disk full")));
    EXPECT_EQ(model(Tjbxx::Grades)->pendingRow(), 0);
    EXPECT_EQ(model(Tjbxx::Grades)->data(model(Tjbxx::Grades)->index(0, 1)).toString(),
              QStringLiteral("初一"));
    EXPECT_TRUE(window->toolButton(Tjbxx::Grades, Tjbxx::Save)->isEnabled());
}
} // namespace

namespace {
TEST_F(BasicInfoWindow, ClosingWithAnEditedPageAsksFirst) {
    // Shown first, because a window that was never shown would pass the visibility check below
    // without having closed.
    window->show();
    press(Tjbxx::Subjects, Tjbxx::Edit);
    press(Tjbxx::Subjects, Tjbxx::Add);
    type(Tjbxx::Subjects, 0, 1, QStringLiteral("语文"));
    prompt.answer(Prompt::Ok);
    // Closing asks the same question as changing the page. After Ok the row is stored and the
    // window closes.
    window->findChild<QPushButton *>(QStringLiteral("BitBtn5"))->click();
    EXPECT_EQ(prompt.last().text, QStringLiteral("科目信息未进行保存，请确定是否保存?"));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(scalar(QStringLiteral("SELECT KMID || KMName FROM KMZD")).toString(), QStringLiteral("0语文"));
}
} // namespace

namespace {

// A cell still being typed into when a button acts belongs to the row the button acts on, and the
// cursor stays on its row and column.
class BasicInfoTypedCell : public BasicInfoWindow {
protected:
    // Opens the cell's editor and types into it, leaving it open as the user does.
    void typeInEditor(Tjbxx::Page page, int row, int column, const QString &text) {
        // setText changes only the editor. The model learns of the text when the editor commits,
        // so the tests see whether a button forces that commit.
        QTableView *grid = window->grid(page);
        const QModelIndex index = model(page)->index(row, column);
        grid->setCurrentIndex(index);
        grid->edit(index);
        // indexWidget also returns an editor opened by the view. A null here means that no editor
        // opened for the cell, for instance because it is read-only.
        auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(index));
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
    }
    QModelIndex current(Tjbxx::Page page) { return window->grid(page)->currentIndex(); }
};

TEST_F(BasicInfoTypedCell, ToolbarSaveTakesTheOpenCell) {
    exec(QStringLiteral("INSERT INTO NJZD (NJID, NJName) VALUES ('01','初一')"));
    window->show();
    press(Tjbxx::Grades, Tjbxx::Edit);
    press(Tjbxx::Grades, Tjbxx::Refresh);
    press(Tjbxx::Grades, Tjbxx::Add);
    typeInEditor(Tjbxx::Grades, 1, 1, QStringLiteral("初二"));
    press(Tjbxx::Grades, Tjbxx::Save);
    // Had the open text not been taken, the new row's name would be empty and Save would have
    // prompted. The texts are printed on failure to show which message came.
    EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(u'|').toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT NJName FROM NJZD WHERE NJID = '02'")).toString(),
              QStringLiteral("初二"));
    EXPECT_EQ(current(Tjbxx::Grades).row(), 1);
    EXPECT_EQ(current(Tjbxx::Grades).column(), 1);
    // No widget on the cell means that the editor was closed and not just read.
    EXPECT_EQ(window->grid(Tjbxx::Grades)->indexWidget(current(Tjbxx::Grades)), nullptr);
}

TEST_F(BasicInfoTypedCell, DefineTakesTheOpenPathCellAndStaysOnIt) {
    exec(QStringLiteral("INSERT INTO GSWJ (WJID, WJName, WJPath) VALUES (1,'A卡','a'), (2,'B卡','')"));
    window->show();
    press(Tjbxx::CardTypes, Tjbxx::Edit);
    press(Tjbxx::CardTypes, Tjbxx::Refresh);
    typeInEditor(Tjbxx::CardTypes, 1, 2, QStringLiteral("card"));
    // Cancel declines only the creation of the file. The path typed into the open cell is posted
    // before the question, so it is in the table afterwards.
    prompt.answer(Prompt::Cancel);
    window->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
    // Exactly one prompt: a message about an empty path would mean that the open cell had been
    // ignored.
    EXPECT_EQ(prompt.texts(), QStringList{QStringLiteral("格式文件不存在,要创建新的格式文件吗？")});
    EXPECT_EQ(window->CurFormatName, QStringLiteral("B卡"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT WJPath FROM GSWJ WHERE WJID = 2")).toString(),
              QStringLiteral("card"));
    EXPECT_EQ(current(Tjbxx::CardTypes).row(), 1);
    EXPECT_EQ(current(Tjbxx::CardTypes).column(), 2);
}

// "编辑", "增加", type, "保存": what is typed right after "增加" goes into the new row's first
// editable cell (the code columns are filled by the window).
TEST_F(BasicInfoTypedCell, TypingRightAfterAddFillsTheNewRowsFirstEditableCell) {
    window->show();
    window->activateWindow();
    // Keyboard focus goes only to an active window, so the typing below has to wait for
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const struct {
        Tjbxx::Page page;
        QString typed;
        QString stored;
    } cases[] = {
        {Tjbxx::Grades, u"初一"_s, u"SELECT NJID || '|' || NJName FROM NJZD"_s},
        {Tjbxx::Subjects, u"数学"_s, u"SELECT KMID || '|' || KMName FROM KMZD"_s},
    };
    const QStringList expected{u"01|初一"_s, u"0|数学"_s};
    for (int i = 0; i < 2; ++i) {
        const auto &c = cases[i];
        // The grid has to be on the visible page to take the focus. The first page was saved by
        // the time the second is chosen, so no question interrupts the change.
        window->findChild<QTabWidget *>(u"PageControl1"_s)->setCurrentIndex(c.page);
        press(c.page, Tjbxx::Edit);
        press(c.page, Tjbxx::Add);
        // No cell is selected or opened here: Add itself must have put the cursor in the name
        // column, and the typing then opens the editor.
        QWidget *focus = typeAtCursor(c.typed);
        ASSERT_NE(qobject_cast<QLineEdit *>(focus), nullptr) << "a cell editor has the cursor";
        EXPECT_TRUE(window->grid(c.page)->isAncestorOf(focus));
        press(c.page, Tjbxx::Save);
        EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(u'|').toStdString();
        // The stored code shows that the typed text went into the name and not into the code
        // column: "01|初一" for the grade and "0|数学" for the subject.
        EXPECT_EQ(scalar(c.stored).toString(), expected[i]);
    }
}

TEST_F(BasicInfoTypedCell, CancelDropsTheOpenCell) {
    exec(QStringLiteral("INSERT INTO NJZD (NJID, NJName) VALUES ('01','初一')"));
    window->show();
    press(Tjbxx::Grades, Tjbxx::Edit);
    press(Tjbxx::Grades, Tjbxx::Refresh);
    typeInEditor(Tjbxx::Grades, 0, 1, QStringLiteral("高一"));
    press(Tjbxx::Grades, Tjbxx::Cancel);
    // The editor is closed as well, so no leftover text can be committed later.
    EXPECT_EQ(window->grid(Tjbxx::Grades)->indexWidget(model(Tjbxx::Grades)->index(0, 1)), nullptr);
    EXPECT_EQ(model(Tjbxx::Grades)->pendingRow(), -1);
    EXPECT_EQ(model(Tjbxx::Grades)->index(0, 1).data().toString(), QStringLiteral("初一"));
    // A Save after the Cancel is the real proof: the dropped text must not come back and be
    // stored.
    press(Tjbxx::Grades, Tjbxx::Save);
    EXPECT_EQ(scalar(QStringLiteral("SELECT NJName FROM NJZD")).toString(), QStringLiteral("初一"));
}

} // namespace
