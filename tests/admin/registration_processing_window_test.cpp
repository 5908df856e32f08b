// The registration processing window: grade choice, the four searches with their messages, the
// hand edits the table refuses, emptying, and the bulk character edit over the rows shown.
#include "registration_fixture.h"

#include "admin/bulk_edit_dialog.h"
#include "admin/registration_processing_window.h"
#include "data/data_functions.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "tests/support/choose_item.h"
#include "tests/support/named_child.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/typing.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace registration_fixture;
using namespace Qt::StringLiterals;

namespace {

// Drives the real window through its named controls while a scripted prompt answers and records
// each question or message. The three rows go into xmk1 before the window is built, and no grade
// is chosen yet, so a test that needs rows first calls choose(). Members are destroyed in reverse
// order, which takes the window down before the prompt and the database it uses.
class TbmclTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Inserted as 101, 112, 11, which is neither text nor numeric order, so a sorted grid
        // can't come from insertion order. The number 11 is also too short for the pattern 1**,
        // which lets the tests tell shown rows from stored ones.
        for (const auto &[kh, name] :
             {std::pair{u"101"_s, u"张三"_s}, {u"112"_s, u"李四"_s}, {u"11"_s, u"王五"_s}})
            insertRow(u"xmk1"_s, named(kh, name));
        window = std::make_unique<Tbmcl>();
    }
    template <typename T> T *child(const char *name) { return namedChild<T>(*window, name); }
    QComboBox *grades() { return child<QComboBox>("ComboBox1"); }
    // The byte array made by toLatin1() is a temporary; it lives until the whole return expression
    // is done, so the pointer is still valid during the lookup.
    QToolButton *tool(int i) { return child<QToolButton>(u"ToolButton1_%1"_s.arg(i).toLatin1().constData()); }
    QAbstractItemModel *model() { return window->grid()->model(); }
    void choose(const QString &grade) { chooseItem(grades(), grade); }
    // Reads column 0, the exam number, from top to bottom, so comparing the list checks both which
    // rows are shown and their order.
    QStringList shownNumbers() {
        QStringList out;
        for (int r = 0; r < model()->rowCount(); ++r)
            out << model()->index(r, 0).data().toString();
        return out;
    }
    // The radio button is clicked before the text is set because changing the mode empties and
    // disables boxes of the other modes; text set earlier could be lost.
    void search(const char *radio, const char *edit, const QString &text) {
        child<QRadioButton>(radio)->click();
        child<QLineEdit>(edit)->setText(text);
        child<QPushButton>("BitBtn1")->click();
    }
    void range(const QString &from, const QString &to) {
        child<QRadioButton>("RadioButton3")->click();
        child<QLineEdit>("Edit3")->setText(from);
        child<QLineEdit>("Edit4")->setText(to);
        child<QPushButton>("BitBtn1")->click();
    }
    // Goes through the model as a finished cell edit would. True only means that the model took
    // the text: whether the table accepts the row is decided later, when tool(1) is clicked.
    void type(int row, int column, const QString &text) {
        EXPECT_TRUE(model()->setData(model()->index(row, column), text)) << row << "," << column;
    }

    World world;
    ScriptedPrompt prompt;
    std::unique_ptr<Tbmcl> window;
};

TEST_F(TbmclTest, ChoosingAGradeShowsItsWholeTableInExamNumberOrder) {
    EXPECT_EQ(window->windowTitle(), u"报名信息处理"_s);
    // No grade is preselected, which is why the grid starts without rows.
    EXPECT_EQ(grades()->currentIndex(), -1);
    EXPECT_EQ(model()->rowCount(), 0);
    choose(u"初一"_s);
    // Exam numbers sort as text: 11 is a prefix of 112 and comes right before it, and both follow
    // 101. Numeric order would put 11 first.
    EXPECT_EQ(shownNumbers(), (QStringList{u"101"_s, u"11"_s, u"112"_s}));
    EXPECT_EQ(child<QLabel>("StatusPanel0")->text(), u" 表格显示记录数：3"_s);
    QStringList titles;
    for (int c = 0; c < model()->columnCount(); ++c)
        titles << model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{u"考号"_s, u"姓名"_s, u"备注"_s, u"性别"_s, u"民族"_s, u"政治面貌"_s,
                                   u"考生类别"_s, u"出生年月"_s, u"联系电话"_s}));
    // Nothing was inserted for this grade, so its grid must be empty and not keep the three rows
    // of the grade before. Its table has to exist once the grade is chosen.
    choose(u"初二"_s);
    EXPECT_TRUE(SysTableExists(u"xmk2"_s));
    EXPECT_EQ(model()->rowCount(), 0);
    EXPECT_TRUE(prompt.shown().isEmpty());
}

TEST_F(TbmclTest, EveryToolNeedsAGrade) {
    for (const char *name : {"BitBtn1", "Button1", "Button3", "BitBtn2", "BitBtn3"}) {
        // Cleared on each pass, so that the one expected text can only come from the button just
        // clicked.
        prompt.clear();
        child<QPushButton>(name)->click();
        EXPECT_EQ(prompt.texts(), QStringList{u"请选择要处理的年级名称！"_s}) << name;
    }
}

TEST_F(TbmclTest, APatternSearchShowsTheMatchesAndAnEmptyOneKeepsTheRows) {
    choose(u"初一"_s);
    // Each asterisk stands for exactly one character and the pattern covers the whole number: 101
    // and 112 fit, while 11 has only two characters and drops out.
    search("RadioButton1", "Edit1", u"1**"_s);
    EXPECT_EQ(shownNumbers(), (QStringList{u"101"_s, u"112"_s}));
    EXPECT_EQ(child<QLabel>("StatusPanel0")->text(), u" 表格显示记录数：2"_s);
    EXPECT_TRUE(prompt.shown().isEmpty());

    search("RadioButton1", "Edit1", u"9**"_s);
    EXPECT_EQ(prompt.texts(), QStringList{u"未找到符合条件的记录！"_s});
    EXPECT_EQ(shownNumbers(), (QStringList{u"101"_s, u"112"_s})) << "the previous result again";

    prompt.clear();
    // This name is stored, under number 11, but the pattern search has hidden that row. The name
    // search looks only through the rows shown, so it reports no such name.
    search("RadioButton2", "Edit2", u"王五"_s);
    EXPECT_EQ(prompt.texts(), QStringList{u"没有找到此考生姓名！"_s}) << "not among the rows shown";
    prompt.clear();
    search("RadioButton2", "Edit2", u"李四"_s);
    EXPECT_TRUE(prompt.shown().isEmpty());
    // Row 1 of the narrowed list 101, 112. In the full list the same candidate would be at row 2.
    EXPECT_EQ(window->grid()->currentIndex().row(), 1);
}

TEST_F(TbmclTest, SearchMessages) {
    choose(u"初一"_s);
    // A number without asterisks that isn't found has its own message, different from the one for
    // a pattern without matches. A name made only of spaces counts as not entered.
    const QList<std::tuple<const char *, const char *, QString, QString>> cases = {
        {"RadioButton1", "Edit1", QString(), u"请输入要查询的考号！"_s},
        {"RadioButton1", "Edit1", u"999"_s, u"没有找到此考号！"_s},
        {"RadioButton2", "Edit2", u"  "_s, u"请输入要查询的考生姓名！"_s},
    };
    for (const auto &[radio, edit, text, message] : cases) {
        prompt.clear();
        search(radio, edit, text);
        EXPECT_EQ(prompt.texts(), QStringList{message}) << text.toStdString();
    }
    prompt.clear();
    range(u"120"_s, QString());
    EXPECT_EQ(prompt.texts(), QStringList{u"请输入要查询的考号范围！"_s});
    prompt.clear();
    // Reversed as numbers, since 120 is greater than 99. A comparison as text would take "120" to
    // be the smaller and let the range through.
    range(u"120"_s, u"99"_s);
    EXPECT_EQ(prompt.texts(), QStringList{u"要查询的考号范围不正确，请查证！"_s});
    prompt.clear();
    range(u"200"_s, u"300"_s);
    EXPECT_EQ(prompt.texts(), QStringList{u"未找到符合条件的记录！"_s});
    // Neither the refused ranges nor the one without matches may take rows out of the grid.
    EXPECT_EQ(model()->rowCount(), 3);

    prompt.clear();
    search("RadioButton1", "Edit1", u"112"_s);
    EXPECT_TRUE(prompt.shown().isEmpty());
    // A search for one exact number moves the cursor and doesn't narrow the grid: 112 is at row 2
    // of 101, 11, 112, and would be at row 0 if it were shown alone.
    EXPECT_EQ(window->grid()->currentIndex().row(), 2);
}

TEST_F(TbmclTest, ARangeIsComparedAsNumbers) {
    choose(u"初一"_s);
    // As numbers, 101 and 112 lie between 99 and 120 and 11 lies below. As text nothing could
    // match, because "99" sorts after "120".
    range(u"99"_s, u"120"_s);
    EXPECT_TRUE(prompt.shown().isEmpty());
    EXPECT_EQ(shownNumbers(), (QStringList{u"101"_s, u"112"_s}));
}

TEST_F(TbmclTest, ChoosingASearchModeEnablesOnlyItsBoxes) {
    child<QLineEdit>("Edit1")->setText(u"12"_s);
    child<QRadioButton>("RadioButton3")->click();
    EXPECT_FALSE(child<QLineEdit>("Edit1")->isEnabled());
    EXPECT_TRUE(child<QLineEdit>("Edit1")->text().isEmpty());
    EXPECT_TRUE(child<QLineEdit>("Edit3")->isEnabled());
    EXPECT_TRUE(child<QLineEdit>("Edit4")->isEnabled());
    EXPECT_FALSE(child<QLineEdit>("Edit2")->isEnabled());
    // Typed key by key because setText() bypasses input checks. The letter and the asterisk are
    // dropped and the digits kept, so a range box takes no pattern, unlike Edit1.
    QTest::keyClicks(child<QLineEdit>("Edit3"), u"1a*2"_s);
    EXPECT_EQ(child<QLineEdit>("Edit3")->text(), u"12"_s);
}

TEST_F(TbmclTest, AHandEditTheTableRefusesIsReportedAndStaysTyped) {
    choose(u"初一"_s);
    tool(6)->click();
    tool(3)->click();
    // The new row is the fourth, at index 3. The repeated number 101 is accepted in the cell and
    // is refused only when the row is saved.
    type(3, 0, u"101"_s);
    type(3, 1, u"重复"_s);
    tool(1)->click();
    EXPECT_EQ(prompt.texts(), QStringList{u"姓名库中已有考号“101”，此行未保存！"_s});
    EXPECT_TRUE(tool(1)->isEnabled()) << "still editing";
    EXPECT_EQ(model()->index(3, 1).data().toString(), u"重复"_s);

    prompt.clear();
    type(3, 0, u"120"_s);
    // Five characters against a limit of four. The number has just been corrected to 120, so the
    // length is the only thing left to refuse.
    type(3, 3, u"男女男女男"_s);
    tool(1)->click();
    EXPECT_EQ(prompt.texts(), QStringList{u"“性别”超过4个字符：男女男女男，此行未保存！"_s});

    prompt.clear();
    type(3, 3, u"男"_s);
    tool(1)->click();
    EXPECT_TRUE(prompt.shown().isEmpty());
    // The corrected row is saved without a message, making four rows, and the save tool goes grey
    // because editing has ended.
    EXPECT_EQ(tableRows(u"xmk1"_s).size(), 4);
    EXPECT_FALSE(tool(1)->isEnabled());
}

// "增加" puts the cursor into the new row's exam number: what is typed next goes there.
TEST_F(TbmclTest, TypingRightAfterAddFillsTheNewRowsFirstCell) {
    window->show();
    window->activateWindow();
    // Keyboard focus belongs to the active window, so the test can't go on unless activation
    // succeeded.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    choose(u"初一"_s);
    tool(6)->click();
    tool(3)->click();
    QWidget *cell = typeAtCursor(u"120"_s);
    ASSERT_NE(qobject_cast<QLineEdit *>(cell), nullptr) << "a cell editor has the cursor";
    EXPECT_TRUE(window->grid()->isAncestorOf(cell));
    EXPECT_EQ(window->grid()->currentIndex(), model()->index(3, 0));
    // Tab finishes the number cell and moves on to the next one, the name, where the following
    // text is typed.
    QTest::keyClick(cell, Qt::Key_Tab);
    typeAtCursor(u"赵六"_s);
    tool(1)->click();
    EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(u'|').toStdString();
    const QList<Row> rows = tableRows(u"xmk1"_s);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                            [](const Row &r) { return r.kh == u"120"_s && r.ksname == u"赵六"_s; }));
}

TEST_F(TbmclTest, EmptyingClearsTheWholeTableNotOnlyTheRowsShown) {
    choose(u"初一"_s);
    // Narrows the grid to two of the three rows first, so that emptying the table can be told from
    // deleting what is shown.
    search("RadioButton1", "Edit1", u"1**"_s);
    prompt.answer(ScriptedPrompt::PressReturn{});
    child<QPushButton>("BitBtn4")->click();
    EXPECT_EQ(prompt.last().defaultButton, Prompt::Cancel);
    EXPECT_EQ(tableRows(u"xmk1"_s).size(), 3);
    prompt.answer(Prompt::Ok);
    child<QPushButton>("BitBtn4")->click();
    // The prompt isn't cleared between the two clicks, so the question appears twice: once
    // cancelled with all three rows kept, once accepted.
    EXPECT_EQ(prompt.texts(),
              (QStringList{u"你确定要清空此年级的姓名库的吗？"_s, u"你确定要清空此年级的姓名库的吗？"_s}));
    EXPECT_TRUE(tableRows(u"xmk1"_s).isEmpty());
    EXPECT_EQ(model()->rowCount(), 0);
}

// Return at the question before a row is deleted answers its default, Cancel: the row stays, in the
// grid and in the table.
TEST_F(TbmclTest, ReturnAtTheDeleteQuestionKeepsTheRow) {
    choose(u"初一"_s);
    tool(6)->click();
    const QStringList before = shownNumbers();
    ASSERT_EQ(before.size(), 3);
    window->grid()->setCurrentIndex(model()->index(1, 0));
    prompt.answer(ScriptedPrompt::PressReturn{});
    tool(4)->click();
    ASSERT_EQ(prompt.texts(), QStringList{u"删除当前记录？"_s});
    EXPECT_EQ(prompt.last().defaultButton, Prompt::Cancel);
    EXPECT_EQ(shownNumbers(), before);
    tool(1)->click(); // saving now writes whatever the question let through
    EXPECT_EQ(tableRows(u"xmk1"_s).size(), 3);
}

TEST_F(TbmclTest, EscAndTheCloseButtonCloseAndClosingClosesTheDataset) {
    choose(u"初一"_s);
    window->show();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(world.dm().xmk->isOpen());
    // Closing leaves the window object alive, so the same one is used for the close button, with
    // the grade chosen again first.
    choose(u"初一"_s);
    window->show();
    child<QPushButton>("Button2")->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(world.dm().xmk->isOpen());
}

// Runs f on the modal dialog once it is shown, then lets the opener go on.
template <typename F> void onModal(F f) {
    // Has to be called before the click that opens the dialog, since that click doesn't return
    // until the dialog closes; the timer fires inside the dialog's own event loop. f is captured
    // by copy because this function has returned by then.
    QTimer::singleShot(0, [f] {
        auto *dialog = qobject_cast<TFormzfxg *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        f(*dialog);
        dialog->close();
    });
}

TEST_F(TbmclTest, PrintingPreviewsTheGridAsItStands) {
    choose(u"初一"_s);
    QString shown;
    // Recognised by object name, as the preview isn't the dialog type that onModal() expects.
    // Capturing the local by reference works because the click below returns only after the
    // preview has closed.
    QTimer::singleShot(0, [&shown] {
        QWidget *preview = QApplication::activeModalWidget();
        ASSERT_NE(preview, nullptr);
        shown = preview->objectName();
        preview->close();
    });
    child<QPushButton>("Button1")->click();
    EXPECT_EQ(shown, u"reportPreview"_s);
    EXPECT_TRUE(prompt.shown().isEmpty());
}

TEST_F(TbmclTest, TheBulkEditChangesTheRowsShownAndTheGridShowsThem) {
    choose(u"初一"_s);
    search("RadioButton1", "Edit1", u"1**"_s);
    onModal([this](TFormzfxg &d) {
        // This Edit1 belongs to the dialog and shows the grade name; the Edit1 of the window
        // behind it holds the search pattern.
        EXPECT_EQ(namedChild<QLineEdit>(d, "Edit1")->text(), u"初一"_s);
        namedChild<QRadioButton>(d, "RadioButton3")->click();
        EXPECT_FALSE(namedChild<QLineEdit>(d, "edit3")->isEnabled());
        namedChild<QLineEdit>(d, "Edit9")->setText(u"1"_s);
        // The spaces around the 0 are trimmed before it is inserted at position 1, so 101 becomes
        // 0101 with no blanks in it.
        namedChild<QLineEdit>(d, "Edit10")->setText(u" 0 "_s);
        prompt.answer(Prompt::Ok);
        namedChild<QPushButton>(d, "Button1")->click();
    });
    child<QPushButton>("Button3")->click();
    EXPECT_EQ(prompt.texts(), (QStringList{u"您确定要更新数据吗？"_s, u"数据更新完成！"_s}));
    // Neither new number fits the pattern 1** any more, yet both rows stay in the grid with their
    // new values.
    EXPECT_EQ(shownNumbers(), (QStringList{u"0101"_s, u"0112"_s}));
    QStringList stored;
    for (const Row &r : tableRows(u"xmk1"_s))
        stored << r.kh;
    // Number 11 was hidden by the search and is therefore unchanged in the table.
    EXPECT_EQ(stored, (QStringList{u"0101"_s, u"0112"_s, u"11"_s}));
}

TEST_F(TbmclTest, BulkEditMessages) {
    choose(u"初一"_s);
    window->grid()->setCurrentIndex(model()->index(1, 0)); // 11: two positions
    // The prompt is never cleared here, so the list checked at the end follows the clicks one by
    // one. Each click leaves a single thing missing or wrong, and the mode is switched before its
    // own checks are tried.
    onModal([this](TFormzfxg &d) {
        auto click = [&d] { namedChild<QPushButton>(d, "Button1")->click(); };
        auto set = [&d](const char *name, const QString &text) {
            namedChild<QLineEdit>(d, name)->setText(text);
        };
        click();
        namedChild<QRadioButton>(d, "RadioButton2")->click();
        set("Edit5", u"1"_s);
        click();
        set("Edit6", u"3"_s);
        click(); // past the selected row's value
        set("Edit6", u"2"_s);
        // Positions 1 to 2 now fit the selected number 11, so the check moves on to the
        // replacement text, which is still empty.
        click();
        namedChild<QRadioButton>(d, "RadioButton3")->click();
        click();
        namedChild<QRadioButton>(d, "RadioButton4")->click();
        set("Edit11", u"1"_s);
        click();
        // Switches from the exam number to the name. Positions count bytes of the Chinese code
        // page, two to a character, so deleting one is refused as out of range and deleting two
        // gets as far as the question.
        namedChild<QComboBox>(d, "CBzd")->setCurrentIndex(1);
        set("Edit12", u"1"_s); // half of 张
        click();
        set("Edit12", u"2"_s);
        prompt.answer(Prompt::Cancel);
        click();
    });
    child<QPushButton>("Button3")->click();
    EXPECT_EQ(prompt.texts(),
              (QStringList{u"请添写完整字符！"_s, u"请添写完整起始位与终止位！"_s, u"范围超界，请查证！"_s,
                           u"请添写完整字符！"_s, u"请输入完整要插入的字符位置与字符！"_s,
                           u"请输入完整要删除的字符位置与个数！"_s, u"范围超界，请查证！"_s,
                           u"您确定要更新数据吗？"_s}));
    EXPECT_EQ(tableRows(u"xmk1"_s).value(0).ksname, u"张三"_s) << "cancelled: nothing changed";
}

} // namespace
