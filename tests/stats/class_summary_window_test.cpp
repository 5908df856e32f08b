/*
 * Drives the class summary window through its widgets and checks what the user would see:
 * messages, grid rows, an exported text file and a printed PDF. For each test the fixture fills
 * the system database and two grade databases, then builds the window on them. The tests pick a
 * grade in the combo box and switch to the second tab, which makes the window compute totals,
 * averages and ranks per class. Scripted answers stand in for the dialogs, so they have to be
 * queued before the click that opens them.
 */
#include "data/sql.h"
#include "data/tdm.h"
#include "stats/summaries/class_summary_window.h"
#include "tests/support/choose_item.h"
#include "tests/support/named_child.h"
#include "tests/support/preview_pdf.h"
#include "tests/support/print_to.h"
#include "tests/support/query_rows.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_db.h"
#include "tests/support/test_world.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Exam 期中 is active. Grade 高一 has a merged table with 语文 and 数学 merged (英语 not); 高二 has
// none; 高三's merged table has no subject column.
class ClassSummaryWindow : public ::testing::Test, protected TestWorld {
protected:
    void SetUp() override {
        const QSqlDatabase sys = dm->sysdb();
        sql::exec(sys, u"INSERT INTO ksgl(ksID, ksname, ksdate, ksman, TFactive) VALUES (1,'期中',"
                       "'2026-11-01','',1)"_s);
        sql::exec(sys, u"INSERT INTO NJZD(NJID, NJName) VALUES (1,'高一'),(2,'高二'),(3,'高三')"_s);
        sql::exec(sys, u"INSERT INTO KMZD(KMID, KMName) VALUES (1,'语文'),(2,'数学'),(3,'英语')"_s);
        withGrade(1, [](const QSqlDatabase &db) {
            // With only km1_zcj and km2_zcj present, the grid is expected to leave out the third
            // subject although KMZD lists it.
            sql::exec(db, u"create table zcj (kh varchar(20) primary key, xm varchar(10), bjdm varchar(10), "
                          "zcj float, bjmc integer, njmc integer, km1_zcj float, km2_zcj float)"_s);
            // Scores are multiples of 1/8, which a float holds exactly, so the averages reach the
            // rounding step as true ties: class 01 has (170 + 170.25) / 2 = 170.125.
            sql::exec(db, u"insert into zcj (kh, bjdm, zcj, km1_zcj, km2_zcj) values "
                          "('01', '01', 170, 85, 85), ('02', '01', 170.25, 85.25, 85), "
                          "('03', '02', 170.5, 85.25, 85.125), ('04', '02', 170.25, 85.5, 85.125)"_s);
        });
        withGrade(3, [](const QSqlDatabase &db) {
            sql::exec(db, u"create table zcj (kh varchar(20), bjdm varchar(10), zcj float)"_s);
        });
        // Built last, so the grades, subjects and score tables exist whenever the window reads
        // them.
        window = std::make_unique<TFormBJZH>();
    }
    // Destroys the window while prompt and the TestWorld databases are still alive.
    void TearDown() override { window.reset(); }
    // The grade database of grade n of the active exam, copied from the template and changed by fill.
    void withGrade(int n, const std::function<void(const QSqlDatabase &)> &fill) {
        const TestDb grade(addGradeDatabase(u"期中"_s, n));
        fill(grade.db());
    }
    template <typename T> T *child(const char *name) { return namedChild<T>(*window, name); }
    void chooseGrade(const QString &name) { chooseItem(child<QComboBox>("ComboBoxNJ"), name); }
    QTabWidget *tabs() { return child<QTabWidget>("PageControl1"); }
    // Reads the model afresh on each call; a row comes back as its cells joined with "|".
    QStringList gridRows() { return modelRows(*child<QTableView>("DBGridEh1")->model()); }

    ScriptedPrompt prompt;
    std::unique_ptr<TFormBJZH> window;
};

TEST_F(ClassSummaryWindow, DataTabIsRefusedWithoutAGradeWithMergedScores) {
    EXPECT_EQ(child<QComboBox>("ComboBoxNJ")->count(), 3);
    EXPECT_EQ(child<QComboBox>("ComboBoxNJ")->currentIndex(), -1);
    // The case without a grade has to come first, because a choice in the combo box carries over
    // to the later cases.
    const struct {
        QString grade; // empty: none chosen
        bool openTab;
        QStringList shown; // what each message starts with
    } cases[] = {
        {{}, true, {NoGradeChosenMessage}},
        {u"高二"_s, true, {NoTotalTableMessage, NoTotalTableMessage}},
        {u"高三"_s, false, {SummaryCreateFailed}},
    };
    for (const auto &c : cases) {
        // Leaves only this case's messages to be counted.
        prompt.clear();
        if (!c.grade.isEmpty())
            chooseGrade(c.grade);
        if (c.openTab)
            tabs()->setCurrentIndex(1);
        const QStringList texts = prompt.texts();
        // Must stop the test on a mismatch, since the loop below indexes c.shown by the position
        // in texts.
        ASSERT_EQ(texts.size(), c.shown.size()) << c.grade.toStdString();
        for (qsizetype i = 0; i < texts.size(); ++i)
            EXPECT_TRUE(texts[i].startsWith(c.shown[i])) << texts[i].toStdString();
        // Being back on tab 0 also matters for the next case: QTabWidget signals a change only
        // when the index really differs.
        EXPECT_EQ(tabs()->currentIndex(), 0) << c.grade.toStdString();
        EXPECT_TRUE(gridRows().isEmpty());
    }
}

TEST_F(ClassSummaryWindow, FillsOnTheDataTabOnceUntilTheGradeIsChosenAgain) {
    chooseGrade(u"高一"_s);
    EXPECT_TRUE(gridRows().isEmpty());
    tabs()->setCurrentIndex(1);
    EXPECT_TRUE(prompt.texts().isEmpty());
    ASSERT_EQ(tabs()->currentIndex(), 1);
    // Averages of exactly half a hundredth go to the even hundredth: 170.125 → 170.12, 85.375 → 85.38.
    EXPECT_EQ(gridRows(),
              (QStringList{u"01|340.25|170.12|2|85.12|2|85|2"_s, u"02|340.75|170.38|1|85.38|1|85.12|1"_s}));
    const QAbstractItemModel *m = child<QTableView>("DBGridEh1")->model();
    QStringList titles;
    for (int c = 0; c < m->columnCount(); ++c)
        titles << m->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{u"班级代码"_s, u"总成绩"_s, u"平均分"_s, u"名次"_s, u"语文"_s,
                                   u"语文名次"_s, u"数学"_s, u"数学名次"_s}));

    // Adds a third class behind the window's back, so the row count tells a fresh computation from
    // a kept one.
    sql::exec(dm->gradedb(),
              u"insert into zcj (kh, bjdm, zcj, km1_zcj, km2_zcj) values ('05', '03', 1, 1, 1)"_s);
    tabs()->setCurrentIndex(0);
    tabs()->setCurrentIndex(1);
    EXPECT_EQ(gridRows().size(), 2) << "shown again without counting anew";
    chooseGrade(u"高一"_s);
    EXPECT_TRUE(gridRows().isEmpty());
    // Moves off the data tab first, as setting index 1 while it is already current would signal
    // nothing.
    tabs()->setCurrentIndex(0);
    tabs()->setCurrentIndex(1);
    ASSERT_EQ(gridRows().size(), 3);
    // The single student of class 03 has 1 everywhere, so total and averages are 1 and each rank
    // is last, 3.
    EXPECT_EQ(gridRows().at(2), u"03|1|1|3|1|3|1|3"_s);
}

TEST_F(ClassSummaryWindow, ExportsAndPrintsUnderTheExamAndGradeNames) {
    chooseGrade(u"高一"_s);
    tabs()->setCurrentIndex(1);
    // Answers are used in order: file name and filter for the save dialog, then OK for the message
    // after it.
    prompt.answer(QStringList{u"summary"_s, u"文本文件(*.txt)"_s}).answer(Prompt::Ok);
    child<QPushButton>("BitBtn7")->click();
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.shown()[0].kind, u"save"_s);
    EXPECT_EQ(prompt.shown()[0].arguments, QStringList{home.path(u"Export/期中高一班级综合数据"_s)});
    QFile exported(home.path(u"Export/summary.txt"_s));
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    // Skips three bytes, the length of a UTF-8 byte order mark, which would otherwise stick to the
    // first heading.
    const QStringList lines = QString::fromUtf8(exported.readAll().mid(3)).split(u"\r\n"_s);
    EXPECT_EQ(lines.at(0), u"班级代码\t总成绩\t平均分\t名次\t语文\t语文名次\t数学\t数学名次"_s);
    EXPECT_EQ(lines.at(2), u"02\t340.75\t170.38\t1\t85.38\t1\t85.12\t1"_s);

    const QString pdf = home.path(u"summary.pdf"_s);
    // The click runs inside the helper, which needs prompt to handle the preview it opens; an
    // empty result means no PDF to read.
    ASSERT_FALSE(savePreviewAsPdf([this] { child<QPushButton>("BitBtn2")->click(); }, prompt, pdf).isEmpty());
    ASSERT_GT(QFileInfo(pdf).size(), 0);
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(u"期中高一班级综合成绩数据"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"170.38"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"第1页"_s)) << text.toStdString();
}

} // namespace
