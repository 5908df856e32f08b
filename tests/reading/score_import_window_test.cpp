// The score import window and the subjective-score window's import button: the real windows,
// their questions answered by the scripted prompt, and the import wizard driven while it is modal.
#include "subjective_fixture.h"

#include "platform/files/dbf_file.h"
#include "reading/score_import_window.h"
#include "reading/subjective_scores.h"
#include "reading/subjective_window.h"
#include "tests/support/choose_item.h"
#include "tests/support/named_child.h"
#include "tests/support/when_modal.h"
#include "transfer/import_wizard_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using subjective_fixture::addScoreRows;
using subjective_fixture::WindowWorld;
using namespace Qt::StringLiterals;

namespace {

// Drives a modal import wizard: opens the DBF table at path and maps columns onto boxes (box
// object name to source column), then imports; when cancelAfter, closes it after the import.
struct WizardRun {
    QString objectName; // the wizard's object name, as found
    QString title;      // its welcome line
    QStringList hints;  // the lines of its hints group
    // Stays false when the wizard has no class box, as well as when that box is read-only.
    bool classBoxTyped = false;
};

// Call this before the click that opens the wizard: that click blocks while the dialog is modal,
// so the steps have to be waiting already. Both the prompt and a non-null seen are used after this
// function has returned, so they must outlive the click.
void driveWizard(const QString &path, const QList<std::pair<const char *, QString>> &boxes,
                 ScriptedPrompt &prompt, WizardRun *seen = nullptr, bool cancelAfter = false) {
    // The path, the box list and the flags are captured by copy because the caller's arguments,
    // often temporaries, are gone by the time the wizard opens. The prompt is shared by reference,
    // so its answers and recorded texts are the test's own.
    whenModal([=, &prompt](QWidget *w) {
        if (seen) {
            seen->objectName = w->objectName();
            seen->title = namedChild<QLabel>(*w, "Label1")->text();
            for (const QGroupBox *g : w->findChildren<QGroupBox *>())
                if (g->title() == u"操作提示："_s)
                    for (const QLabel *l : g->findChildren<QLabel *>())
                        seen->hints << l->text();
            // A plain findChild with a null check, since this driver also runs against a wizard
            // that may not have a class box.
            if (auto *bj = w->findChild<QLineEdit *>(u"Editbj"_s))
                seen->classBoxTyped = !bj->isReadOnly();
        }
        namedChild<QRadioButton>(*w, "RadioButton3")->click();
        namedChild<QPushButton>(*w, "BitBtn2")->click();
        // The path is queued before the button is clicked, because the click asks for the file at
        // once and takes the next scripted answer. Queuing it here, with the wizard already open,
        // also keeps it behind an answer the test queued for the clearing question.
        prompt.answer(path);
        namedChild<QToolButton>(*w, "SpeedButton1")->click();
        namedChild<QPushButton>(*w, "BitBtn2")->click();
        // The column names are set directly instead of being double-clicked from the list. setText
        // also works on a read-only box, so a successful mapping says nothing about whether a user
        // could type there; classBoxTyped records that.
        for (const auto &[box, column] : boxes)
            namedChild<QLineEdit>(*w, box)->setText(column);
        namedChild<QPushButton>(*w, "BitBtn3")->click();
        // A refused import leaves the wizard open, and the click that opened it would then never
        // return. The visibility check leaves alone a wizard that has already closed itself after
        // a successful import.
        if (cancelAfter && w->isVisible())
            namedChild<QPushButton>(*w, "BitBtn4")->click();
    });
}

class ScoreImportWindow : public ::testing::Test {
protected:
    // Built here and not in a member initializer, so the world with its scripted prompt exists
    // before the window does.
    void SetUp() override { window = std::make_unique<TFormDR>(); }
    template <typename T> T *child(const char *name) { return namedChild<T>(*window, name); }
    void choose(const char *comboName, const QString &text) { chooseItem(child<QComboBox>(comboName), text); }
    // Grade first: a subject chosen without a grade is dropped again. With this pair the scores
    // land in table cj1, which stored() reads.
    void chooseMaths() {
        choose("ComboBoxNJ", u"一年级"_s);
        choose("ComboBoxKM", u"数学"_s);
    }
    // Looks the child up as QAbstractButton so that one helper serves both push buttons and the
    // check box.
    void click(const char *name) { child<QAbstractButton>(name)->click(); }
    // A DBF table of four examinees of two classes.
    QString scores() {
        // The data is picked for the ranking checks: two equal scores of 60 in different classes,
        // one empty score, and a class rank of 5 throughout, which no computed rank in this group
        // equals. A 5 read back therefore came from the file.
        const QString path = dir.filePath(u"scores.dbf"_s);
        dbf::write(path, {u"KH"_s, u"XM"_s, u"BJ"_s, u"CJ"_s, u"BJMC"_s},
                   {{u"0101001"_s, u"甲"_s, u"01"_s, u"70"_s, u"5"_s},
                    {u"0101002"_s, u"乙"_s, u"01"_s, u"60"_s, u"5"_s},
                    {u"0102001"_s, u"丙"_s, u"02"_s, u"60"_s, u"5"_s},
                    {u"0102002"_s, u"丁"_s, u"02"_s, u""_s, u"5"_s}});
        return path;
    }
    // No box is filled for the year rank, so njmc stays NULL, shown as ~, unless ranking runs.
    const QList<std::pair<const char *, QString>> mapping = {{"Editkh", u"KH"_s},
                                                             {"Editxm", u"XM"_s},
                                                             {"Editbj", u"BJ"_s},
                                                             {"Editcj", u"CJ"_s},
                                                             {"Editbjmc", u"BJMC"_s}};
    QStringList stored() {
        return world.gradeRows(u"select kh, xm, bjdm, zcj, bjmc, njmc from cj1 order by kh"_s);
    }

    // Declared first and so destroyed last: the window goes before the directory and the world it
    // works with.
    WindowWorld world;
    QTemporaryDir dir;
    std::unique_ptr<TFormDR> window;
};

TEST_F(ScoreImportWindow, BuiltWithItsControlsAndAsksForGradeAndSubject) {
    EXPECT_EQ(window->objectName(), u"FormDR"_s);
    EXPECT_EQ(window->windowTitle(), u"导入成绩"_s);
    EXPECT_EQ(child<QComboBox>("ComboBoxNJ")->count(), 1);
    EXPECT_EQ(child<QComboBox>("ComboBoxKM")->count(), 3);
    EXPECT_EQ(child<QCheckBox>("CheckAT")->text(), u"自动进行排名处理(&A)"_s);
    EXPECT_TRUE(child<QCheckBox>("CheckAT")->isChecked());
    EXPECT_EQ(child<QPushButton>("BitBtn2")->text(), u"导入向导(&D)"_s);
    EXPECT_EQ(child<QPushButton>("BitBtn1")->text(), u"关闭(&X)"_s);
    auto *rank = child<QPushButton>("BitBtn3");
    EXPECT_EQ(rank->text(), u"重新排名(&P)"_s);
    EXPECT_FALSE(rank->isEnabled());
    click("CheckAT");
    EXPECT_TRUE(rank->isEnabled()) << "ranking on request only while automatic ranking is off";
    click("CheckAT");
    EXPECT_FALSE(rank->isEnabled());

    // No grade is chosen yet, so the subject falls back to no selection and the first of the two
    // messages appears. The click on the import button then brings the second.
    choose("ComboBoxKM", u"数学"_s);
    EXPECT_EQ(child<QComboBox>("ComboBoxKM")->currentIndex(), -1);
    click("BitBtn2");
    EXPECT_EQ(world.prompt.texts(),
              QStringList({u"请选择您要导入的年级！"_s, u"请选择您要导入的年级及科目！"_s}));
}

TEST_F(ScoreImportWindow, ImportIntoANewTableCreatesItAndRanksAfterwards) {
    chooseMaths();
    WizardRun seen;
    // The wizard run must be set up before the click below, which does not return until the wizard
    // has closed.
    driveWizard(scores(), mapping, world.prompt, &seen);
    click("BitBtn2");
    EXPECT_EQ(seen.objectName, u"FormdataCJinput"_s);
    EXPECT_TRUE(seen.classBoxTyped) << "the class box takes a typed column name";
    // No clearing question for the table just created.
    EXPECT_EQ(world.prompt.texts(),
              QStringList(
                  {u"数据导入成功！\n新增 4 行，更新 0 行，跳过 0 行（考号为空）。"_s, u"排名处理完成！"_s}));
    // The imported 5s are overwritten. The two 60s share year rank 2, so the empty score comes
    // fourth, not third; within class 02 the 60 is first and the empty score second.
    EXPECT_EQ(stored(), QStringList({u"0101001|甲|01|70|1|1"_s, u"0101002|乙|01|60|2|2"_s,
                                     u"0102001|丙|02|60|1|2"_s, u"0102002|丁|02|~|2|4"_s}));
}

TEST_F(ScoreImportWindow, TheWizardWantsTheExamNumberAndTheScore) {
    chooseMaths();
    // The score box is left out, so the import is refused and the wizard has to be closed by the
    // driver. The missing success and ranking messages show that nothing followed the refusal.
    driveWizard(scores(), {{"Editkh", u"KH"_s}, {"Editxm", u"XM"_s}}, world.prompt, nullptr, true);
    click("BitBtn2");
    EXPECT_EQ(world.prompt.texts(), QStringList{u"请选择导入成绩库必须的考号与成绩字段！"_s});
    EXPECT_EQ(stored(), QStringList());
}

// The table starts with one exam number that is in the file, 0101001, and one that is not,
// 0109001. Yes drops 0109001, No keeps it beside the four imported rows, and in both cases 0101001
// takes the file's score of 70.
TEST_F(ScoreImportWindow, TheClearingQuestionDecidesBetweenReplaceUpdateAndStop) {
    const QStringList kept = {u"0101001|~|01|30|~|~"_s, u"0109001|~|09|40|~|~"_s};
    const struct {
        const char *label;
        ScriptedPrompt::Answer answer;
        bool stops;
        QStringList rows;
    } cases[] = {
        {"Yes",
         Prompt::Yes,
         false,
         {u"0101001|甲|01|70|5|~"_s, u"0101002|乙|01|60|5|~"_s, u"0102001|丙|02|60|5|~"_s,
          u"0102002|丁|02|~|5|~"_s}},
        {"No",
         Prompt::No,
         false,
         {u"0101001|甲|01|70|5|~"_s, u"0101002|乙|01|60|5|~"_s, u"0102001|丙|02|60|5|~"_s,
          u"0102002|丁|02|~|5|~"_s, u"0109001|~|09|40|~|~"_s}},
        {"Cancel", Prompt::Cancel, true, kept},
        // Return answers the default, Cancel: the rows stay as they were.
        {"Return", ScriptedPrompt::PressReturn{}, true, kept},
    };
    click("CheckAT"); // no ranking: the mapped class ranks stay
    chooseMaths();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        world.grade();
        // Each case starts again from the same two rows, because a case that imports changes the
        // table for the next one.
        world.gradeRows(u"drop table if exists cj1"_s);
        addScoreRows(world.grade(), u"1"_s, {u"0101001|01|~|~|30"_s, u"0109001|09|~|~|40"_s});
        world.prompt.clear();
        // Queued ahead of the file path, since the clearing question comes before the wizard.
        world.prompt.answer(c.answer);
        // When the answer stops the import no wizard opens, so none is driven.
        if (!c.stops)
            driveWizard(scores(), mapping, world.prompt);
        click("BitBtn2");
        // Fatal on purpose: first() on an empty list is undefined.
        ASSERT_FALSE(world.prompt.shown().isEmpty());
        const ScriptedPrompt::Shown &question = world.prompt.shown().first();
        EXPECT_EQ(question.text, u"成绩库中已有数据，请确定是否清除？\n点击[是]，系统将做无还原性删除！\n"
                                 "点击[否]，重考号的考生成绩将更新并加入成绩。"_s);
        EXPECT_EQ(question.icon, Prompt::Icon::Question);
        EXPECT_EQ(question.buttons, Prompt::Yes | Prompt::No | Prompt::Cancel);
        EXPECT_EQ(question.defaultButton, Prompt::Cancel);
        // The clearing question alone, or the question and the success message. Choosing the file
        // adds no text, and with ranking off there is no ranking message.
        EXPECT_EQ(world.prompt.texts().size(), c.stops ? 1 : 2);
        EXPECT_EQ(stored(), c.rows);
    }
}

TEST_F(ScoreImportWindow, RankingOnRequestAndARefusedImportThatKeepsTheRows) {
    // Automatic ranking has to be off, as the ranking button is disabled otherwise.
    click("CheckAT");
    chooseMaths();
    click("BitBtn3");
    EXPECT_EQ(world.prompt.texts(), QStringList{u"请先进行录入或导入此科目的成绩！"_s});

    // Answered Yes, but the import is refused: the rows stay, cleared by nothing.
    addScoreRows(world.grade(), u"1"_s, {u"0101001|01|~|~|30"_s});
    const QString bad = dir.filePath(u"bad.dbf"_s);
    // The first record is valid and the second is not, so a partly stored import would show up as
    // 0101005. The message says row 2 because records of a DBF table count from 1, with no heading
    // row.
    dbf::write(bad, {u"KH"_s, u"CJ"_s}, {{u"0101005"_s, u"70"_s}, {u"0101006"_s, u"缺"_s}});
    world.prompt.clear();
    world.prompt.answer(Prompt::Yes);
    driveWizard(bad, {{"Editkh", u"KH"_s}, {"Editcj", u"CJ"_s}}, world.prompt, nullptr, true);
    click("BitBtn2");
    // Index 0 is the clearing question. value() gives an empty string if the second text is
    // missing, so the check fails without a crash.
    EXPECT_EQ(world.prompt.texts().value(1),
              u"成绩不能正确导入！\n第2行（考号0101006）：成绩（CJ列）不是数字：缺"_s);
    EXPECT_EQ(stored(), QStringList{u"0101001|~|01|30|~|~"_s});

    world.prompt.clear();
    // A second, higher score makes the order visible: 50 ranks first and 30 second, in the class
    // and in the year.
    world.gradeRows(u"insert into cj1 (kh, bjdm, zcj) values ('0101002', '01', 50)"_s);
    click("BitBtn3");
    EXPECT_EQ(world.prompt.texts(), QStringList{u"排名处理完成！"_s});
    EXPECT_EQ(stored(), QStringList({u"0101001|~|01|30|2|2"_s, u"0101002|~|01|50|1|1"_s}));
}

TEST(SubjectiveImportButton, ImportsIntoTheSubjectiveTableAndShowsTheCount) {
    WindowWorld world;
    addScoreRows(world.grade(), u"1"_s, {u"0101001|01|40|~|40"_s, u"0101002|01|50|~|50"_s});
    TFormZGFDL window;
    auto choose = [&](const char *comboName, const QString &text) {
        chooseItem(namedChild<QComboBox>(window, comboName), text);
    };
    auto *button = namedChild<QToolButton>(window, "ToolButton7");
    ASSERT_TRUE(button->isEnabled());
    button->click();
    EXPECT_EQ(world.prompt.texts(), QStringList{u"请选择您要录入的年级及科目！"_s});
    choose("ComboBoxNJ", u"一年级"_s);
    choose("ComboBoxKM", u"数学"_s);
    // This box shows how many subjective scores are stored for the subject: 0 now, 3 after the
    // import below.
    ASSERT_EQ(namedChild<QLineEdit>(window, "Edit1")->text(), u"0"_s);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"zgf.dbf"_s);
    // The third examinee is not in the score table: stored all the same, for the merge to offer.
    dbf::write(path, {u"KH"_s, u"ZGF"_s},
               {{u"0101001"_s, u"12"_s}, {u""_s, u"3"_s}, {u"0101002"_s, u"7.5"_s}, {u"0101003"_s, u"9"_s}});
    world.prompt.clear();
    WizardRun seen;
    // In this wizard the box named Editxm takes the score column, not a name.
    driveWizard(path, {{"Editkh", u"KH"_s}, {"Editxm", u"ZGF"_s}}, world.prompt, &seen);
    button->click();
    EXPECT_EQ(seen.objectName, u"FormZGFinput"_s);
    EXPECT_EQ(seen.title, u"欢迎使用 Tessarine 数据导入向导"_s);
    EXPECT_EQ(seen.hints,
              QStringList({u"双击列表框中的字段名称"_s, u"该字段名称会依次添加到"_s, u"对应的文本框内。"_s,
                           u"双击文本框，文本框的内"_s, u"容即会清除！"_s}));
    EXPECT_EQ(world.prompt.texts(),
              QStringList{u"数据导入成功！\n新增 3 行，更新 0 行，跳过 1 行（考号为空）。"_s});
    EXPECT_EQ(namedChild<QLineEdit>(window, "Edit1")->text(), u"3"_s);
    EXPECT_EQ(world.gradeRows(u"select zgfkh, zgf from cjzgf1 order by zgfkh"_s),
              QStringList({u"0101001|12"_s, u"0101002|7.5"_s, u"0101003|9"_s}));

    // An empty score cell is refused; the wizard stays open and nothing of that import is stored.
    dbf::write(path, {u"KH"_s, u"ZGF"_s}, {{u"0101001"_s, u"1"_s}, {u"0101002"_s, u""_s}});
    world.prompt.clear();
    // The refusal leaves the wizard open, so the driver is told to close it.
    driveWizard(path, {{"Editkh", u"KH"_s}, {"Editxm", u"ZGF"_s}}, world.prompt, nullptr, true);
    button->click();
    EXPECT_EQ(world.prompt.texts(),
              QStringList{u"不能正确导入！\n第2行（考号0101002）：主观分数（ZGF列）为空，不是数字"_s});
    EXPECT_EQ(namedChild<QLineEdit>(window, "Edit1")->text(), u"3"_s);
    // The valid first record would have changed 0101001 from 12 to 1; the 12 shows that it was not
    // kept either.
    EXPECT_EQ(world.gradeRows(u"select zgfkh, zgf from cjzgf1 order by zgfkh"_s),
              QStringList({u"0101001|12"_s, u"0101002|7.5"_s, u"0101003|9"_s}));
}

} // namespace
