/*
 * Opens the multi-subject window on a small seeded data set, works its widgets by object name, and
 * checks what the user would see: messages, grid cells, chart bars, printed pages and an exported
 * sheet. The fixture fills the system and grade databases. Most tests then switch the window to
 * its second tab, which prepares the table, and pass the resulting state and row count to a
 * statistics window. Scores have to be changed before that switch. Message boxes go through one
 * scripted prompt, which answers them and records their texts, so tests clear it before the step
 * whose boxes they count.
 */
#include "data/sql.h"
#include "data/tdm.h"
#include "platform/files/spreadsheet_reader.h"
#include "platform/report/bar_chart.h"
#include "platform/report/group_header_view.h"
#include "reading/score_tables.h"
#include "stats/scores/multi_statistics_window.h"
#include "stats/scores/multi_subject_window.h"
#include "tests/support/chart_pixels.h"
#include "tests/support/choose_item.h"
#include "tests/support/named_child.h"
#include "tests/support/preview_pdf.h"
#include "tests/support/progress_dialog_watch.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_world.h"

#include <QBarSet>
#include <QChart>
#include <QComboBox>
#include <QGraphicsSimpleTextItem>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace multisubject;

namespace {

// Each test gets a fresh window over one exam, one grade and three subjects. The subject and
// merged tables are not made here: a test that needs them calls mergedGrade(), so the refusal
// without a grade can be tested first.
class MultiWindow : public ::testing::Test, protected TestWorld {
protected:
    void SetUp() override {
        sys(QStringLiteral("insert into ksgl (ksID, ksname, ksdate, ksman, TFactive) values (1, '期末', "
                           "'2026-12-01', '', 1)"));
        sys(QStringLiteral("insert into NJZD (NJID, NJName) values ('01', '初一')"));
        // 理综 alone has TFKM 1. The tests rely on its scores being left out of the total although
        // it can be ticked and shown like the other two.
        sys(QStringLiteral("insert into KMZD (KMID, KMName, TFKM) values (1, '数学', 0), (2, '语文', 0), "
                           "(3, '理综', 1)"));
        // Constructed after the inserts, so that whatever it loads on opening finds the exam, the
        // grade and the subjects.
        window = new TFormDKCLM();
        window->show();
    }
    // Deleting null does nothing, so a test may delete the window itself as long as it also sets
    // the pointer to null.
    void TearDown() override { delete window; }
    void sys(const QString &text) const { sql::exec(dm->sysdb(), text); }
    // Needs a connected grade database, so chooseGrade() has to run before the first call in a
    // test.
    void grade(const QString &text) const { sql::exec(dm->gradedb(), text); }
    template <typename T> T *child(const char *name) { return namedChild<T>(*window, name); }
    void chooseGrade() { chooseItem(child<QComboBox>("ComboBoxNJ"), 0); }
    // Merged table of three subjects over four examinees; the subjects' own tables.
    void mergedGrade() {
        chooseGrade(); // connects the grade database, which has no merged table yet
        for (int k = 1; k <= 3; ++k) {
            // ASSERT_TRUE returns from the function it stands in when it fails, which requires
            // this helper to return void.
            ASSERT_TRUE(CreatCjkTablb(dm->gradedb(), QString::number(k)));
            // Subject k gives 0101 the score 90 - k, 0102 the score 60 + k and 0201 always 50, so
            // 数学 has 89, 61 and 50. 0201 ranks third in the grade but first in class 02, where it
            // is the only examinee; that class therefore has no spread, which the standard-score
            // tests use.
            grade(QStringLiteral(
                      "insert into cj%1 (kh, bjdm, zcj, njmc, bjmc) values ('0101', '01', %2, 1, 1), "
                      "('0102', '01', %3, 2, 2), ('0201', '02', 50, 3, 1)")
                      .arg(k)
                      .arg(90 - k)
                      .arg(60 + k));
        }
        grade(QStringLiteral(
            "create table ZCj (kh varchar(20), xm varchar(10), BZ varchar(50), bjdm varchar(10), "
            "zcj float, bjmc integer, njmc integer, km1_zcj float, km1_njmc integer, km1_bjmc "
            "integer, km2_zcj float, km2_njmc integer, km2_bjmc integer, km3_zcj float, km3_njmc "
            "integer, km3_bjmc integer)"));
        // The scores of 1 are fillers and the km columns stay null. A test that reads totals or
        // subject scores from ZCj must update these rows first.
        grade(QStringLiteral("insert into ZCj (kh, bjdm, zcj, njmc, bjmc) values ('0101', '01', 1, 1, 1), "
                             "('0102', '01', 1, 1, 1), ('0201', '02', 1, 1, 1)"));
        // Chosen a second time because ZCj did not exist at the first choice.
        chooseGrade();
    }

    // As a member it outlives the window, which TearDown deletes first, and also every local of a
    // test body. A callback that captures such locals must be removed before they go.
    ScriptedPrompt prompt;
    TFormDKCLM *window = nullptr;
};

TEST_F(MultiWindow, TabRefusedWithoutGradeOrWithABadFilter) {
    // No grade has been chosen yet, so the switch is answered with the message and the first tab
    // stays current.
    child<QTabWidget>("PageControl1")->setCurrentIndex(1);
    EXPECT_EQ(prompt.texts(), QStringList{NoGradeMessage});
    EXPECT_EQ(child<QTabWidget>("PageControl1")->currentIndex(), 0);
    mergedGrade();
    EXPECT_EQ(child<QListWidget>("CheckListBox1")->count(), 3);
    child<QRadioButton>("RadioButton3")->setChecked(true);
    // The range runs backwards, from 0201 to 0101, which is what gets it refused.
    child<QLineEdit>("Edit2")->setText(QStringLiteral("0201"));
    child<QLineEdit>("Edit3")->setText(QStringLiteral("0101"));
    prompt.clear();
    child<QTabWidget>("PageControl1")->setCurrentIndex(1);
    EXPECT_EQ(prompt.texts(), QStringList{BadRangeMessage});
    EXPECT_EQ(child<QTabWidget>("PageControl1")->currentIndex(), 0);
}

// Two of three subjects ticked: zcj2 is built, the grid shows it, and the statistics window counts
// its totals against the summed full marks.
TEST_F(MultiWindow, SubsetBuiltShownAndCounted) {
    mergedGrade();
    // Unticks 语文, leaving 数学 and 理综. The total of 0101 is then its 数学 score of 89 alone: 理综 would
    // add 87, and 语文, if still ticked, 88.
    child<QListWidget>("CheckListBox1")->item(1)->setCheckState(Qt::Unchecked);
    child<QTabWidget>("PageControl1")->setCurrentIndex(1);
    EXPECT_EQ(window->state().source, Subset);
    const auto *grid = child<QTableView>("DBGridEh1");
    ASSERT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(grid->model()->data(grid->model()->index(0, 4)).toDouble(), 89.0) << "理综 counts in no total";
    EXPECT_TRUE(grid->isColumnHidden(6)) << "rank columns follow 显示年级名次";
    EXPECT_FALSE(child<QProgressBar>("GradProgress1")->isVisible());

    // Only the 100 of 数学 enters the full mark. Were the 300 of 理综 added, the pass limit would be
    // 240 of 400 and all three examinees would count as poor.
    grade(QStringLiteral("insert into csk (kmmc, zfs) values ('数学', '100'), ('理综', '300')"));
    TFormdataTJM stats(dm->gradedb(), window->state(), window->rowCount(), QStringLiteral("期末"));
    auto *group = qobject_cast<QGroupBox *>(namedChild<QComboBox>(stats, "ComboBox1")->parentWidget());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), QStringLiteral(" 按条件统计 "));
    namedChild<QPushButton>(stats, "BitBtn1")->click();
    QList<double> bars;
    for (const QBarSet *set : stats.series()->barSets())
        bars << set->sum();
    // Limits 90, 80, 60 of 100: 89 good, 61 and 50 passing and poor.
    EXPECT_EQ(bars, (QList<double>{0, 1, 2, 1}));
    // Drawn: no bar for 优秀, the others as tall as their counts on an axis from 0 to 2.
    stats.show();
    // The chart's page has to be current and its events processed before the picture is grabbed,
    // or the bars would not be laid out yet.
    namedChild<QTabWidget>(stats, "PageControl1")->setCurrentIndex(1);
    QApplication::processEvents();
    BarChartView &chart = *stats.chartView();
    // The part after 年级: is taken from the title under test, so only the text up to there is
    // really checked.
    EXPECT_EQ(chart.data().title,
              QStringLiteral("  优秀、良好、及格与低分数据多科统计数据显示  \n       期末   年级:") +
                  chart.data().title.section(QStringLiteral("年级:"), 1));
    const QList<int> heights = barHeights(chart.grab().toImage(), barColours(chart));
    // The axis ends at 2, so one count is half the height of the plot area. The checks below allow
    // 2.5 pixels for rounding and edges.
    const double perCount = chart.chart()->plotArea().height() / 2;
    ASSERT_EQ(heights.size(), 4);
    EXPECT_LE(heights[0], 1);
    // No 优秀 bar, but its 0 at the axis.
    ASSERT_EQ(chart.zeroLabels().size(), 1);
    EXPECT_TRUE(chart.zeroLabels()[0]->isVisible());
    EXPECT_NEAR(chart.zeroLabels()[0]->sceneBoundingRect().center().x(),
                chart.chart()->mapToPosition(QPointF(0, 0), chart.series()).x(), 1);
    EXPECT_NEAR(heights[1], perCount, 2.5);
    EXPECT_NEAR(heights[2], 2 * perCount, 2.5);
    EXPECT_NEAR(heights[3], perCount, 2.5);
    prompt.setAcceptAll(true); // class 02 has one examinee: go on each time
    namedChild<QPushButton>(stats, "BitBtn8")->click();
    EXPECT_EQ(namedChild<QTableView>(stats, "DBGridEh2")->model()->rowCount(), 3);
}

// The totals print as the grid shows them, exact to the scores' decimals: 38.9 + 33.3 is "72.2" in
// the printed data and in the printed standard scores, never "72.19999999999999". A standard-score
// run of a few rows flashes no progress dialog, and its question about a class without spread opens
// with none on the screen.
TEST_F(MultiWindow, PrintedTotalsAreExactAndQuestionsComeWithoutAProgressDialog) {
    mergedGrade();
    // Neither number is exact in binary, and added as doubles they give 72.19999999999999. The
    // updates go in before the tab switch because that is when the subset's totals are built.
    grade(QStringLiteral("update cj1 set zcj = 38.9 where kh = '0101'"));
    grade(QStringLiteral("update cj2 set zcj = 33.3 where kh = '0101'"));
    // Unticks 理综, so that the two ticked subjects both count in the total.
    child<QListWidget>("CheckListBox1")->item(2)->setCheckState(Qt::Unchecked);
    child<QTabWidget>("PageControl1")->setCurrentIndex(1);
    ASSERT_EQ(window->state().source, Subset);
    const auto *grid = child<QTableView>("DBGridEh1");
    ASSERT_EQ(grid->model()->rowCount(), 3);
    QTemporaryDir dir;
    // Looks for the right total and for both kinds of rounding noise: a run of nines below the
    // value and a long run of zeros above it. Standard scores with four decimals, such as 1.0000,
    // do not trip the last check.
    auto expectExactTotal = [](const QString &pdf) {
        const QString text = pdfText(pdf);
        EXPECT_TRUE(text.contains(QStringLiteral("72.2"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("72.19999"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("0000000"))) << text.toStdString();
    };
    const QString data = dir.filePath(QStringLiteral("data.pdf"));
    savePreviewAsPdf([&] { child<QPushButton>("BitBtn4")->click(); }, prompt, data);
    expectExactTotal(data);

    prompt.clear();
    TFormdataTJM stats(dm->gradedb(), window->state(), window->rowCount(), QStringLiteral("期末"));
    stats.show();
    QList<bool> progressOnScreen;
    // Runs for each box and notes whether a progress dialog of the statistics window is visible at
    // that moment, giving one entry per box.
    prompt.setOnShown([&](const ScriptedPrompt::Shown &) {
        bool visible = false;
        for (const QProgressDialog *d : stats.findChildren<QProgressDialog *>())
            visible = visible || d->isVisible();
        progressOnScreen.append(visible);
    });
    ProgressDialogWatch watch(stats, false);
    watch.cancel = false;
    prompt.setAcceptAll(true); // class 02 has one examinee: go on each time
    namedChild<QPushButton>(stats, "BitBtn8")->click();
    EXPECT_FALSE(watch.seen) << "three rows take no time";
    ASSERT_FALSE(prompt.texts().isEmpty());
    EXPECT_EQ(prompt.texts().first(), QStringLiteral("02 班级标准差统计为零值!是否继续?"));
    // Again, as a run long enough for the dialog to show from its first step: the questions still
    // open with it closed.
    prompt.clear();
    // Emptied together with the prompt, because the final comparison expects exactly one entry for
    // each recorded text.
    progressOnScreen.clear();
    {
        ProgressDialogWatch shownAtOnce(stats);
        shownAtOnce.cancel = false;
        namedChild<QPushButton>(stats, "BitBtn8")->click();
    }
    // The callback refers to locals and would also run for boxes opened by the printing below.
    prompt.setOnShown({});
    ASSERT_FALSE(prompt.texts().isEmpty());
    EXPECT_EQ(prompt.texts().first(), QStringLiteral("02 班级标准差统计为零值!是否继续?"));
    // Compares length and values at once: as many entries as questions, every one false.
    EXPECT_EQ(progressOnScreen, QList<bool>(prompt.texts().size(), false));
    prompt.setAcceptAll(false);
    const QString standard = dir.filePath(QStringLiteral("standard.pdf"));
    savePreviewAsPdf([&] { namedChild<QPushButton>(stats, "BitBtn10")->click(); }, prompt, standard);
    expectExactTotal(standard);
}

// Boxes in Chinese under the system's title: a full mark that is not a number, and standard
// scores with no subject ticked.
TEST_F(MultiWindow, FailuresSayWhyInChineseUnderTheSystemsTitle) {
    mergedGrade();
    child<QTabWidget>("PageControl1")->setCurrentIndex(1);
    // The full mark is stored as text, so a value that is not a number gets into the table and is
    // noticed only when the statistics are run.
    grade(QStringLiteral("insert into csk (kmmc, zfs) values ('数学', 'abc')"));
    TFormdataTJM stats(dm->gradedb(), window->state(), window->rowCount(), QStringLiteral("期末"));
    prompt.clear();
    namedChild<QPushButton>(stats, "BitBtn1")->click();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().title, QStringLiteral("提示信息"));
    EXPECT_EQ(prompt.last().text, QStringLiteral("科目“数学”的满分“abc”不是有效的数字"));

    State none = window->state();
    // Clears the ticks in a copy of the state; the window's own ticks stay as they are.
    none.ticked.clear();
    TFormdataTJM noSubject(dm->gradedb(), none, window->rowCount(), QStringLiteral("期末"));
    prompt.clear();
    namedChild<QPushButton>(noSubject, "BitBtn8")->click();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().title, QStringLiteral("提示信息"));
    EXPECT_EQ(prompt.last().text, zscores::TotalTableFailedMessage);
}

// Enter walks the partial-number boxes start → end → digits; a number box swallows Esc and other
// keys it does not take.
TEST_F(MultiWindow, EnterWalksThePartialNumberBoxes) {
    mergedGrade();
    window->activateWindow();
    // A widget reports focus only while its window is active, so the hasFocus() checks need this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    child<QRadioButton>("RBbf")->click();
    auto *begin = child<QLineEdit>("BFbegin");
    auto *end = child<QLineEdit>("BFend");
    auto *digits = child<QLineEdit>("BFtext");
    EXPECT_TRUE(begin->hasFocus()) << "部分考号 puts the focus into the start position";
    // The letter is not taken, which leaves 3 in the box; likewise 0-5 below ends up as 05.
    QTest::keyClicks(begin, QStringLiteral("3a"));
    QTest::keyClick(begin, Qt::Key_Return);
    EXPECT_TRUE(end->hasFocus());
    QTest::keyClicks(end, QStringLiteral("4"));
    // Qt reports the keypad's Enter and the main Return as different keys, and both must move the
    // focus on.
    QTest::keyClick(end, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(digits->hasFocus());
    QTest::keyClicks(digits, QStringLiteral("0-5"));
    QTest::keyClick(digits, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible()) << "Esc in a number box does not close the window";
    QTest::keyClick(digits, Qt::Key_Return);
    EXPECT_TRUE(digits->hasFocus()) << "the digits are the last box";
    EXPECT_EQ(QStringList({begin->text(), end->text(), digits->text()}),
              QStringList({QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("05")}));
}

// Esc in the grade list, the subject list, the grid, on the close button or on the form closes the
// window.
TEST_F(MultiWindow, EscClosesFromTheListsTheGridAndTheCloseButton) {
    delete window;
    // Lets TearDown delete null, since each round below makes its own window.
    window = nullptr;
    // Each name comes with the tab page to be shown first, as a widget on a hidden page cannot
    // take the focus.
    const QList<std::pair<const char *, int>> places{
        {"ComboBoxNJ", 0}, {"CheckListBox1", 0}, {"DBGridEh1", 1}, {"BitBtn1", 1}, {"FormDKCLM", 0}};
    for (const auto &[name, page] : places) {
        // The pointer turns null if closing destroys the window, so the checks and the delete at
        // the end hold whether it was destroyed or merely hidden.
        QPointer<TFormDKCLM> shown = new TFormDKCLM();
        shown->show();
        shown->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(shown.data()));
        auto *tabs = namedChild<QTabWidget>(*shown, "PageControl1");
        {
            const QSignalBlocker block(tabs); // the table page without building a table
            tabs->setCurrentIndex(page);
        }
        QWidget *target =
            shown->objectName() == QLatin1String(name) ? shown.data() : namedChild<QWidget>(*shown, name);
        ASSERT_NE(target, nullptr);
        target->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(target, Qt::Key_Escape);
        // A deletion requested with deleteLater() waits for the event loop, which the test does
        // not enter here, so it is carried out by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(shown.isNull() || !shown->isVisible()) << name << " did not close the window";
        delete shown.data();
    }
}

// The standard scores of two totals 60 and 80 (mean 70, σ 10) show -1.0000 and 1.0000 under the
// total's upper title; the print and the export carry both header rows.
TEST_F(MultiWindow, StandardScoresInTwoLevelGridPrintedAndExported) {
    mergedGrade();
    // Leaves two examinees, both in class 01, so no class of one raises a question. With every
    // subject ticked the rows come from ZCj, hence the count of 2 below although the subject
    // tables still hold three.
    grade(QStringLiteral("delete from ZCj where kh = '0201'"));
    grade(QStringLiteral(
        "update ZCj set zcj = 80, km1_zcj = 50, km2_zcj = 30, km3_zcj = 10 where kh = '0101'"));
    grade(QStringLiteral(
        "update ZCj set zcj = 60, njmc = 2, bjmc = 2, km1_zcj = 40, km2_zcj = 20, km3_zcj = 10 "
        "where kh = '0102'"));
    prompt.clear();
    child<QTabWidget>("PageControl1")->setCurrentIndex(1);
    ASSERT_EQ(window->rowCount(), 2);
    TFormdataTJM stats(dm->gradedb(), window->state(), window->rowCount(), QStringLiteral("期末"));
    stats.show();
    namedChild<QPushButton>(stats, "BitBtn8")->click();
    // 理综 is 10 for both: that subject has no spread, which ends the subject loop with the
    // total's message, and the rows are shown all the same.
    EXPECT_EQ(prompt.texts(), QStringList{QStringLiteral("标准差统计为零值!")});

    auto *grid = namedChild<QTableView>(stats, "DBGridEh2");
    auto *header = qobject_cast<GroupHeaderView *>(grid->horizontalHeader());
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->twoRows());
    // A run is given as its first and last column: 3 to 7 for the total, then three columns per
    // subject, 数学 at 8 to 10, 语文 at 11 to 13 and 理综 at 14 to 16.
    EXPECT_EQ(header->groupRun(6), std::make_pair(3, 7)) << "总成绩 spans its five columns";
    EXPECT_EQ(header->groupRun(9), std::make_pair(8, 10));
    EXPECT_EQ(header->groupOf(8), QStringLiteral("数学"));
    const QAbstractItemModel *model = grid->model();
    auto cell = [&](int row, int column) { return model->data(model->index(row, column)); };
    EXPECT_EQ(cell(0, 0).toString(), QStringLiteral("0101"));
    // (80 - 70) / 10 is 1. The σ of 10 divides by the number of examinees, 2; dividing by one less
    // would give about 14.14 and a score of 0.7071.
    EXPECT_EQ(cell(0, 6), QVariant(QStringLiteral("1.0000")));
    EXPECT_EQ(cell(1, 6), QVariant(QStringLiteral("-1.0000")));
    EXPECT_EQ(cell(1, 7), QVariant(QStringLiteral("-1.0000"))) << "one class: the class scores alike";
    // 数学 has 50 and 40, so mean 45 and σ 5, and (50 - 45) / 5 is 1.
    EXPECT_EQ(cell(0, 9), QVariant(1.0)) << "a subject's scores show as stored";
    EXPECT_EQ(cell(0, 12), QVariant(1.0));
    EXPECT_TRUE(cell(0, 15).isNull()) << "理综 without spread has no standard scores";
    EXPECT_TRUE(cell(1, 16).isNull());

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("standard.pdf"));
    const QString title =
        savePreviewAsPdf([&] { namedChild<QPushButton>(stats, "BitBtn10")->click(); }, prompt, pdf);
    EXPECT_EQ(title, QStringLiteral("期末初一标准分成绩数据"));
    const QString text = pdfText(pdf);
    // Seventeen columns across the page: the longer titles are cut short, the groups are whole.
    for (const QString &expected :
         {QStringLiteral("期末初一标准分成绩数据"), QStringLiteral("总成绩"), QStringLiteral("数学"),
          QStringLiteral("理综"), QStringLiteral("-1.0000"), QStringLiteral("第1页")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(u'|')) << "group and title are printed apart";
    EXPECT_EQ(textsNotWholeInPdf(*grid, pdf), QStringList{});

    const QString book = dir.filePath(QStringLiteral("standard.xlsx"));
    // Answers are used in order: the path and filter for the file dialog, then Ok for the box
    // reporting success.
    prompt.answer(QStringList{book, QStringLiteral("EXECL文件(*.xlsx)")}).answer(Prompt::Ok);
    namedChild<QPushButton>(stats, "BitBtn9")->click();
    // The success box is the last one shown, so the file dialog is the one before it. Its first
    // argument ends with the suggested file name.
    const ScriptedPrompt::Shown dialog = prompt.shown().value(prompt.shown().size() - 2);
    EXPECT_TRUE(dialog.arguments.value(0).endsWith(QStringLiteral("期末初一多科标准分统计")));
    EXPECT_EQ(prompt.last().text, QStringLiteral("数据导出成功！\n") + book);
    const spreadsheet::Table sheet = spreadsheet::readXlsx(book);
    // Two header rows and two examinees.
    ASSERT_EQ(sheet.size(), 4);
    // The sheet repeats the group title over each of its columns and leaves it empty over columns
    // without a group, such as 班级.
    EXPECT_EQ(sheet[0].mid(2, 3),
              (QStringList{QString(), QStringLiteral("总成绩"), QStringLiteral("总成绩")}));
    EXPECT_EQ(sheet[1].mid(2, 3),
              (QStringList{QStringLiteral("班级"), QStringLiteral("成绩"), QStringLiteral("年级名次")}));
    // The second field is empty because no name was ever inserted. The last is the total's
    // standard score, written as the plain number -1 where the grid shows -1.0000.
    EXPECT_EQ(sheet[3].mid(0, 7),
              (QStringList{QStringLiteral("0102"), QString(), QStringLiteral("01"), QStringLiteral("60"),
                           QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("-1")}));
}

} // namespace
