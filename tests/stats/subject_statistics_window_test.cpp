/*
 * Drives a real statistics window through its buttons, tabs and grids and checks what reaches the
 * user: report text, bars, messages, database rows and exported files. The fixture puts four
 * scores and one row of cut-offs into the databases, opens the window on them and answers its
 * dialogs from a script. Answers are queued before the click that needs them, because the dialog
 * comes up inside that click. Many expected numbers follow from the four scores, so changing one
 * of them shifts counts, means and standard scores in several tests.
 */
#include "platform/files/spreadsheet_reader.h"
#include "platform/report/bar_chart.h"
#include "platform/report/report_painter.h"
#include "reading/answer_key.h"
#include "stats/scores/score_statistics.h"
#include "stats/scores/subject_statistics_window.h"
#include "tests/stats/subject_query_fixture.h"
#include "tests/support/chart_pixels.h"
#include "tests/support/named_child.h"
#include "tests/support/preview_pdf.h"
#include "tests/support/progress_dialog_watch.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/typing.h"

#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQueryModel>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Cut-offs 85, 75, 60 and the scores 90, 80, 70, 50 of class 01.
class StatisticsWindow : public ::testing::Test {
protected:
    // The pre-increment numbers the examinees from K1, so K1 has 90, K2 80, K3 70 and K4 50.
    StatisticsWindow() {
        int i = 0;
        for (int score : {90, 80, 70, 50})
            dbs.addScore(QStringLiteral("K%1").arg(++i), QStringLiteral("01"), score);
        dbs.exec(QStringLiteral("insert into FSX (KMMC, YUXU, LIHA, JIGE) values ('数学', 85, 75, 60)"));
        window = new TFormdataTJ(dbs.grade(), SubjectDbs::subjectOne(), 4, QStringLiteral("期中"));
        window->show();
    }
    // This body runs before the members are destroyed, so the window goes while the databases and
    // the scripted prompt still exist.
    ~StatisticsWindow() override { delete window; }
    template <typename T> T *child(const char *name) { return namedChild<T>(*window, name); }
    // Picks the statistic by its place in the box, then starts it: 0 gives the bands, 1 the
    // highest, lowest and mean score, 2 the list with the pass rate. The choice has to come first,
    // since the click runs what is chosen at that moment.
    void run(int item) {
        child<QComboBox>("ComboBox1")->setCurrentIndex(item);
        child<QPushButton>("BitBtn1")->click();
    }
    // Gives one number per bar set, the sum over its categories, so zeros held for other
    // categories leave the value of its bar unchanged.
    QList<double> barValues() {
        QList<double> values;
        for (const QBarSet *set : window->series()->barSets())
            values << set->sum();
        return values;
    }

    SubjectDbs dbs;
    ScriptedPrompt prompt;
    TFormdataTJ *window = nullptr;
    QTemporaryDir dir;
};

TEST_F(StatisticsWindow, BandReportAndChartThenSavedAsBitmap) {
    // Nothing has been computed yet, so there is nothing to save.
    EXPECT_FALSE(child<QPushButton>("BitBtn2")->isEnabled());
    run(0);
    const QStringList lines = child<QPlainTextEdit>("Memo1")->toPlainText().split(u'\n');
    ASSERT_EQ(lines.size(), 15);
    // One score of the four, 90, reaches 85: 1 / 4 = 25%.
    EXPECT_EQ(lines[6].trimmed(), QStringLiteral("优秀人数: 1                 优秀率:25%"));
    // 90 is the one score from 85 up, 80 the one from 75 to below 85, and 50 the one below 60. The
    // third bar counts the scores from 60 up, including those of the first two bars, so it is 3
    // and the bars add up to 6 rather than 4.
    EXPECT_EQ(barValues(), (QList<double>{1, 1, 3, 1}));
    EXPECT_EQ(window->series()->barSets()[2]->label(), QStringLiteral("及格人数"));

    child<QTabWidget>("PageControl1")->setCurrentIndex(1);
    // The save button follows the tab: here it saves the chart, while on the first page it saves
    // the report text.
    EXPECT_EQ(child<QPushButton>("BitBtn2")->text(), QStringLiteral("保存统计图表"));
    // The answer has no extension; the window is expected to add .bmp, and the picture is read
    // back under that name.
    const QString file = dir.filePath(QStringLiteral("chart"));
    prompt.answer(file);
    child<QPushButton>("BitBtn2")->click();
    ASSERT_GE(prompt.shown().size(), 2);
    // The save dialog is the last prompt but one, because another prompt follows it.
    EXPECT_EQ(prompt.shown()[prompt.shown().size() - 2].kind, QStringLiteral("save"));
    EXPECT_EQ(prompt.shown()[prompt.shown().size() - 2].text, QStringLiteral("位图(*.BMP);;所有文件(*.*)"));
    // The saved bitmap shows the bars 1, 1, 3, 1 on a value axis from 0 to 3.
    const QImage saved(file + QStringLiteral(".bmp"), "BMP");
    ASSERT_FALSE(saved.isNull());
    const QList<int> heights = barHeights(saved, barColours(*window->chartView()));
    const double perCount = window->chartView()->chart()->plotArea().height() / 3;
    ASSERT_EQ(heights.size(), 4);
    EXPECT_NEAR(heights[0], perCount, 2.5);
    EXPECT_NEAR(heights[1], perCount, 2.5);
    EXPECT_NEAR(heights[2], 3 * perCount, 2.5);
    EXPECT_NEAR(heights[3], perCount, 2.5);

    run(1);
    // The highest, the lowest and the mean: (90 + 80 + 70 + 50) / 4 = 72.5.
    EXPECT_EQ(barValues(), (QList<double>{90, 50, 72.5}));
}

// The chart's title in its two lines, and the chart printed through the page engine's preview,
// which saves it as PDF, with its bars.
TEST_F(StatisticsWindow, ChartTitledInTwoLinesAndPrintedWithItsBars) {
    run(1);
    // The comparison is exact, so the padding blanks around the line break and at the end count
    // too.
    EXPECT_EQ(window->chartView()->data().title,
              QStringLiteral("最高分、最低分、平均分统计数据显示  \n           期中  年级:初一  科目:数学") +
                  QString(16, u' '));
    child<QTabWidget>("PageControl1")->setCurrentIndex(1);
    EXPECT_EQ(child<QPushButton>("BitBtn3")->text(), QStringLiteral("打印图表"));
    const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
    // The helper returns the title of the preview window, which is what is compared here; the PDF
    // it leaves behind serves the checks below.
    EXPECT_EQ(savePreviewAsPdf([&] { child<QPushButton>("BitBtn3")->click(); }, prompt, pdf),
              QStringLiteral("期中最高分、最低分、平均分统计数据显示"));
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("平均分数"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("72.5"))) << text.toStdString();
    const QList<int> heights = barHeights(pdfPage(pdf, 60), barColours(*window->chartView()));
    ASSERT_EQ(heights.size(), 3);
    // The size on paper is not known in advance, so the bar for 90 serves as the scale: if it were
    // 180 pixels high, 50 would need 100 and 72.5 would need 145. This needs a value axis that
    // starts at zero. The floor of 20 pixels keeps the tolerance of 2 small beside the bars.
    ASSERT_GT(heights[0], 20);
    EXPECT_NEAR(heights[1], heights[0] * 50 / 90.0, 2);
    EXPECT_NEAR(heights[2], heights[0] * 72.5 / 90.0, 2);
}

TEST_F(StatisticsWindow, ReportSavedAsTextAndPrintedToPdf) {
    run(2);
    const QString text = child<QPlainTextEdit>("Memo1")->toPlainText();
    // 90, 80 and 70 reach the cut-off 60: 3 / 4 = 75%.
    EXPECT_TRUE(text.contains(QStringLiteral("及格率：75%")));
    const QString file = dir.filePath(QStringLiteral("list"));
    // Two prompts come up during the click: the file dialog takes the name, the message after
    // saving takes Ok.
    prompt.answer(file).answer(Prompt::Ok);
    child<QPushButton>("BitBtn2")->click();
    // The extension is added; the text starts with a byte order mark like the grid's text exports.
    QFile saved(file + QStringLiteral(".txt"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // The three bytes of the mark are skipped; the file holds one line end more than the text in
    // the editor.
    EXPECT_EQ(QString::fromUtf8(bytes.mid(3)), text + QLatin1Char('\n'));
    EXPECT_EQ(prompt.last().text, QStringLiteral("统计列表已保存：\n") + saved.fileName());
    // The dialog's entries show each pattern once.
    EXPECT_EQ(prompt.shown()[0].kind, QStringLiteral("save"));
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("文本文件(*.TXT);;所有文件(*.*)"));

    // Printed in the fixed-width face, the list reads back as shown, line by line.
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    // The document is written straight to PDF, without the preview, from the same lines the editor
    // shows.
    ASSERT_TRUE(report::writePdf(scorestats::listDocument(QStringLiteral("期中"), text.split(u'\n')), pdf));
    const QString printed = pdfText(pdf);
    for (const QString &line : text.split(u'\n')) {
        if (!line.trimmed().isEmpty()) {
            // Just the first word of a line is looked for, since runs of blanks need not survive
            // text extraction. A line such as "优秀人数: 1    优秀率:25%" would be reduced to "优秀人数:".
            EXPECT_TRUE(printed.contains(line.simplified().section(u' ', 0, 0))) << line.toStdString();
        }
    }
    EXPECT_TRUE(printed.contains(QStringLiteral("及格率：75%"))) << printed.toStdString();
}

TEST_F(StatisticsWindow, NoCutoffsRefusesBandsButNotValues) {
    // The cut-offs go after the window was built, so the refusals below also show that a run does
    // not rely on values read at opening.
    dbs.exec(QStringLiteral("delete from FSX"));
    run(0);
    run(2);
    // One message for each of the two runs; neither statistic can be formed without cut-offs.
    EXPECT_EQ(prompt.texts(), (QStringList{scorestats::NoCutoffsMessage, scorestats::NoCutoffsMessage}));
    run(1);
    // Highest, lowest and mean need no cut-offs, so this run succeeds and there is a result to
    // save.
    EXPECT_TRUE(child<QPushButton>("BitBtn2")->isEnabled());
}

TEST_F(StatisticsWindow, StandardScoresShownAndPartPageRefusedWithoutKey) {
    child<QPushButton>("BitBtn8")->click();
    const QAbstractItemModel *model = child<QTableView>("DBGridEh2")->model();
    ASSERT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->headerData(4, Qt::Horizontal).toString(), QStringLiteral("年级标准分"));
    EXPECT_TRUE(prompt.texts().isEmpty());
    // Standard scores all with four decimals; numbers right-aligned, the exam number not.
    const QRegularExpression fourDecimals(QStringLiteral("^-?\\d+\\.\\d{4}$"));
    for (int row = 0; row < model->rowCount(); ++row) {
        for (const int column : {4, 5}) {
            const QString shown = model->index(row, column).data().toString();
            // An empty cell is allowed and has no decimals to check.
            if (!shown.isEmpty()) {
                EXPECT_TRUE(fourDecimals.match(shown).hasMatch()) << shown.toStdString();
            }
        }
        for (const int column : {3, 4, 5}) {
            // The role may carry a vertical flag as well, so the mask leaves just the horizontal
            // part. A cell without the role gives 0 and fails.
            EXPECT_EQ(model->index(row, column).data(Qt::TextAlignmentRole).toInt() &
                          Qt::AlignHorizontal_Mask,
                      Qt::AlignRight);
        }
        // An invalid value means that the model sets no alignment and leaves it to the view.
        EXPECT_FALSE(model->index(row, 0).data(Qt::TextAlignmentRole).isValid()) << "考号 is text";
    }

    child<QTabWidget>("PageControl1")->setCurrentIndex(2);
    // No key table was created for the subject, so the part page reports that and the window goes
    // back to the first tab.
    EXPECT_EQ(prompt.texts(), QStringList{QStringLiteral("此科目不存在标准答案！")});
    EXPECT_EQ(child<QTabWidget>("PageControl1")->currentIndex(), 0);
}

// A long standard-score run shows a progress dialog; its Cancel leaves the table and the grid as the
// run before left them, with no box; left alone the run shows every examinee.
TEST_F(StatisticsWindow, StoppedStandardScoresLeaveTableAndGridAsTheyWere) {
    child<QPushButton>("BitBtn8")->click();
    const QAbstractItemModel *model = child<QTableView>("DBGridEh2")->model();
    ASSERT_EQ(model->rowCount(), 4);
    // Ordered by exam number, so that two readings can be compared row by row and K1 comes first.
    const QString table = QStringLiteral("select kh, bjdm, zcj, njbzf, bjbzf from bzfdk order by kh");
    const QStringList before = dbs.rows(table);
    // Adds 40000 examinees, M000001 to M040000, spread over classes 00 to 29 with scores 0 to 149.
    // That makes the run long enough for the dialog, and it would change the grade's mean, so a
    // half-written result would show in K1's standard score.
    dbs.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 40000) "
                            "insert into cj1 (kh, bjdm, zcj) select printf('M%06d', i), printf('%02d', i % "
                            "30), i % 150 from n"));
    ProgressDialogWatch progress(*window);
    child<QPushButton>("BitBtn8")->click();
    EXPECT_TRUE(progress.seen);
    EXPECT_EQ(dbs.rows(table), before);
    // The model is fetched from the view again, as a run may have put another one in its place.
    model = child<QTableView>("DBGridEh2")->model();
    ASSERT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("K1"));
    // Field 3 of the joined row is njbzf, counting kh, bjdm, zcj from 0. The grid shows it in
    // column 4 because it also has a name column.
    EXPECT_EQ(model->index(0, 4).data().toString(), before[0].section(u'|', 3, 3));
    EXPECT_TRUE(prompt.texts().isEmpty());

    // The flag is still set from the stopped run and must be cleared, or the check below would
    // pass without a second dialog.
    progress.seen = false;
    progress.cancel = false;
    child<QPushButton>("BitBtn8")->click();
    EXPECT_TRUE(progress.seen);
    // The 40000 added examinees and the four of the fixture.
    EXPECT_EQ(dbs.rows(QStringLiteral("select count(*) from bzfdk")), QStringList{QStringLiteral("40004")});
    model = child<QTableView>("DBGridEh2")->model();
    // A model over a query may fetch its rows in portions, so its row count need not be the full
    // 40004; the query above checks the exact number.
    EXPECT_GT(model->rowCount(), 4);
    EXPECT_TRUE(prompt.texts().isEmpty());
}

} // namespace

namespace {

// Titles typed in the title panel name the part columns of the next run.
TEST_F(StatisticsWindow, PartTitlesAreEditedOnlyAfterEdit) {
    child<QPushButton>("Button1")->click();
    EXPECT_FALSE(child<QWidget>("Panel1")->isHidden());
    // Adding a row is barred until ToolButton1_6 switches editing on, and barred again once
    // ToolButton1_1 has saved.
    EXPECT_FALSE(child<QToolButton>("ToolButton1_3")->isEnabled());
    child<QToolButton>("ToolButton1_6")->click();
    child<QToolButton>("ToolButton1_3")->click();
    QAbstractItemModel *titles = child<QTableView>("DBGridEh3")->model();
    titles->setData(titles->index(0, 0), 1);
    titles->setData(titles->index(0, 1), QStringLiteral("听力"));
    child<QToolButton>("ToolButton1_1")->click();
    EXPECT_FALSE(child<QToolButton>("ToolButton1_3")->isEnabled());
    // The table itself is read, so the edit must have left the grid's model and reached the
    // database.
    EXPECT_EQ(dbs.rows(QStringLiteral("select bfdm, bfbt from bfsz")), QStringList{QStringLiteral("1|听力")});
    child<QPushButton>("SpeedButton1")->click();
    EXPECT_TRUE(child<QWidget>("Panel1")->isHidden());
}

// Return at the question before a title row is deleted answers its default, Cancel: the row stays.
TEST_F(StatisticsWindow, ReturnAtTheDeleteQuestionKeepsTheTitle) {
    child<QPushButton>("Button1")->click();
    // The row goes in behind the open panel's back, so the grid has to read the table again before
    // the row count below can be 1.
    dbs.exec(QStringLiteral("insert into bfsz (bfdm, bfbt) values (1, '听力')"));
    child<QToolButton>("ToolButton1_6")->click();
    child<QToolButton>("ToolButton1_2")->click();
    auto *grid = child<QTableView>("DBGridEh3");
    ASSERT_EQ(grid->model()->rowCount(), 1);
    // The question is about the current record, so a row has to be current before the delete
    // button is pressed.
    grid->setCurrentIndex(grid->model()->index(0, 0));
    prompt.answer(ScriptedPrompt::PressReturn{});
    child<QToolButton>("ToolButton1_4")->click();
    ASSERT_EQ(prompt.texts(), QStringList{QStringLiteral("删除当前记录？")});
    EXPECT_EQ(prompt.last().defaultButton, Prompt::Cancel);
    EXPECT_EQ(dbs.rows(QStringLiteral("select bfdm, bfbt from bfsz")), QStringList{QStringLiteral("1|听力")});
    EXPECT_EQ(grid->model()->rowCount(), 1);
}

// "增加" puts the cursor into the new title row's first cell: what is typed next goes there.
TEST_F(StatisticsWindow, TypingRightAfterAddFillsTheNewTitleRow) {
    // Typed keys go to the widget with the keyboard focus, which needs an active window.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    child<QPushButton>("Button1")->click();
    child<QToolButton>("ToolButton1_6")->click();
    child<QToolButton>("ToolButton1_3")->click();
    auto *grid = child<QTableView>("DBGridEh3");
    QWidget *cell = typeAtCursor(QStringLiteral("2"));
    ASSERT_NE(cell, nullptr);
    // A cell editor is a descendant of the grid. Without this check the keys could have landed in
    // another input field unnoticed.
    ASSERT_TRUE(grid->isAncestorOf(cell))
        << "a cell editor has the cursor, not " << cell->metaObject()->className();
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(0, 0));
    // Tab commits the number and moves the editor to the next cell, so the title typed next lands
    // in the second column.
    QTest::keyClick(cell, Qt::Key_Tab);
    typeAtCursor(QStringLiteral("阅读"));
    child<QToolButton>("ToolButton1_1")->click();
    EXPECT_EQ(dbs.rows(QStringLiteral("select bfdm, bfbt from bfsz")), QStringList{QStringLiteral("2|阅读")});
}

// The part-score grid (two parts of one question each) and the standard-score grid go to paper with
// their titles, rows and page numbers, and to files that read back with the grids' columns.
TEST_F(StatisticsWindow, PartAndStandardGridsPrintedAndExported) {
    ASSERT_TRUE(creatTable(dbs.grade(), QStringLiteral("1A")));
    // Question 1 gives 2 points for answer A and belongs to part 1; question 2 gives 3 points for
    // A and belongs to part 2.
    dbs.exec(QStringLiteral("insert into \"1A\" (th, A, bf) values (1, 2, '1'), (2, 3, '2')"));
    dbs.exec(QStringLiteral("update cj1 set da = 'AA', gsbz = 'A卷'"));
    // K4 keeps the first answer but misses the second, so the two part columns differ in their
    // averages.
    dbs.exec(QStringLiteral("update cj1 set da = 'A.' where kh = 'K4'"));
    child<QTabWidget>("PageControl1")->setCurrentIndex(2);
    ASSERT_TRUE(prompt.texts().isEmpty()) << prompt.texts().join(u'\n').toStdString();
    child<QPushButton>("BitBtn5")->click();
    // Four examinees and the row of averages.
    ASSERT_EQ(child<QTableView>("DBGridEh1")->model()->rowCount(), 5);

    const QString partPdf = dir.filePath(QStringLiteral("parts.pdf"));
    EXPECT_EQ(savePreviewAsPdf([&] { child<QPushButton>("BitBtn6")->click(); }, prompt, partPdf),
              QStringLiteral("期中初一 数学部分成绩数据"));
    const QString parts = pdfText(partPdf);
    for (const QString &expected : {QStringLiteral("期中初一 数学部分成绩数据"),
                                    QStringLiteral("第1部分1至1题"), QStringLiteral("第2部分2至2题"),
                                    QStringLiteral("平均分"), QStringLiteral("K4"), QStringLiteral("第1页")})
        EXPECT_TRUE(parts.contains(expected)) << expected.toStdString() << "\n" << parts.toStdString();
    EXPECT_EQ(textsNotWholeInPdf(*child<QTableView>("DBGridEh1"), partPdf), QStringList{});

    const QString partCsv = dir.filePath(QStringLiteral("parts.csv"));
    // The answer names the file and the chosen filter. With the filter for all files, the .csv in
    // the name is what tells the format.
    prompt.answer(QStringList{partCsv, QStringLiteral("所有文件(*.*)")}).answer(Prompt::Ok);
    child<QPushButton>("BitBtn7")->click();
    // The last prompt is the message after saving, the one before it the save dialog, whose first
    // argument ends with the proposed name. Using value() makes a missing entry fail the test
    // instead of reading out of range.
    EXPECT_TRUE(prompt.shown()
                    .value(prompt.shown().size() - 2)
                    .arguments.value(0)
                    .endsWith(QStringLiteral("期中初一数学部分成绩数据")));
    QFile csv(partCsv);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll().mid(3)).split(QStringLiteral("\r\n"));
    // One header, four examinees, the averages, and the empty piece after the final line end.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], QStringLiteral("考号,姓名,成绩,主观分,第1部分1至1题,第2部分2至2题"));
    // K4 has no name and no subjective score, earns 2 for question 1 and nothing for question 2.
    EXPECT_EQ(lines[4], QStringLiteral("K4,,50,0,2,0"));
    // Part 1 gives 2 to all four; part 2 gives (3 + 3 + 3 + 0) / 4 = 2.25.
    EXPECT_EQ(lines[5], QStringLiteral("平均分,,72.5,0,2,2.25"));

    child<QTabWidget>("PageControl1")->setCurrentIndex(3);
    child<QPushButton>("BitBtn8")->click();
    ASSERT_EQ(child<QTableView>("DBGridEh2")->model()->rowCount(), 4);
    const QString standardPdf = dir.filePath(QStringLiteral("standard.pdf"));
    savePreviewAsPdf([&] { child<QPushButton>("BitBtn10")->click(); }, prompt, standardPdf);
    const QString standard = pdfText(standardPdf);
    // 1.1832 is K1's grade standard score: the squared distances from the mean 72.5 add up to 875,
    // the deviation is the root of 875 / 4, about 14.79, and 17.5 / 14.79 gives 1.1832. Dividing
    // by 3 instead of 4 would give about 1.0247.
    for (const QString &expected :
         {QStringLiteral("期中初一 数学标准分成绩数据"), QStringLiteral("年级标准分"),
          QStringLiteral("班级名次"), QStringLiteral("1.1832"), QStringLiteral("第1页")})
        EXPECT_TRUE(standard.contains(expected)) << expected.toStdString() << "\n" << standard.toStdString();
    EXPECT_EQ(textsNotWholeInPdf(*child<QTableView>("DBGridEh2"), standardPdf), QStringList{});

    const QString book = dir.filePath(QStringLiteral("standard.xlsx"));
    prompt.answer(QStringList{book, QStringLiteral("EXECL文件(*.xlsx)")}).answer(Prompt::Ok);
    child<QPushButton>("BitBtn9")->click();
    const spreadsheet::Table sheet = spreadsheet::readXlsx(book);
    ASSERT_EQ(sheet.size(), 5) << "one header row: these titles have no groups";
    EXPECT_EQ(sheet[0], (QStringList{QStringLiteral("考号"), QStringLiteral("姓名"), QStringLiteral("班级"),
                                     QStringLiteral("总成绩"), QStringLiteral("年级标准分"),
                                     QStringLiteral("班级标准分"), QStringLiteral("年级名次"),
                                     QStringLiteral("班级名次")}));
    // Columns 3 and 4 of K1's row: the total score and the grade standard score, with the same
    // four decimals as on paper.
    EXPECT_EQ(sheet[1].mid(3, 2), (QStringList{QStringLiteral("90"), QStringLiteral("1.1832")}));
}

} // namespace
