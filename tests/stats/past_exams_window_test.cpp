/*
 * Drives the window that compares a grade's merged exams, through its named child widgets, and
 * checks the chart, the report grid, the saved files and the prompts. SetUp writes the grade,
 * subject and exam lists to the system database and one gradedata.db for each exam, then creates
 * the window. From there a test picks a grade, ticks exams and either picks a statistic for the
 * chart or switches to the report and starts it. Each step needs the one before, since choosing
 * the grade fills the exam list. Prompts go to the ScriptedPrompt, which records their texts and
 * gives prepared answers.
 */
#include "data/paged_rows_model.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "platform/report/bar_chart.h"
#include "stats/summaries/past_exams_window.h"
#include "tests/support/chart_pixels.h"
#include "tests/support/choose_item.h"
#include "tests/support/named_child.h"
#include "tests/support/preview_pdf.h"
#include "tests/support/print_to.h"
#include "tests/support/progress_dialog_watch.h"
#include "tests/support/query_rows.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_world.h"

#include <QAbstractBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QTableView>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Grade 高一 (code 1) merged in exams A, B and C; B did not merge 数学 (subject 2).
class PastExamsWindow : public ::testing::Test, protected TestWorld {
protected:
    // The totals of the grade add up to 270 for A, 180 for B and 180 for C; those of class 1 to
    // 180, 110 and 180. The bars expected below are these sums, so changing a score here changes
    // several tests.
    void SetUp() override {
        const QSqlDatabase sys = dm->sysdb();
        sql::exec(sys, u"INSERT INTO NJZD(NJID, NJName) VALUES (1,'高一'),(2,'高二')"_s);
        sql::exec(sys, u"INSERT INTO KMZD(KMID, KMName) VALUES (1,'语文'),(2,'数学')"_s);
        for (const QString &e : {u"A"_s, u"B"_s, u"C"_s})
            sql::exec(sys, u"INSERT INTO BAK (njmc, ksmc) VALUES ('高一', ?)"_s, {e});
        addExam(
            u"A"_s, true,
            {{u"01"_s, u"1"_s, 100.0, 60.0}, {u"02"_s, u"1"_s, 80.0, 50.0}, {u"03"_s, u"2"_s, 90.0, 40.0}});
        addExam(u"B"_s, false, {{u"01"_s, u"1"_s, 110.0, {}}, {u"03"_s, u"2"_s, 70.0, {}}});
        addExam(u"C"_s, true, {{u"01"_s, u"1"_s, 120.0, 70.0}, {u"02"_s, u"1"_s, 60.0, 30.0}});
        // Created after the lists are written: the subject list is expected to be filled as soon
        // as the window exists.
        window = std::make_unique<TFormLCCJBJ>();
    }
    // Destroys the window while prompt and the TestWorld base are still alive.
    void TearDown() override { window.reset(); }
    // Each examinee is exam number, class, total and the score in 数学, which is used when
    // withSubject is true. Without it zcj gets no km2_zcj column, while cj2 exists but stays
    // empty.
    void addExam(const QString &exam, bool withSubject, const QList<QVariantList> &examinees) {
        QDir().mkpath(home.path(exam + u"/GRADE1"_s));
        const QString connection = u"lccj_exam_"_s + exam;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
            db.setDatabaseName(home.path(exam + u"/GRADE1/gradedata.db"_s));
            // A failure here leaves addExam() alone; SetUp would go on with the next exam.
            ASSERT_TRUE(db.open());
            sql::exec(db, u"create table zcj (kh varchar(20) primary key, xm varchar(10), bjdm varchar(10), "
                          "zcj float, bjmc integer, njmc integer"_s +
                              (withSubject ? u", km2_zcj float)"_s : u")"_s));
            sql::exec(db, u"create table cj2 (kh varchar(20) primary key, xm varchar(10), bjdm varchar(10), "
                          "zcj float, bjmc integer, njmc integer)"_s);
            // Ranks follow the order of the list and are not worked out from the scores, so the
            // examinees must be given in the order the test wants them ranked.
            int rank = 1;
            for (const QVariantList &e : examinees) {
                const QString name = u"考生"_s + e[0].toString();
                sql::exec(db, u"insert into zcj (kh, xm, bjdm, zcj, bjmc, njmc) values (?, ?, ?, ?, ?, ?)"_s,
                          {e[0], name, e[1], e[2], rank, rank});
                if (withSubject) {
                    sql::exec(db, u"update zcj set km2_zcj = ? where kh = ?"_s, {e[3], e[0]});
                    // The offsets 10 and 20 keep the subject's ranks apart from those of the
                    // total. The first examinee has 1 in zcj but 11 and 21 in cj2, so a grid cell
                    // shows which table and column it came from.
                    sql::exec(db, u"insert into cj2 values (?, ?, ?, ?, ?, ?)"_s,
                              {e[0], name, e[1], e[3], rank + 10, rank + 20});
                }
                ++rank;
            }
            db.close();
        }
        // The inner block has ended by now, so db is gone. Qt wants no QSqlDatabase object left on
        // a connection when it is removed.
        QSqlDatabase::removeDatabase(connection);
    }
    // An exam of grade 高一 whose total table holds `count` examinees 00001, 00002, ... (total i % 150).
    void addLargeExam(const QString &exam, int count) {
        // Creates the tables without examinees; the recursive query below then fills zcj in one
        // statement. Examinee 150 gets total 0, examinee 151 gets 1, and the grade rank njmc is
        // simply the running number.
        addExam(exam, false, {});
        const QString connection = u"lccj_fill_"_s + exam;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
            db.setDatabaseName(home.path(exam + u"/GRADE1/gradedata.db"_s));
            ASSERT_TRUE(db.open());
            sql::exec(db,
                      u"insert into zcj (kh, xm, bjdm, zcj, bjmc, njmc) with recursive n(i) as (select 1 "
                      "union all select i + 1 from n where i < ?) select printf('%05d', i), '考生' || i, "
                      "'1', i % 150, 1, i from n"_s,
                      {count});
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
    }
    template <typename T> T *child(const char *name) { return namedChild<T>(*window, name); }
    void choose(const char *combo, const QString &text) { chooseItem(child<QComboBox>(combo), text); }
    void tick(const char *list, const QStringList &texts) {
        auto *l = child<QListWidget>(list);
        // The text has to match exactly one entry, so a misspelt or doubled name stops the ticking
        // instead of testing with fewer exams.
        for (const QString &t : texts) {
            const QList<QListWidgetItem *> found = l->findItems(t, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << t.toStdString();
            found.first()->setCheckState(Qt::Checked);
        }
    }
    // The bars' values, which the line follows point by point.
    QStringList bars() {
        // Relies on the bars being series 0 and the line series 1, both present even when the
        // chart is empty or one of them is hidden.
        auto *chart = child<QChartView>("DBChart1")->chart();
        auto *series = qobject_cast<QAbstractBarSeries *>(chart->series().at(0));
        auto *line = qobject_cast<QLineSeries *>(chart->series().at(1));
        QStringList out;
        // Each bar is a set of its own, so the sum of a set is the value of one bar.
        const QList<QBarSet *> sets = series->barSets();
        EXPECT_EQ(line->count(), sets.size());
        for (int i = 0; i < sets.size(); ++i) {
            EXPECT_EQ(line->at(i).y(), sets[i]->sum());
            out << QString::number(sets[i]->sum());
        }
        return out;
    }
    QString title() { return child<BarChartView>("DBChart1")->data().title; }
    // Reads the rows through the model in their present order, without the hidden columns, so
    // sorting and the rank check boxes both show in the result. An empty cell still leaves its
    // separator.
    QStringList gridRows() {
        auto *grid = child<QTableView>("DBGridEh1");
        const QAbstractItemModel *m = grid->model();
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c) {
                if (!grid->isColumnHidden(c))
                    cells << m->data(m->index(r, c)).toString();
            }
            out << cells.join(u'|');
        }
        return out;
    }
    // A title of two lines, exam above and column below, comes back as "A|总成绩".
    QStringList gridTitles() {
        auto *grid = child<QTableView>("DBGridEh1");
        QStringList out;
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            if (!grid->isColumnHidden(c))
                out << grid->model()->headerData(c, Qt::Horizontal).toString().replace(u'\n', u'|');
        }
        return out;
    }

    ScriptedPrompt prompt;
    std::unique_ptr<TFormLCCJBJ> window;
};

TEST_F(PastExamsWindow, ListsGradesSubjectsAndTheGradesMergedExams) {
    EXPECT_EQ(child<QComboBox>("ComboBox2")->itemText(0), TotalEntry);
    // The total entry and the two subjects.
    EXPECT_EQ(child<QListWidget>("CHListKM")->count(), 3);
    // The subject list belongs to the report; the report tests click RadioButton5 before they tick
    // it.
    EXPECT_FALSE(child<QListWidget>("CHListKM")->isEnabled());
    // No row of BAK names 高二, so the choice gives a message and an empty exam list.
    choose("ComboBoxNJ", u"高二"_s);
    EXPECT_EQ(prompt.texts(), QStringList{NoPastExamsMessage});
    EXPECT_EQ(child<QListWidget>("CheckListBox1")->count(), 0);
    choose("ComboBoxNJ", u"高一"_s);
    EXPECT_EQ(child<QListWidget>("CheckListBox1")->count(), 3);
}

TEST_F(PastExamsWindow, ChartOfOneClassAccumulatesUntilCleared) {
    choose("ComboBox2", TotalEntry);
    EXPECT_EQ(prompt.texts(), QStringList{u"请先选择年级！"_s});
    choose("ComboBoxNJ", u"高一"_s);
    tick("CheckListBox1", {u"A"_s, u"B"_s, u"C"_s});
    // RadioButton2 limits the statistic to the class in Edit1, which is still empty at this point.
    child<QRadioButton>("RadioButton2")->click();
    prompt.clear();
    choose("ComboBox2", TotalEntry);
    EXPECT_EQ(prompt.texts(), QStringList{u"请输入班级代码!"_s});
    // A refused choice is taken back, so the box does not show a statistic that was not drawn.
    EXPECT_EQ(child<QComboBox>("ComboBox2")->currentIndex(), -1);
    child<QLineEdit>("Edit1")->setText(u"1"_s);
    prompt.clear();
    choose("ComboBox2", TotalEntry);
    EXPECT_TRUE(prompt.texts().isEmpty());
    EXPECT_EQ(bars(), (QStringList{u"180"_s, u"110"_s, u"180"_s}));
    EXPECT_EQ(title(), u"  高一 1班 历次统计数据显示  "_s);
    // B did not merge 数学: it is named and left out, the other exams are added to the chart.
    prompt.setAcceptAll(true);
    choose("ComboBox2", u"数学"_s);
    ASSERT_EQ(prompt.texts().size(), 1);
    EXPECT_TRUE(prompt.texts().at(0).startsWith(u"B"_s));
    // The three bars of the totals stay, followed by 数学 of class 1: 60 + 50 = 110 in A and 70 + 30
    // = 100 in C.
    EXPECT_EQ(bars(), (QStringList{u"180"_s, u"110"_s, u"180"_s, u"110"_s, u"100"_s}));
    // Clearing removes the bars and also the chosen statistic.
    child<QPushButton>("BitBtn2")->click();
    EXPECT_TRUE(bars().isEmpty());
    EXPECT_EQ(child<QComboBox>("ComboBox2")->currentIndex(), -1);
}

TEST_F(PastExamsWindow, ChartOfOneExamineeAndTheLineChart) {
    choose("ComboBoxNJ", u"高一"_s);
    tick("CheckListBox1", {u"A"_s, u"C"_s});
    child<QRadioButton>("RadioButton3")->click();
    child<QLineEdit>("Edit2")->setText(u"02"_s);
    choose("ComboBox1", u"曲线图"_s);
    choose("ComboBox2", TotalEntry);
    // For a single examinee the bars are the own totals, 80 in A and 60 in C.
    EXPECT_EQ(bars(), (QStringList{u"80"_s, u"60"_s}));
    EXPECT_EQ(title(), u"  高一 考号:02 姓名：考生02 历次统计数据显示  "_s);
    auto *chart = child<QChartView>("DBChart1")->chart();
    // The kind of chart switches visibility and leaves both series filled, which is why bars() can
    // be used with the line chart too.
    EXPECT_FALSE(chart->series().at(0)->isVisible());
    EXPECT_TRUE(chart->series().at(1)->isVisible());
}

// The line marks each point with its value alone, as the bars do, on paper too.
TEST_F(PastExamsWindow, TheLineMarksItsPointsWithTheirValues) {
    window->resize(900, 600);
    window->show();
    choose("ComboBoxNJ", u"高一"_s);
    tick("CheckListBox1", {u"A"_s, u"C"_s});
    choose("ComboBox1", u"曲线图"_s);
    choose("ComboBox2", TotalEntry);
    ASSERT_EQ(bars(), (QStringList{u"270"_s, u"180"_s}));
    const QString pdf = home.path(u"line.pdf"_s);
    // This savePreviewAsPdf() takes the action first and its result is tested with isEmpty(),
    // unlike the one of the same name in preview_pdf_fixture.h, which returns a bool.
    ASSERT_FALSE(savePreviewAsPdf([this] { child<QPushButton>("BitBtn3")->click(); }, prompt, pdf).isEmpty());
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(u"270"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"180"_s)) << text.toStdString();
    // Qt's default point label is "x, y", so a comma in the text would mean that the position is
    // printed along with the value.
    EXPECT_FALSE(text.contains(u","_s)) << text.toStdString();
}

TEST_F(PastExamsWindow, SavesTheChartAsABitmap) {
    window->resize(900, 600);
    window->show();
    choose("ComboBoxNJ", u"高一"_s);
    tick("CheckListBox1", {u"A"_s, u"B"_s});
    choose("ComboBox2", TotalEntry);
    const QString file = home.path(u"chart"_s);
    // Two answers in the order they are needed: the path for the file dialog, then Ok for the
    // message that the chart was saved. The path has no ending, and the window is expected to add
    // .bmp.
    prompt.answer(file).answer(Prompt::Ok);
    child<QPushButton>("BitBtn4")->click();
    const QString saved = file + u".bmp"_s;
    EXPECT_EQ(prompt.texts(), QStringList{u"图表已保存：\n"_s + saved});
    prompt.clear();
    ASSERT_TRUE(QFileInfo(saved).isFile());
    EXPECT_GT(QFileInfo(saved).size(), 0);
    // The bars of A (270) and B (180) on a value axis from 0 to 300.
    const QImage image(saved, "BMP");
    ASSERT_FALSE(image.isNull());
    auto *chart = child<BarChartView>("DBChart1");
    const QList<int> heights = barHeights(image, barColours(*chart));
    ASSERT_EQ(heights.size(), 2);
    EXPECT_EQ(chart->valueAxis()->max(), 300);
    // A bar's share of the plot height is its value over the axis maximum. On a plot 400 pixels
    // high A would be 360 and B 240, with 2.5 pixels allowed for rounding and edges.
    EXPECT_NEAR(heights[0], chart->chart()->plotArea().height() * 270 / 300, 2.5);
    EXPECT_NEAR(heights[1], chart->chart()->plotArea().height() * 180 / 300, 2.5);
    // A cancelled dialog writes nothing.
    prompt.answer(QString());
    child<QPushButton>("BitBtn4")->click();
    EXPECT_TRUE(prompt.texts().isEmpty());
}

TEST_F(PastExamsWindow, ReportFillsTheGridWithRankTogglesAndSorting) {
    // Still in chart mode, so the report is refused before grade and exams are looked at.
    child<QPushButton>("BitBtn5")->click();
    EXPECT_EQ(prompt.texts(), QStringList{u"请选中报表统计科目，并选择要统计的科目再进行统计！"_s});
    choose("ComboBoxNJ", u"高一"_s);
    child<QRadioButton>("RadioButton5")->click();
    EXPECT_TRUE(child<QTableView>("DBGridEh1")->isVisibleTo(window.get()));
    // The same button saves the bitmap in chart mode and exports the data in report mode.
    EXPECT_EQ(child<QPushButton>("BitBtn4")->text(), u"导出数据(&O)"_s);
    prompt.clear();
    child<QPushButton>("BitBtn5")->click();
    EXPECT_EQ(prompt.texts(), QStringList{u"不能装载历次考试名称，请检查是否选择了考试名称!"_s});
    tick("CheckListBox1", {u"A"_s, u"C"_s});
    tick("CHListKM", {TotalEntry, u"数学"_s});
    // Bmc switches the class ranks. With it off, each exam and subject keeps two columns, the
    // score and the grade rank.
    child<QCheckBox>("Bmc")->setChecked(false);
    prompt.clear();
    child<QPushButton>("BitBtn5")->click();
    EXPECT_TRUE(prompt.texts().isEmpty());
    EXPECT_EQ(gridTitles(), (QStringList{u"考号"_s, u"姓名"_s, u"班级"_s, u"A|总成绩"_s, u"A|总成绩级名次"_s,
                                         u"A|数学"_s, u"A|数学级名次"_s, u"C|总成绩"_s, u"C|总成绩级名次"_s,
                                         u"C|数学"_s, u"C|数学级名次"_s}));
    // Examinee 03 did not sit C, so the row stays and its last four cells are empty. The ranks 21
    // to 23 are those stored in cj2.
    EXPECT_EQ(gridRows(),
              (QStringList{u"01|考生01|1|100|1|60|21|120|1|70|21"_s, u"02|考生02|1|80|2|50|22|60|2|30|22"_s,
                           u"03|考生03|2|90|3|40|23||||"_s}));
    // With the grade ranks hidden too, 11 - 4 = 7 titles are left.
    child<QCheckBox>("JMC")->setChecked(false);
    EXPECT_EQ(gridTitles().size(), 7);
    // First click on a title sorts ascending, the next one on it descending.
    auto *header = child<QTableView>("DBGridEh1")->horizontalHeader();
    // The section number is the model's column, with hidden columns counted; 3 is the first one
    // after number, name and class. The totals of A are 100, 80 and 90, so 02 comes first
    // ascending and 01 descending.
    emit header->sectionClicked(3); // A 总成绩
    EXPECT_EQ(gridRows().at(0).left(2), u"02"_s);
    emit header->sectionClicked(3);
    EXPECT_EQ(gridRows().at(0).left(2), u"01"_s);
    // A click on another title starts ascending again, whatever the order of the last one was.
    emit header->sectionClicked(0);
    EXPECT_EQ(gridRows().at(0).left(2), u"01"_s);
    emit header->sectionClicked(0);
    EXPECT_EQ(gridRows().at(0).left(2), u"03"_s);
}

TEST_F(PastExamsWindow, ALargeReportIsReadAPageAtATimeAndSortedByItsTitles) {
    addLargeExam(u"D"_s, 3000);
    // The window already exists, but its exam list is filled when the grade is chosen, so D must
    // be in BAK before that.
    sql::exec(dm->sysdb(), u"INSERT INTO BAK (njmc, ksmc) VALUES ('高一', 'D')"_s);
    choose("ComboBoxNJ", u"高一"_s);
    child<QRadioButton>("RadioButton5")->click();
    tick("CheckListBox1", {u"D"_s});
    tick("CHListKM", {TotalEntry});
    child<QPushButton>("BitBtn5")->click();
    auto *grid = child<QTableView>("DBGridEh1");
    auto *model = qobject_cast<PagedRowsModel *>(grid->model());
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->rowCount(), 3000);
    // Reading the last row and then the first makes the model jump between distant pages; the rows
    // it keeps must stay within the page limit all the same.
    EXPECT_EQ(model->data(model->index(2999, 0)).toString(), u"03000"_s);
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), u"00001"_s);
    EXPECT_LE(model->heldRows(), PagedRowsModel::PageRows * PagedRowsModel::MaxPages);
    // By D 总成绩: the lowest first (0, first met at 00150), then the highest (149 at 00149).
    emit grid->horizontalHeader()->sectionClicked(3);
    // Twenty examinees have total 0: 00150, 00300 and so on. Equal totals stay in exam-number
    // order, in the descending sort as well.
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), u"00150"_s);
    EXPECT_EQ(model->data(model->index(1, 0)).toString(), u"00300"_s);
    emit grid->horizontalHeader()->sectionClicked(3);
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), u"00149"_s);
    EXPECT_EQ(gridTitles().first(), u"考号"_s);
    EXPECT_EQ(gridTitles().at(3), u"D|总成绩"_s);
}

TEST_F(PastExamsWindow, AStoppedReportLeavesAnEmptyGridAndTheNextOneFillsIt) {
    for (const QString &e : {u"D"_s, u"E"_s}) {
        // With 40000 examinees in each exam the report runs long enough for the progress dialog to
        // appear.
        addLargeExam(e, 40000);
        sql::exec(dm->sysdb(), u"INSERT INTO BAK (njmc, ksmc) VALUES ('高一', ?)"_s, {e});
    }
    choose("ComboBoxNJ", u"高一"_s);
    child<QRadioButton>("RadioButton5")->click();
    tick("CheckListBox1", {u"D"_s, u"E"_s});
    tick("CHListKM", {TotalEntry});
    ProgressDialogWatch progress(*window);
    // The watch cancels the dialog by default, so this run is stopped. Neither the grid nor the
    // table LCzcj may keep rows of a half-built report, and stopping asks nothing.
    child<QPushButton>("BitBtn5")->click();
    EXPECT_TRUE(progress.seen);
    EXPECT_EQ(child<QTableView>("DBGridEh1")->model()->rowCount(), 0);
    EXPECT_EQ(sql::scalar(dm->sysdb(), u"select count(*) from LCzcj"_s).toInt(), 0);
    EXPECT_TRUE(prompt.texts().isEmpty());

    // seen is reset so that the check after the second run cannot pass on the first run's dialog.
    progress.seen = false;
    progress.cancel = false;
    child<QPushButton>("BitBtn5")->click();
    EXPECT_TRUE(progress.seen);
    // D and E hold the same exam numbers, so the report has one row for each number: 40000 and not
    // 80000.
    EXPECT_EQ(child<QTableView>("DBGridEh1")->model()->rowCount(), 40000);
    EXPECT_TRUE(prompt.texts().isEmpty());
}

// A pair that cannot be read asks whether to go on with the progress dialog closed, though the
// report has run long enough for the dialog to show.
TEST_F(PastExamsWindow, AReportsQuestionOpensWithoutTheProgressDialog) {
    choose("ComboBoxNJ", u"高一"_s);
    child<QRadioButton>("RadioButton5")->click();
    tick("CheckListBox1", {u"A"_s, u"C"_s});
    tick("CHListKM", {TotalEntry, u"语文"_s}); // no exam holds 语文
    ProgressDialogWatch progress(*window);
    progress.cancel = false;
    QList<bool> dialogOnScreen;
    // Notes, at the moment a question opens, whether the progress dialog is on the screen. A
    // dialog that does not exist counts as not shown.
    prompt.setOnShown([&](const ScriptedPrompt::Shown &) {
        const auto *dialog = window->findChild<QProgressDialog *>(u"ProgressDialog"_s);
        dialogOnScreen.append(dialog && dialog->isVisible());
    });
    prompt.setAcceptAll(true);
    child<QPushButton>("BitBtn5")->click();
    // The callback refers to a local list, so it is removed before the list goes out of scope.
    prompt.setOnShown({});
    EXPECT_EQ(prompt.texts(), (QStringList{u"不能获取A中高一内语文的考号数据! 是否继续?"_s,
                                           u"不能获取C中高一内语文的考号数据! 是否继续?"_s}));
    // One false for each question asked.
    EXPECT_EQ(dialogOnScreen, QList<bool>(prompt.texts().size(), false));
    // The totals were read, so all three examinees are there although both pairs with 语文 were
    // skipped.
    EXPECT_EQ(child<QTableView>("DBGridEh1")->model()->rowCount(), 3);
}

TEST_F(PastExamsWindow, ReportPrintedToPdf) {
    choose("ComboBoxNJ", u"高一"_s);
    // The class is set before the switch to the report and still limits it: 01 and 02 are left,
    // without 03 of class 2.
    child<QRadioButton>("RadioButton2")->click();
    child<QLineEdit>("Edit1")->setText(u"1"_s);
    child<QRadioButton>("RadioButton5")->click();
    tick("CheckListBox1", {u"A"_s, u"C"_s});
    tick("CHListKM", {TotalEntry});
    child<QPushButton>("BitBtn5")->click();
    ASSERT_EQ(gridRows().size(), 2);
    const QString pdf = home.path(u"report.pdf"_s);
    ASSERT_FALSE(savePreviewAsPdf([this] { child<QPushButton>("BitBtn3")->click(); }, prompt, pdf).isEmpty());
    ASSERT_GT(QFileInfo(pdf).size(), 0);
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(u"历次成绩数据"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"班级:1"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"考生02"_s)) << text.toStdString();
    // Every title ("A 总成绩" and the like, two lines a title) and every value whole.
    EXPECT_EQ(textsNotWholeInPdf(*child<QTableView>("DBGridEh1"), pdf), QStringList{});
}

TEST_F(PastExamsWindow, ChartPrintedToPdf) {
    window->resize(900, 600);
    window->show();
    choose("ComboBoxNJ", u"高一"_s);
    tick("CheckListBox1", {u"A"_s, u"C"_s});
    choose("ComboBox2", TotalEntry);
    ASSERT_EQ(bars(), (QStringList{u"270"_s, u"180"_s}));
    const QString pdf = home.path(u"chart.pdf"_s);
    ASSERT_FALSE(savePreviewAsPdf([this] { child<QPushButton>("BitBtn3")->click(); }, prompt, pdf).isEmpty());
    // The last prompt but one is the file dialog; one more prompt follows it. value() gives an
    // empty entry when there are too few, so the check fails instead of reading outside the list.
    EXPECT_EQ(prompt.shown().value(prompt.shown().size() - 2).kind, u"save"_s);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("%PDF"));
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(u"高一 历次统计数据显示"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"A总成绩"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"270"_s)) << text.toStdString();
    const QList<int> heights = barHeights(pdfPage(pdf, 60), barColours(*child<BarChartView>("DBChart1")));
    ASSERT_EQ(heights.size(), 2);
    // The allowance below is 2 pixels, which would mean little for very short bars.
    ASSERT_GT(heights[0], 20);
    // Paper has its own scale, so the bars are compared with each other: 90 pixels for 270 ask for
    // 60 for 180.
    EXPECT_NEAR(heights[1], heights[0] * 180 / 270.0, 2);
}

} // namespace
