// The machine-marking window driven through its widgets, with the prompts answered by script.
#include "marking_fixture.h"

#include "data/sql.h"
#include "reading/marking_window.h"
#include "tests/support/choose_item.h"
#include "tests/support/named_child.h"
#include "tests/support/scripted_prompt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using namespace marking_fixture;

// Each test gets a fresh world, prompt script and window. Widgets are found by object name, and
// answers are queued on the prompt before the click that asks for them.
class MarkingWindow : public ::testing::Test {
protected:
    void SetUp() override { window = std::make_unique<TFormyj>(); }
    template <typename T> T *w(const char *name) { return namedChild<T>(*window, name); }
    void choose(const char *comboName, const QString &text) { chooseItem(w<QComboBox>(comboName), text); }
    // The grade goes first: a subject chosen without a grade is refused and the box is reset.
    void chooseMaths() {
        choose("ComboBoxNJ", QStringLiteral("初一"));
        choose("ComboBoxKM", QStringLiteral("数学"));
    }
    // Inserts straight into cj1, past the window, then opens InsertCJB again so that the grid has
    // the new rows. Callers choose maths first. Each row gets paper A and a zgf of 1, which the
    // scoring test finds again in its total.
    void addRows(const QStringList &numbers) {
        for (const QString &kh : numbers)
            sql::exec(world.gradedb(),
                      u"insert into cj1 (kh, gsbz, da, zgf) values (?, 'A卷', 'ABCDHABCDK', 1)"_s, {kh});
        Tdm::instance().InsertCJB->open();
    }
    QStringList numbers() { return world.rows(u"select kh from cj1 order by kh"_s); }

    // The window is declared last so that it is destroyed first, while the database and the prompt
    // it uses still exist. Both also exist before SetUp builds it, so prompts raised during
    // construction are recorded.
    World world;
    ScriptedPrompt prompt;
    std::unique_ptr<TFormyj> window;
};

TEST_F(MarkingWindow, ShowsGradesSubjectsAndTheChecksOfPlacedElements) {
    EXPECT_EQ(w<QComboBox>("ComboBoxNJ")->count(), 1);
    EXPECT_EQ(w<QComboBox>("ComboBoxKM")->itemText(2), QStringLiteral("理综"));
    EXPECT_TRUE(w<QCheckBox>("Checkjcbj")->isEnabled());
    EXPECT_TRUE(w<QCheckBox>("Checkpdnj")->isEnabled());
    EXPECT_TRUE(w<QCheckBox>("Checkjcsxh")->isEnabled());
    EXPECT_EQ(w<QLineEdit>("editBEGIN")->maxLength(), 3);
    EXPECT_EQ(w<QLineEdit>("EditSZ")->maxLength(), 7);
    EXPECT_FALSE(w<QCheckBox>("CBqk")->isEnabled());
    EXPECT_FALSE(w<QCheckBox>("CheckAUjcnj")->isEnabled());
    EXPECT_TRUE(w<QCheckBox>("CheckBoxGZDK")->isChecked());
    EXPECT_EQ(prompt.texts(), QStringList{});
}

TEST_F(MarkingWindow, PlacedElementsOnlyOfferTheirChecks) {
    // The placed elements are read when a window is built, so the change shows in a second window
    // and not in the fixture's own.
    sql::exec(world.sysdb(), u"update KHDY set KHPosition = null where ysmc = '班级代码'"_s);
    sql::exec(world.sysdb(), u"update KHDY set KHPosition = 1 where ysmc = '顺序号'"_s);
    TFormyj other;
    EXPECT_FALSE(other.findChild<QCheckBox *>(u"Checkjcbj"_s)->isEnabled());
    EXPECT_TRUE(other.findChild<QCheckBox *>(u"Checkjcsxh"_s)->isEnabled());
}

TEST_F(MarkingWindow, AnElementListThatCannotBeFilledSaysSoAsInformation) {
    // A length that is not a number makes the element list fail.
    sql::exec(world.sysdb(), u"update KHDY set KHLength = ' 2x' where ysmc = '班级代码'"_s);
    prompt.clear();
    TFormyj other;
    ASSERT_EQ(prompt.texts(), QStringList{u"考号无素表异常！"_s});
    // 32767 is the default maximum length of a QLineEdit, so no limit was set here; with a
    // readable list the same box takes 7.
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Information);
    // The rest of the window's setup still ran: the exam-number box takes any length.
    EXPECT_EQ(other.findChild<QLineEdit *>(u"EditSZ"_s)->maxLength(), 32767);
}

TEST_F(MarkingWindow, SubjectNeedsAGradeAndASettingsRow) {
    choose("ComboBoxKM", QStringLiteral("数学"));
    EXPECT_EQ(prompt.texts(), QStringList{u"请选择要录入的年级!"_s});
    EXPECT_EQ(w<QComboBox>("ComboBoxKM")->currentIndex(), -1);

    choose("ComboBoxNJ", QStringLiteral("初一"));
    EXPECT_TRUE(w<QCheckBox>("CheckXMK")->isEnabled());
    EXPECT_TRUE(w<QCheckBox>("CheckXMK")->isChecked());
    // The fixture has no settings row for this subject: the choice is undone, the box returns to
    // no selection and subject() stays empty.
    choose("ComboBoxKM", QStringLiteral("物理"));
    EXPECT_EQ(prompt.texts().last(), NoCardForSubject);
    EXPECT_EQ(w<QComboBox>("ComboBoxKM")->currentIndex(), -1);
    EXPECT_FALSE(window->subject());

    choose("ComboBoxKM", QStringLiteral("数学"));
    ASSERT_TRUE(window->subject());
    EXPECT_EQ(window->subject()->cardFormatName, QStringLiteral("mark"));
    EXPECT_TRUE(w<QCheckBox>("CBqk")->isEnabled());
    EXPECT_EQ(w<QLineEdit>("Editdkzs")->text(), QStringLiteral("0"));
    EXPECT_EQ(w<QTableView>("DBGrid1")->model()->headerData(6, Qt::Horizontal).toString(),
              QStringLiteral("试卷类型"));
}

// Six attempts to reach page 2: five are refused, each for the next missing option and with its
// own prompt, and the sixth succeeds. The list of prompts at the end therefore also proves the
// order of the checks.
TEST_F(MarkingWindow, PageChangeIsRefusedUntilTheOptionsAreComplete) {
    auto *pages = w<QTabWidget>("PageControl1");
    pages->setCurrentIndex(2);
    EXPECT_EQ(pages->currentIndex(), 0);
    choose("ComboBoxNJ", QStringLiteral("初一"));
    pages->setCurrentIndex(2);
    EXPECT_EQ(pages->currentIndex(), 0);
    choose("ComboBoxKM", QStringLiteral("数学"));
    w<QCheckBox>("Checkjcsz")->setChecked(true);
    pages->setCurrentIndex(2);
    w<QLineEdit>("EditSZ")->setText(u"01"_s);
    w<QCheckBox>("Checkjcsxh")->setChecked(true);
    w<QLineEdit>("editBEGIN")->setText(u"5"_s);
    pages->setCurrentIndex(2);
    // The range 5 to 4 runs backwards and is refused; 5 to 5 is accepted below, so both ends may
    // be equal.
    w<QLineEdit>("EditEND")->setText(u"4"_s);
    pages->setCurrentIndex(2);
    EXPECT_EQ(pages->currentIndex(), 0);
    w<QLineEdit>("EditEND")->setText(u"5"_s);
    pages->setCurrentIndex(2);
    EXPECT_EQ(pages->currentIndex(), 2);
    EXPECT_EQ(prompt.texts(),
              (QStringList{u"请选择要录入的年级!"_s, u"请选择要录入的科目!"_s, u"请输入要检测的数值!"_s,
                           u"请输入完整要检测的顺序号!"_s, u"顺序号设置错误，请查证!"_s}));
    // Clearing a check empties its box.
    w<QCheckBox>("Checkjcsz")->setChecked(false);
    EXPECT_TRUE(w<QLineEdit>("EditSZ")->text().isEmpty());
    EXPECT_FALSE(w<QLineEdit>("EditSZ")->isEnabled());
}

TEST_F(MarkingWindow, ReadingWithoutAReaderModelSaysSo) {
    chooseMaths();
    w<QPushButton>("BitBtn2")->click();
    EXPECT_EQ(prompt.texts(), QStringList{u"请先选择阅读机类型，再进行读卡"_s});
}

TEST_F(MarkingWindow, ScoringAnEmptyTableAsksForAnswers) {
    chooseMaths();
    w<QPushButton>("BitBtn3")->click();
    EXPECT_EQ(prompt.texts(), QStringList{u"请录入学生答案！"_s});
}

TEST_F(MarkingWindow, ScoringScoresAndRanks) {
    chooseMaths();
    addRows({u"0101001"_s, u"0102001"_s});
    w<QPushButton>("BitBtn3")->click();
    EXPECT_EQ(prompt.texts(), QStringList{u"判分完毕！"_s});
    EXPECT_EQ(prompt.last().title, QStringLiteral("提示"));
    EXPECT_TRUE(w<QLabel>("Label8")->isHidden());
    // The total 21 is kgf 20 plus the zgf of 1 from addRows. The rows have different bjdm values,
    // so each is first there; in njmc they tie at 21 and share rank 1.
    EXPECT_EQ(world.rows(u"select kh, bjdm, kgf, zcj, bjmc, njmc from cj1 order by kh"_s),
              (QStringList{u"0101001|01|20|21|1|1"_s, u"0102001|02|20|21|1|1"_s}));
}

TEST_F(MarkingWindow, ScoringWithoutTheKeyOfAPaperReportsIt) {
    chooseMaths();
    addRows({u"0101001"_s});
    // Empties the key table of paper A, the paper addRows gives its rows. The name needs its
    // quotes because it begins with a digit.
    sql::exec(world.gradedb(), u"delete from \"1A\""_s);
    w<QPushButton>("BitBtn3")->click();
    EXPECT_EQ(prompt.texts(), QStringList{u"请设置标准答案！"_s});
    EXPECT_EQ(world.rows(u"select kgf from cj1"_s), QStringList{u"~"_s});
}

// Goes through the four ways to delete on one shrinking table, so each step depends on the rows
// the step before it left. The panel is hidden after the first deletion, but click() works on a
// hidden button as long as it is enabled.
TEST_F(MarkingWindow, DeletingRows) {
    chooseMaths();
    addRows({u"0101001"_s, u"0101002"_s, u"0101011"_s, u"0102001"_s, u"0102002"_s, u"0102003"_s});
    w<QPushButton>("Button1")->click();
    EXPECT_FALSE(w<QWidget>("P")->isHidden());

    // A pattern: each "*" one character, covering the whole number.
    w<QRadioButton>("R2")->setChecked(true);
    // With no pattern typed, nothing is deleted and the panel stays open for another try.
    w<QPushButton>("SpeedButton1")->click();
    EXPECT_EQ(prompt.texts().last(), QStringLiteral("请输入指定删除的考号！"));
    EXPECT_FALSE(w<QWidget>("P")->isHidden());
    w<QLineEdit>("E1")->setText(u"0101*01"_s);
    prompt.answer(Prompt::Ok);
    w<QPushButton>("SpeedButton1")->click();
    EXPECT_EQ(numbers(), (QStringList{u"0101002"_s, u"0101011"_s, u"0102001"_s, u"0102002"_s, u"0102003"_s}));
    EXPECT_TRUE(w<QWidget>("P")->isHidden());
    EXPECT_EQ(w<QLineEdit>("Editdkzs")->text(), QStringLiteral("5"));

    // A range, compared as text; Cancel deletes nothing.
    w<QRadioButton>("R3")->setChecked(true);
    // Of the five rows left, 0101011, 0102001 and 0102002 lie in this range, both ends included;
    // 0101002 and 0102003 remain.
    w<QLineEdit>("E2")->setText(u"0101011"_s);
    w<QLineEdit>("E3")->setText(u"0102002"_s);
    prompt.answer(Prompt::Cancel);
    w<QPushButton>("SpeedButton1")->click();
    EXPECT_EQ(numbers().size(), 5);
    prompt.answer(Prompt::Ok);
    w<QPushButton>("SpeedButton1")->click();
    EXPECT_EQ(numbers(), (QStringList{u"0101002"_s, u"0102003"_s}));

    // The current row.
    w<QRadioButton>("R1")->setChecked(true);
    auto *grid = w<QTableView>("DBGrid1");
    // Row 1 is the second of the two rows left, 0102003. The refused deletion leaves it current,
    // so the second click asks about the same number.
    grid->setCurrentIndex(grid->model()->index(1, 0));
    // Return presses the default button, which is Cancel here, so a stray key cannot confirm a
    // deletion.
    prompt.answer(ScriptedPrompt::PressReturn{});
    w<QPushButton>("SpeedButton1")->click();
    EXPECT_EQ(prompt.shown().last().defaultButton, Prompt::Cancel);
    EXPECT_EQ(numbers(), (QStringList{u"0101002"_s, u"0102003"_s})) << "Return deletes nothing";
    prompt.answer(Prompt::Ok);
    w<QPushButton>("SpeedButton1")->click();
    EXPECT_EQ(prompt.shown().last().text, QStringLiteral("确定要删除考号:0102003 的记录吗？"));
    EXPECT_EQ(numbers(), (QStringList{u"0101002"_s}));

    // Everything.
    w<QRadioButton>("R4")->setChecked(true);
    prompt.answer(ScriptedPrompt::PressReturn{});
    w<QPushButton>("SpeedButton1")->click();
    EXPECT_EQ(prompt.shown().last().defaultButton, Prompt::Cancel);
    EXPECT_EQ(numbers(), QStringList{u"0101002"_s}) << "Return deletes nothing";
    prompt.answer(Prompt::Ok);
    w<QPushButton>("SpeedButton1")->click();
    EXPECT_EQ(prompt.shown().last().text, QStringLiteral("确定要删除全部记录吗？"));
    EXPECT_EQ(numbers(), QStringList{});
    // With the table empty, the window asks for answers instead of a confirmation.
    w<QPushButton>("SpeedButton1")->click();
    EXPECT_EQ(prompt.texts().last(), QStringLiteral("请录入学生答案！"));
}

TEST_F(MarkingWindow, GridEditsOnlyTheTypedColumns) {
    chooseMaths();
    addRows({u"0101001"_s});
    QAbstractItemModel *model = w<QTableView>("DBGrid1")->model();
    // Only the subjective score is typed by hand; the total is computed by scoring, and the
    // answers must not change in the grid.
    EXPECT_TRUE(model->flags(model->index(0, 4)) & Qt::ItemIsEditable) << "主观分";
    EXPECT_FALSE(model->flags(model->index(0, 5)) & Qt::ItemIsEditable) << "总成绩";
    EXPECT_FALSE(model->flags(model->index(0, 7)) & Qt::ItemIsEditable) << "答案";
}

} // namespace

namespace {

// Enter in the grid writes the typed score and moves to the next row, as the clerk types a column
// of subjective scores.
TEST_F(MarkingWindow, EnterInTheGridWritesTheRowAndMovesDown) {
    chooseMaths();
    addRows({u"0101001"_s, u"0101002"_s, u"0101003"_s});
    auto *grid = w<QTableView>("DBGrid1");
    window->show();
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 4)); // 主观分
    grid->edit(grid->currentIndex());
    // The line edit exists only while a cell is being edited, so it can be looked up only after
    // edit().
    auto *editor = grid->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("7"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Qt's item delegate commits and closes the editor through a queued call after Return, so the
    // events must run before the database and the current row are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(world.rows(u"select zgf from cj1 where kh = '0101001'"_s), QStringList{u"7"_s});
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(grid->currentIndex().column(), 4);

    // No editor is open now: Enter on the grid itself must move down as well, from row 1 to row 2,
    // the last of three.
    QTest::keyClick(grid, Qt::Key_Enter);
    EXPECT_EQ(grid->currentIndex().row(), 2);
    QTest::keyClick(grid, Qt::Key_Enter);
    EXPECT_EQ(grid->currentIndex().row(), 2) << "the last row stays";
}

} // namespace

namespace {

// Rows the grid cannot read are reported once with the database's text, after the grid has asked
// (not in the middle of painting it).
TEST_F(MarkingWindow, GridRowsThatCannotBeReadAreReportedOnce) {
    chooseMaths();
    addRows({u"0101001"_s, u"0101002"_s});
    prompt.clear();
    // Takes the table away after the grid has counted its rows, so the model still has rows 0 and
    // 1 but reading them fails.
    sql::exec(world.gradedb(), u"alter table cj1 rename to cj1_away"_s);
    QAbstractItemModel *model = w<QTableView>("DBGrid1")->model();
    // Three failed reads, row 0 twice, give invalid data and no prompt yet. The report waits for
    // the event loop, where the three become one message.
    for (int row : {0, 1, 0})
        EXPECT_FALSE(model->index(row, 0).data().isValid());
    EXPECT_TRUE(prompt.shown().isEmpty());
    prompt.answer(Prompt::Ok);
    QCoreApplication::processEvents();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Error);
    EXPECT_TRUE(prompt.last().text.contains(QStringLiteral("cj1"))) << prompt.last().text.toStdString();
}

} // namespace
