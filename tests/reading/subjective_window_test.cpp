// The subjective-score window: choosing grade and subject, reading score cards over the link
// library against the simulated reader, merging, the card page's tools and the typing page.
#include "subjective_fixture.h"
#include "tests/reader/reader_fixture.h"

#include "data/dataset.h"
#include "data/sql.h"
#include "reader/stoppable_run.h"
#include "reading/score_tables.h"
#include "reading/subjective_scores.h"
#include "reading/subjective_window.h"
#include "tests/support/choose_item.h"
#include "tests/support/named_child.h"
#include "tests/support/simulated_reader.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

using subjective_fixture::addScoreRows;
using subjective_fixture::scoreCard;
using subjective_fixture::WindowWorld;

namespace {

const QString Title = QStringLiteral("提示信息");

class SubjectiveWindowTest : public ::testing::Test {
protected:
    // The window is built on request and not with the fixture, because it reads its settings while
    // it is constructed: a test has to prepare the database first.
    void open() { window = std::make_unique<TFormZGFDL>(); }
    template <typename T> T *child(const char *name) { return namedChild<T>(*window, name); }
    void choose(const char *comboName, const QString &text) { chooseItem(child<QComboBox>(comboName), text); }
    // The grade has to come first, since a subject chosen without one is refused. The maths table
    // cj1 must also hold rows by now, or the choice is reset.
    void chooseMaths() {
        choose("ComboBoxNJ", QStringLiteral("一年级"));
        choose("ComboBoxKM", QStringLiteral("数学"));
    }
    void click(const char *name) { child<QAbstractButton>(name)->click(); }
    QString count() { return child<QLineEdit>("Edit1")->text(); }
    // Totals equal the objective scores at this point, because the subjective scores are all NULL.
    void scoreRows() {
        addScoreRows(world.grade(), QStringLiteral("1"),
                     {u"0101001|01|40|~|40"_s, u"0101002|01|50|~|50"_s, u"0102001|02|30|~|30"_s,
                      u"0102002|02|45|~|45"_s});
    }
    // The score rows, and score cards in the layout "B/" waiting in the simulated reader's deck,
    // one card a line: the deck file the reader is started with.
    QString scoreCardDeck(const QStringList &cards) {
        scoreRows();
        // Selects a reader. Without this step the read button stops at the request to choose one.
        sql::exec(world.dm->sysdb(),
                  QStringLiteral("update OMRLX set omrlx = 'scanlink.dll', omrID = 2, speed = 1"));
        // The layout file is looked up in the program folder, so it is written into the temporary
        // one of this test.
        world.home.writeFile(QStringLiteral("formatfile/dlk.txt"), "\"B/\"\n");
        QString deck;
        for (const QString &card : cards)
            deck += card + QLatin1Char('\n');
        return world.home.writeFile(QStringLiteral("deck.txt"), deck.toLatin1());
    }

    // Declared before the window, so that it is destroyed after it: the window still has its
    // databases and prompt while it closes.
    WindowWorld world;
    std::unique_ptr<TFormZGFDL> window;
};

TEST_F(SubjectiveWindowTest, OpensOnOptionsWithToolsInBrowseState) {
    open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("主观分登录"));
    // Taken from the exam-number definition in the database, not from a control.
    EXPECT_EQ(window->KhTotal(), 7);
    EXPECT_EQ(child<QComboBox>("ComboBoxKM")->count(), 3);
    EXPECT_EQ(child<QComboBox>("ComboBoxNJ")->currentIndex(), -1);
    // These buttons need an editing state or have nothing to act on yet; the next group is the one
    // that can be used from browsing.
    for (const char *name : {"ToolButton1", "ToolButton2", "ToolButton3", "ToolButton4", "ToolButton1_1",
                             "ToolButton1_2", "ToolButton1_4", "ToolButton1_5"})
        EXPECT_FALSE(child<QToolButton>(name)->isEnabled()) << name;
    for (const char *name : {"ToolButton5", "ToolButton7", "ToolButton8", "ToolButton1_6"})
        EXPECT_TRUE(child<QToolButton>(name)->isEnabled()) << name;
    EXPECT_EQ(child<QLineEdit>("Edit3")->text(), QStringLiteral("100"));

    // Without grade and subject the other pages stay closed.
    auto *pages = child<QTabWidget>("PageControl1");
    // The change is undone by the window itself, so the index is back at 0 by the time the call
    // returns, and one message explains why.
    pages->setCurrentIndex(1);
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(world.prompt.texts(), (QStringList{QStringLiteral("请选择您要录入的年级及科目！")}));
}

// The exam-number definition read when the window opens: unreadable, empty, or with a length that
// is no whole number, each said in its own words.
TEST_F(SubjectiveWindowTest, ExamNumberDefinitionFaultsAreSaidApart) {
    const QSqlDatabase sys = world.dm->sysdb();
    // Breaks the length of the first position alone; one bad entry is enough to spoil the whole
    // definition.
    sql::exec(sys, QStringLiteral("update KHDY set KHLength = ' 2x' where KHPosition is not null "
                                  "and KHPosition = (select min(KHPosition) from KHDY)"));
    open();
    EXPECT_EQ(world.prompt.texts(), QStringList{QStringLiteral("考号无素表异常！")});
    // The prompt keeps its texts across windows, so it is cleared for the second one to be checked
    // alone.
    window.reset();
    world.prompt.clear();
    // Entries without a position do not count. The bad length " 2x" is still in the table, yet the
    // message now asks for a definition, as if there were none.
    sql::exec(sys, QStringLiteral("update KHDY set KHPosition = null"));
    open();
    EXPECT_EQ(world.prompt.texts(), QStringList{QStringLiteral("请设置考号定义！")});
}

TEST_F(SubjectiveWindowTest, SubjectsNeedAGradeAndScoreRows) {
    open();
    // Three refusals in a row, each for its own reason: no grade chosen, then no score table for
    // English, then a maths table that exists but is still empty.
    choose("ComboBoxKM", QStringLiteral("数学"));
    choose("ComboBoxNJ", QStringLiteral("一年级"));
    choose("ComboBoxKM", QStringLiteral("英语"));
    ASSERT_TRUE(CreatCjkTablb(world.grade(), QStringLiteral("1")));
    choose("ComboBoxKM", QStringLiteral("数学"));
    EXPECT_EQ(world.prompt.texts(),
              (QStringList{QStringLiteral("请选择要录入的年级!"), QStringLiteral("没有此科目的成绩数据！"),
                           QStringLiteral("无此科目的成绩，请先进行录入数据！")}));
    // After a refusal neither the box nor the window may hold on to the subject, or later steps
    // would work on a table that is not there.
    EXPECT_EQ(child<QComboBox>("ComboBoxKM")->currentIndex(), -1);
    EXPECT_TRUE(window->KMID().isEmpty());
    // The subjective table is created when a subject is accepted; a refused choice must leave no
    // table behind.
    EXPECT_FALSE(world.dm->gradeConnected() && hasTable(world.grade(), QStringLiteral("cjzgf1")));

    // The table cj1 exists already from the step above, so this also relies on creating it twice
    // being allowed. With rows in it, the same choice now goes through.
    scoreRows();
    chooseMaths();
    EXPECT_EQ(window->KMID(), QStringLiteral("1"));
    EXPECT_TRUE(hasTable(world.grade(), QStringLiteral("cjzgf1")));
    EXPECT_EQ(child<QTableView>("DBGridEh1")->model()->rowCount(), 4);
    EXPECT_EQ(count(), QStringLiteral("0"));

    // Choosing the grade again lets go of the subject and its grids.
    choose("ComboBoxNJ", QStringLiteral("一年级"));
    // Choosing the same grade again counts as a new choice: the subject has to be picked anew, and
    // the grid must not go on showing rows of the old one.
    EXPECT_TRUE(window->KMID().isEmpty());
    EXPECT_EQ(child<QComboBox>("ComboBoxKM")->currentIndex(), -1);
    EXPECT_EQ(child<QTableView>("DBGridEh1")->model()->rowCount(), 0);
}

TEST_F(SubjectiveWindowTest, ReadsScoreCardsAndMergesThem) {
    // The middle card has a dot inside its exam number and is to be refused. The others give
    // 0101001 and 0101002 the scores 45 and 105, and 0102001 to 0102003 the scores 50, 0 and 7,
    // with the B value left at 100.
    const QString deck =
        scoreCardDeck({scoreCard(u"0101001"_s, {u".45"_s, u"B05"_s}), scoreCard(u"01.2001"_s, {u".10"_s}),
                       scoreCard(u"0102001"_s, {u".50"_s, u"A99"_s, u".07"_s})});
    SimulatedReaderProcess reader(deck);

    open();
    chooseMaths();
    // The click returns when the run is over, so the results can be checked right after it.
    click("BitBtn2");
    EXPECT_EQ(world.prompt.texts(), (QStringList{QStringLiteral("考号涂写错误，请查证！")}));
    EXPECT_EQ(
        world.gradeRows(QStringLiteral("select zgfkh, zgf from cjzgf1 order by zgfkh")),
        (QStringList{u"0101001|45"_s, u"0101002|105"_s, u"0102001|50"_s, u"0102002|0"_s, u"0102003|7"_s}));
    EXPECT_EQ(count(), QStringLiteral("5"));
    EXPECT_EQ(child<QTableView>("DBGridEhDLK")->model()->rowCount(), 5);

    // Merging asks twice: whether to merge, and whether to add the examinee the score table lacks.
    world.prompt.clear();
    // Two answers for three boxes: the last one just reports the end and needs no choice.
    world.prompt.answer(Prompt::Ok).answer(Prompt::Ok);
    click("BitBtn3");
    ASSERT_EQ(world.prompt.shown().size(), 3);
    EXPECT_EQ(world.prompt.shown()[0].text, QStringLiteral("确定要将录入的主观分进行合成吗？"));
    EXPECT_EQ(world.prompt.shown()[0].icon, Prompt::Icon::Question);
    EXPECT_EQ(world.prompt.shown()[1].text, QStringLiteral("是否将把剩余学生的主观分成绩一起录入成绩表？"));
    EXPECT_EQ(world.prompt.shown()[2].text, QStringLiteral("主观分与客观分合成完毕！"));
    EXPECT_EQ(world.prompt.shown()[2].title, Title);
    // The totals are 40+45=85, 50+105=155, 30+50=80 and 45+0=45. 0102003 had no score row and is
    // added with 7 as its total; it belongs to no class and so has no class rank. The A seat
    // stores a real 0, not NULL.
    EXPECT_EQ(world.gradeRows(QStringLiteral("select kh, zgf, zcj, njmc, bjmc from cj1 order by kh")),
              (QStringList{u"0101001|45|85|2|2"_s, u"0101002|105|155|1|1"_s, u"0102001|50|80|3|1"_s,
                           u"0102002|0|45|4|2"_s, u"0102003|7|7|5|~"_s}));
    // The grid was filled with four rows before the merge, so five shows that it was loaded again.
    EXPECT_EQ(child<QTableView>("DBGridEh1")->model()->rowCount(), 5);

    // Reading again offers to empty the table first; No keeps it.
    world.prompt.clear();
    world.prompt.answer(Prompt::No);
    click("BitBtn2");
    EXPECT_EQ(world.prompt.texts(),
              (QStringList{
                  QStringLiteral("主观分成绩库中已有数据，是否清除？\n点击[是]，系统将做无还原性删除！")}));
    EXPECT_EQ(world.prompt.shown()[0].buttons, Prompt::Buttons(Prompt::Yes | Prompt::No));
    EXPECT_EQ(world.prompt.shown()[0].defaultButton, Prompt::No); // Enter keeps the scores
    EXPECT_EQ(count(), QStringLiteral("5"));
}

// Return at the question about a card read twice answers its default, Cancel: the score stored
// from the first card stays, and the run goes on with the next card.
TEST_F(SubjectiveWindowTest, ReturnAtTheOverwriteQuestionKeepsTheStoredScore) {
    const QString deck =
        scoreCardDeck({scoreCard(u"0101001"_s, {u".45"_s}), scoreCard(u"0101001"_s, {u".30"_s}),
                       scoreCard(u"0102001"_s, {u".50"_s})});
    SimulatedReaderProcess reader(deck);
    open();
    chooseMaths();
    // The subjective table starts empty, so the offer to clear it does not appear and this answer
    // goes to the repeated card. Its 30 must not replace the 45.
    world.prompt.answer(ScriptedPrompt::PressReturn{});
    click("BitBtn2");
    ASSERT_EQ(world.prompt.texts(), QStringList{QStringLiteral("此卡已录入是否覆盖原录入数据？")});
    EXPECT_EQ(world.prompt.last().defaultButton, Prompt::Cancel);
    EXPECT_EQ(world.gradeRows(QStringLiteral("select zgfkh, zgf from cjzgf1 order by zgfkh")),
              (QStringList{u"0101001|45"_s, u"0102001|50"_s}));
}

// The close button while score cards are read asks whether to stop; yes stops once the card in
// hand is stored, and the window closes when the run has ended.
TEST_F(SubjectiveWindowTest, CloseDuringARunStopsItAndThenCloses) {
    const QString deck =
        scoreCardDeck({scoreCard(u"0101001"_s, {u".45"_s}), scoreCard(u"0101002"_s, {u".10"_s}),
                       scoreCard(u"0102001"_s, {u".50"_s})});
    SimulatedReaderProcess reader(deck);
    open();
    // The window has to be visible first, otherwise the check at the end that it is hidden would
    // pass without any close.
    window->show();
    chooseMaths();
    QSignalSpy finished(window.get(), &QDialog::finished);
    // The count box shows each stored card; the click arrives while the first one is stored.
    QObject::connect(
        child<QLineEdit>("Edit1"), &QLineEdit::textChanged, window.get(),
        [this] {
            // Queued, so the click does not run inside the storing of the card but waits until the
            // run handles events. A direct click would open the question in the middle of the text
            // change.
            QMetaObject::invokeMethod(child<QPushButton>("BitBtn1"), &QPushButton::click,
                                      Qt::QueuedConnection);
        },
        Qt::SingleShotConnection);
    world.prompt.answer(Prompt::Yes);
    click("BitBtn2");
    // The close is carried out after the click on the read button has returned, so the pending
    // events have to be handled before the window is checked.
    QCoreApplication::processEvents();

    ASSERT_EQ(world.prompt.shown().size(), 1) << world.prompt.texts().join(u'|').toStdString();
    EXPECT_EQ(world.prompt.last().text, StoppableReaderEvents::stopAndCloseQuestion());
    EXPECT_EQ(world.prompt.last().icon, Prompt::Icon::Question);
    // One row means that the card being stored was kept and the two behind it were not.
    EXPECT_EQ(world.gradeRows(QStringLiteral("select count(*) from cjzgf1")), QStringList{u"1"_s});
    // The window finishes once, although both the stop and the close came from the same click.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(SubjectiveWindowTest, ReadingNeedsABValueAndAReader) {
    // Adds the score rows without selecting a reader, which the last of the three clicks depends
    // on.
    scoreRows();
    open();
    chooseMaths();
    // Zero and an empty box get the same message, because empty text is read as 0. The missing
    // reader is not mentioned yet: the B value is checked first.
    child<QLineEdit>("Edit3")->setText(QStringLiteral("0"));
    click("BitBtn2");
    child<QLineEdit>("Edit3")->clear();
    click("BitBtn2");
    child<QLineEdit>("Edit3")->setText(QStringLiteral("100"));
    click("BitBtn2");
    EXPECT_EQ(world.prompt.texts(),
              (QStringList{QStringLiteral("请设定涂写B分数！"), QStringLiteral("请设定涂写B分数！"),
                           QStringLiteral("请先选择阅读机类型，再进行读卡")}));
}

TEST_F(SubjectiveWindowTest, CardPageToolsEditDeleteAndClear) {
    scoreRows();
    ASSERT_TRUE(Createzgfcj(world.grade(), QStringLiteral("1")));
    // Stored before the window opens, so that choosing the subject has two rows to load.
    Postzgfdata(world.grade(), QStringLiteral("1"), {{u"0101001"_s, 10}, {u"0101002"_s, 20}}, false);
    open();
    chooseMaths();
    EXPECT_EQ(count(), QStringLiteral("2"));
    QAbstractItemModel *model = child<QTableView>("DBGridEhDLK")->model();
    EXPECT_FALSE(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);

    // Starts editing. The score column opens up, but the exam number in column 0 stays locked,
    // since it identifies the row.
    click("ToolButton5");
    EXPECT_TRUE(child<QToolButton>("ToolButton1")->isEnabled());
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model->setData(model->index(0, 1), QStringLiteral("12.5")));
    // Text that is no number is refused by the model itself, and the row keeps its 20 when the
    // edit is saved.
    EXPECT_FALSE(model->setData(model->index(1, 1), QStringLiteral("1.2.3")));
    click("ToolButton1");
    EXPECT_FALSE(child<QToolButton>("ToolButton1")->isEnabled());
    EXPECT_EQ(world.gradeRows(QStringLiteral("select zgfkh, zgf from cjzgf1 order by zgfkh")),
              (QStringList{u"0101001|12.5"_s, u"0101002|20"_s}));

    world.prompt.clear();
    // Editing has to be started again: saving went back to browsing, where the delete button is
    // disabled and a click on it would do nothing.
    click("ToolButton5");
    // Deleting works on the current row, here 0101002.
    child<QTableView>("DBGridEhDLK")->setCurrentIndex(model->index(1, 0));
    // Return at either question deletes nothing: both default to Cancel.
    world.prompt.answer(ScriptedPrompt::PressReturn{}).answer(ScriptedPrompt::PressReturn{});
    click("ToolButton3");
    click("ToolButton8");
    ASSERT_EQ(world.prompt.shown().size(), 2);
    for (const ScriptedPrompt::Shown &question : world.prompt.shown())
        EXPECT_EQ(question.defaultButton, Prompt::Cancel) << question.text.toStdString();
    EXPECT_EQ(count(), QStringLiteral("2"));
    EXPECT_EQ(world.gradeRows(QStringLiteral("select zgfkh, zgf from cjzgf1 order by zgfkh")),
              (QStringList{u"0101001|12.5"_s, u"0101002|20"_s}));

    world.prompt.clear();
    world.prompt.answer(Prompt::Ok);
    // With Ok this time, the current row goes and the count falls from 2 to 1; the next click
    // empties what is left.
    click("ToolButton3");
    EXPECT_EQ(world.prompt.shown().at(0).title, QStringLiteral("提示"));
    EXPECT_EQ(world.prompt.shown().at(0).text, QStringLiteral("删除当前记录？"));
    EXPECT_EQ(count(), QStringLiteral("1"));

    world.prompt.answer(Prompt::Ok);
    click("ToolButton8");
    EXPECT_EQ(world.prompt.last().text, QStringLiteral("确定要清空主观成绩数据吗？"));
    EXPECT_EQ(count(), QStringLiteral("0"));
    EXPECT_EQ(subjectiveRowCount(world.grade(), QStringLiteral("1")), 0);

    world.prompt.clear();
    // With an empty table there is nothing to merge, so the button gives a message and does not
    // reach its question.
    click("BitBtn3");
    EXPECT_EQ(world.prompt.texts(), (QStringList{QStringLiteral("请先录入主观分！")}));
}

TEST_F(SubjectiveWindowTest, TypingPageStoresScoresAndSavesOneClass) {
    scoreRows();
    open();
    chooseMaths();
    // Page 2 holds the typing grid. Its column 2 is the subjective score and column 4 the total.
    child<QTabWidget>("PageControl1")->setCurrentIndex(2);
    QTableView *grid = child<QTableView>("DBGridEh1");
    QAbstractItemModel *model = grid->model();
    EXPECT_FALSE(model->flags(model->index(0, 2)) & Qt::ItemIsEditable);

    click("ToolButton1_6");
    EXPECT_TRUE(model->flags(model->index(0, 2)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->flags(model->index(0, 3)) & Qt::ItemIsEditable);
    // Typing a score stores it with the row's new total and moves on to the next row.
    EXPECT_TRUE(model->setData(model->index(0, 2), QStringLiteral("20")));
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(model->data(model->index(0, 4)).toDouble(), 60.0);

    // Show class 02 only and save: its totals are recomputed, the whole table ranked.
    sql::exec(world.grade(), QStringLiteral("update cj1 set zgf = 5 where bjdm = '02'"));
    world.prompt.clear();
    // The first click has no choice between all and one class to go by, and the second has the
    // class option but no code; each gets its own message.
    child<QPushButton>("SpeedButton1")->click();
    child<QRadioButton>("RadioButton2")->click();
    child<QPushButton>("SpeedButton1")->click();
    EXPECT_EQ(world.prompt.texts(), (QStringList{QStringLiteral("请选择班级显示并输入班级代码!"),
                                                 QStringLiteral("请输入班级代码!")}));
    child<QLineEdit>("Edit2")->setText(QStringLiteral("02"));
    child<QPushButton>("SpeedButton1")->click();
    EXPECT_EQ(model->rowCount(), 2);
    // Saving follows the class shown: 30+5=35 and 45+5=50 for class 02. Ranked over the whole
    // table, 60, 50, 50 and 35 get 1, 2, 2 and 4. The disabled button shows that saving also ended
    // the editing.
    click("ToolButton1_1");
    EXPECT_FALSE(child<QToolButton>("ToolButton1_1")->isEnabled());
    EXPECT_EQ(world.gradeRows(QStringLiteral("select kh, zgf, zcj, njmc, bjmc from cj1 order by kh")),
              (QStringList{u"0101001|20|60|1|1"_s, u"0101002|~|50|2|2"_s, u"0102001|5|35|4|2"_s,
                           u"0102002|5|50|2|1"_s}));
}

TEST_F(SubjectiveWindowTest, LeavingTheTypingGridWhileEditingSaves) {
    scoreRows();
    // Sets the scores without their totals, so that changed totals can be put down to the save.
    sql::exec(world.grade(), QStringLiteral("update cj1 set zgf = 10"));
    open();
    chooseMaths();
    window->show();
    // Keyboard focus goes to widgets of the active window, and the test depends on the grid really
    // gaining and then losing it.
    QApplication::setActiveWindow(window.get());
    child<QTabWidget>("PageControl1")->setCurrentIndex(2);
    click("ToolButton1_6");
    QTableView *grid = child<QTableView>("DBGridEh1");
    grid->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 2000));
    // A disabled box cannot take the focus, and then the grid would not lose it. It is enabled
    // directly because no class option was chosen here.
    child<QLineEdit>("Edit2")->setEnabled(true);
    child<QLineEdit>("Edit2")->setFocus();
    // The save button going dark marks the end of the save, so the totals are read after it. No
    // class is chosen, so all four rows gain 10.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !child<QToolButton>("ToolButton1_1")->isEnabled(); }, 2000));
    EXPECT_EQ(world.gradeRows(QStringLiteral("select zcj from cj1 order by kh")),
              (QStringList{u"50"_s, u"60"_s, u"40"_s, u"55"_s}));
}

} // namespace

namespace {

// A score still in its cell editor when "保存" is pressed is stored too.
TEST_F(SubjectiveWindowTest, SaveTakesTheScoreStillBeingTyped) {
    scoreRows();
    open();
    chooseMaths();
    window->show();
    child<QTabWidget>("PageControl1")->setCurrentIndex(2);
    click("ToolButton1_6");
    QTableView *grid = child<QTableView>("DBGridEh1");
    const QModelIndex cell = grid->model()->index(0, 2);
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    // The editor exists just while the cell is open; a null pointer here means that editing did
    // not start.
    auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(cell));
    ASSERT_NE(editor, nullptr);
    // Sets the text without committing it to the model. A click made from code does not move the
    // focus either, so nothing but the save itself can bring the 20 into the table.
    editor->setText(QStringLiteral("20"));
    click("ToolButton1_1");
    EXPECT_EQ(world.gradeRows(QStringLiteral("select zgf from cj1 where kh = '0101001'")),
              QStringList{u"20"_s});
}

} // namespace
