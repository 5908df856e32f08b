// The exam result analysis window, its column-choice dialog and the answer-sheet analysis window.
#include "data/data_functions.h"
#include "data/sql.h"
#include "data/tables.h"
#include "data/tdm.h"
#include "platform/report/report_painter.h"
#include "reading/answer_key.h"
#include "reading/score_tables.h"
#include "stats/analysis/answer_sheet_window.h"
#include "stats/analysis/print_choice_dialog.h"
#include "stats/analysis/result_analysis_window.h"
#include "tests/support/choose_item.h"
#include "tests/support/named_child.h"
#include "tests/support/preview_pdf.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_world.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// An active exam with one grade and two subjects; subject 0 has both keys and a score table.
class World : public ::testing::Test, protected TestWorld {
protected:
    // The answers are chosen so that the marks can be worked out by hand. H and h both stand for
    // AB, so against paper A's key 1001 (HC) has both questions right, 1002 (AC) is partly right
    // on 1 and right on 2, and 1003 (hD) is right on 1 and wrong on 2. 2001 sits paper B and
    // matches its three answers, and 1004 is absent with no answers and a score of 0.
    void SetUp() override {
        const QSqlDatabase sys = dm->sysdb();
        sql::exec(
            sys,
            u"insert into ksgl (ksID, ksname, ksdate, ksman, TFactive) values (1, '期中', '2026-11-01', '', 1)"_s);
        sql::exec(sys, u"insert into NJZD (NJID, NJName) values ('01', '一年级')"_s);
        sql::exec(sys, u"insert into KMZD (KMID, KMName) values (0, '语文'), (1, '数学')"_s);
        ASSERT_EQ(Adoinit(u"一年级"_s), AdoinitResult::Connected);
        const QSqlDatabase g = dm->gradedb();
        // Tables are made for subject 0 alone. Subject 1 stays without a key or score table, and
        // ASubjectWithoutKeyKeepsTheList relies on that.
        ASSERT_TRUE(CreatCjkTablb(g, u"0"_s));
        for (QChar paper : {u'A', u'B'})
            ASSERT_TRUE(creatTable(g, tables::key(u"0"_s, paper)));
        sql::exec(g, u"insert into \"0A\"(th, DA) values (1, 'AB'), (2, 'C')"_s);
        sql::exec(g, u"insert into \"0B\"(th, DA) values (1, 'D'), (2, 'A'), (3, 'B')"_s);
        const char *rows[] = {"1001|甲|01|A卷|HC|90", "1002|乙|01|A卷|AC|80", "1003|丙|02|A卷|hD|70",
                              "2001|丁|02|B卷|DAB|60", "1004|戊|02|缺考||0"};
        for (const char *row : rows) {
            // The fields are kh, xm, bjdm, gsbz, da and zcj. The score is stored as kgf too, with
            // zgf 0, and njmc is 100 minus it, so 90 gives 10 and the absentee's 0 gives 100. The
            // empty da of 1004 keeps its place because split keeps empty parts.
            const QStringList f = QString::fromUtf8(row).split(u'|');
            sql::exec(
                g,
                u"insert into cj0 (kh, xm, bjdm, gsbz, da, zcj, kgf, zgf, njmc, bjmc) values (?,?,?,?,?,?,?,0,?,1)"_s,
                {f[0], f[1], f[2], f[3], f[4], f[5].toDouble(), f[5].toDouble(), 100 - f[5].toInt()});
        }
    }
    // The derived fixtures destroy their window first and then call this, so their window doesn't
    // outlive the data module it was opened on.
    void TearDown() override { dm.reset(); }

    template <typename T> static T *child(const QObject &w, const char *name) {
        return namedChild<T>(w, name);
    }
    static void choose(QObject &w, const char *name, int index) {
        chooseItem(child<QComboBox>(w, name), index);
    }
    static QStringList texts(const report::Document &doc) {
        QStringList out;
        for (const report::Page &page : report::paginate(doc))
            out += page.texts();
        return out;
    }

    ScriptedPrompt prompt;
    QList<report::Document> shown;
};

// Opens the result analysis window on the World data and redirects its reports into shown. Tests
// move through its tab pages: 0 holds the choices, 1 the band table (DBGridEh1) and 2 the rate
// table (DBGridEh2). A refused change leaves the tab on 0.
class ResultAnalysis : public World {
protected:
    void SetUp() override {
        World::SetUp();
        window = std::make_unique<TFormKSJGFX>();
        window->setReportViewer([this](const report::Document &d) { shown.append(d); });
        tabs = child<QTabWidget>(*window, "PageControl1");
    }
    void TearDown() override {
        window.reset();
        World::TearDown();
    }
    // The grade goes first, then the subject. Index 0 is 语文, 1 is 数学, and 2 is the total, listed
    // after the grade's two subjects.
    void chooseSubject(int index) {
        choose(*window, "ComboBoxnj", 0);
        choose(*window, "ComboBoxkm", index);
    }
    QAbstractItemModel *rateModel() { return child<QTableView>(*window, "DBGridEh2")->model(); }
    int rateColumn(const QString &title) {
        for (int c = 0; c < rateModel()->columnCount(); ++c)
            if (rateModel()->headerData(c, Qt::Horizontal).toString() == title)
                return c;
        return -1;
    }

    std::unique_ptr<TFormKSJGFX> window;
    QTabWidget *tabs = nullptr;
};

// Each attempt to leave page 0 comes after the obstacle named by the previous message was cleared,
// so the four messages prove the order of the checks: grade and subject, class, a step above zero,
// then a step smaller than the score range.
TEST_F(ResultAnalysis, LeavingTheUnitPageChecksInOrder) {
    tabs->setCurrentIndex(1);
    EXPECT_EQ(tabs->currentIndex(), 0);
    chooseSubject(0);
    child<QRadioButton>(*window, "RadioBJ")->click();
    tabs->setCurrentIndex(1);
    EXPECT_EQ(tabs->currentIndex(), 0);
    choose(*window, "ComboBoxbj", 1);
    child<QLineEdit>(*window, "Edit3")->setText(u"0"_s);
    tabs->setCurrentIndex(1);
    EXPECT_EQ(tabs->currentIndex(), 0);
    child<QLineEdit>(*window, "Edit3")->setText(u"70"_s);
    tabs->setCurrentIndex(1);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(prompt.texts(),
              (QStringList{u"请完整的选择要统计的年级与科目！"_s, u"请选择班级！"_s, u"段距必须大于零!"_s,
                           u"段距不能大于或等于上限分数与下限分的差!"_s}));
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Error);

    child<QLineEdit>(*window, "Edit3")->setText(u"10"_s);
    tabs->setCurrentIndex(1);
    ASSERT_EQ(tabs->currentIndex(), 1);
    auto *bands = child<QTableView>(*window, "DBGridEh1")->model();
    ASSERT_EQ(bands->rowCount(), 1);
    EXPECT_EQ(bands->headerData(2, Qt::Horizontal).toString(), u"30至40"_s);
    // Class 02: 70, 60 and the absentee's 0.
    EXPECT_EQ(bands->data(bands->index(0, 0)).toString(), u"02"_s);
    // With a step of 10, column 2 is the band from 30 to 40 and column 5 the one from 60 to 70.
    // Its count of 1 shows that 60 and 70, the scores on its two edges, don't both fall into it.
    // Column 1 comes before the 30 band and holds the absentee's 0.
    EXPECT_EQ(bands->data(bands->index(0, 1)).toString(), u"1"_s);
    EXPECT_EQ(bands->data(bands->index(0, 5)).toString(), u"1"_s);

    child<QPushButton>(*window, "BitBtn3")->click();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(texts(shown[0]).contains(u"期中分数段统计成绩数据"_s));
}

TEST_F(ResultAnalysis, ExportsTheBandTableUnderItsProposedName) {
    chooseSubject(0);
    child<QRadioButton>(*window, "RadioBJ")->click();
    choose(*window, "ComboBoxbj", 1);
    tabs->setCurrentIndex(1);
    ASSERT_EQ(tabs->currentIndex(), 1);
    const QString path = home.path(u"bands.txt"_s);
    // The answers are queued before the click, since the export prompts twice while the click is
    // being handled: first for a path and file filter, then with a message that is closed with OK.
    prompt.answer(QStringList{path, u"文本文件(*.txt)"_s}).answer(Prompt::Ok);
    child<QPushButton>(*window, "BitBtn2")->click();
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_TRUE(prompt.shown()[0].arguments.value(0).endsWith(u"期中一年级02班分数段统计成绩数据"_s))
        << prompt.shown()[0].arguments.value(0).toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(u"30至40"_s));
    EXPECT_TRUE(text.contains(u"02"_s));
}

// The total needs the table ZCj, which the fixture doesn't create. Without it the choice is
// refused and the subject box goes back to no selection (-1), so the test chooses it again once
// the table exists.
TEST_F(ResultAnalysis, TheTotalCountsBandsButRefusesRates) {
    chooseSubject(2);
    EXPECT_EQ(prompt.texts(), QStringList{u"无该年级的总成绩数据！"_s});
    EXPECT_EQ(child<QComboBox>(*window, "ComboBoxkm")->currentIndex(), -1);
    sql::exec(dm->gradedb(), u"create table ZCj (kh text, bjdm text, zcj float)"_s);
    sql::exec(dm->gradedb(), u"insert into ZCj values ('1001', '01', 250)"_s);
    chooseSubject(2);
    tabs->setCurrentIndex(1);
    EXPECT_EQ(child<QTableView>(*window, "DBGridEh1")->model()->rowCount(), 1);
    tabs->setCurrentIndex(2);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(prompt.texts().last(), u"总成绩不能统计正答率！"_s);
}

TEST_F(ResultAnalysis, RatePageDrillDownAndReports) {
    chooseSubject(0);
    tabs->setCurrentIndex(2);
    ASSERT_EQ(tabs->currentIndex(), 2);
    QAbstractItemModel *m = rateModel();
    ASSERT_EQ(m->rowCount(), 5);
    EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), u"正答率%"_s);
    // The hint over the title says it sorts; the other titles have none.
    EXPECT_EQ(m->headerData(2, Qt::Horizontal, Qt::ToolTipRole).toString(), u"单击标题正答率可排序"_s);
    EXPECT_FALSE(m->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    EXPECT_EQ(m->data(m->index(0, 0)).toString(), u"A1"_s);
    // Two of the three paper A examinees, 1001 and 1003, have question 1 right. 2/3 is 66.66...%,
    // cut to one decimal where rounding would give 66.7.
    EXPECT_EQ(m->data(m->index(0, 2)).toString(), u"66.6"_s);

    auto *grid = child<QTableView>(*window, "DBGridEh2");
    auto *wrong = child<QPushButton>(*window, "BitBtn8");
    EXPECT_FALSE(wrong->isEnabled());
    // The signals are emitted straight on the grid, which needs no mouse position. The click picks
    // the question whose wrong answers BitBtn8 then lists: 1002 gave A where the key is AB, while
    // 1003's h reads as AB and must not appear.
    Q_EMIT grid->clicked(m->index(0, 0));
    ASSERT_TRUE(wrong->isEnabled());
    wrong->click();
    ASSERT_EQ(shown.size(), 1);
    QStringList t = texts(shown.last());
    EXPECT_TRUE(t.contains(u"期中一年级语文第1题错答人数统计"_s));
    EXPECT_TRUE(t.contains(u"1002"_s));
    EXPECT_FALSE(t.contains(u"1003"_s));

    // Double-clicking a count column lists the examinees behind the count. H of 1001 and h of 1003
    // are both counted as AB.
    Q_EMIT grid->doubleClicked(m->index(0, rateColumn(u"答AB人数"_s)));
    ASSERT_EQ(shown.size(), 2);
    t = texts(shown.last());
    EXPECT_TRUE(t.contains(u"期中一年级语文A卷第1题答AB人数统计"_s));
    EXPECT_TRUE(t.contains(u"1001"_s) && t.contains(u"1003"_s));
    Q_EMIT grid->doubleClicked(m->index(0, 2)); // 正答率 lists nobody
    EXPECT_EQ(shown.size(), 2);

    // Sorting by rate (ascending, then descending), then the difficulty report in that order.
    grid->horizontalHeader()->sectionClicked(2);
    // Ascending puts the 66.6 rows of paper A before the 100 rows of paper B. The second click
    // reverses the rates, but B1 still leads B2, so equal rates keep their question order.
    EXPECT_EQ(m->data(m->index(0, 0)).toString(), u"A1"_s);
    EXPECT_EQ(m->data(m->index(4, 2)).toString(), u"100"_s);
    grid->horizontalHeader()->sectionClicked(2);
    EXPECT_EQ(m->data(m->index(0, 0)).toString(), u"B1"_s);
    child<QPushButton>(*window, "BitBtn6")->click();
    ASSERT_EQ(shown.size(), 3);
    t = texts(shown.last());
    EXPECT_TRUE(t.contains(u"期中难度系数表"_s));
    // A box reads P, question, =, difficulty, in the grid's current order. Difficulty is 1 minus
    // the rate: 1 - 0.666 shows as 0.33 for paper A, and 1 - 1 as 0 for paper B.
    const QStringList boxes = t.filter(u"="_s);
    EXPECT_EQ(boxes, (QStringList{u"PB1=0"_s, u"PB2=0"_s, u"PB3=0"_s, u"PA1=0.33"_s, u"PA2=0.33"_s}));
    grid->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(m->data(m->index(0, 0)).toString(), u"A1"_s);
}

TEST_F(ResultAnalysis, ColumnChoiceHidesCountsAndPrintsTheRest) {
    chooseSubject(0);
    tabs->setCurrentIndex(2);
    // The dialog is modal, so the click on BitBtn4 doesn't return until it closes. The timer is
    // set before that click and fires inside the dialog's own event loop, where the lambda finds
    // the dialog as the active modal widget, sets the boxes and accepts it.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TFormPrint *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto *all = child<QCheckBox>(*dialog, "CheckBox1");
        all->click(); // on: every box ticked
        all->click(); // off: every box cleared
        EXPECT_FALSE(child<QCheckBox>(*dialog, "A")->isChecked());
        child<QPushButton>(*dialog, "BitBtn1")->click();
    });
    child<QPushButton>(*window, "BitBtn4")->click();
    ASSERT_EQ(shown.size(), 1);
    const QStringList t = texts(shown[0]);
    EXPECT_TRUE(t.contains(u"期中正答率统计数据"_s));
    // The rate isn't one of the optional columns: it prints though the count boxes are clear. The
    // choice hides columns in the grid as well, as the last check shows.
    EXPECT_TRUE(t.contains(u"正答率%"_s));
    EXPECT_FALSE(t.contains(u"答A人数"_s));
    EXPECT_TRUE(child<QTableView>(*window, "DBGridEh2")->isColumnHidden(rateColumn(u"答A人数"_s)));
}

// The band table and the rate table (every count column ticked with "全选") print every title and
// every value whole: read back from the PDF of the document shown.
TEST_F(ResultAnalysis, BandAndRateTablesPrintEveryTitleAndValueWhole) {
    QTemporaryDir dir;
    // Uses EXPECT because the lambda returns a value; the ASSERT macros need a function that
    // returns void.
    auto pdfOf = [&](const report::Document &doc, const QString &name) {
        const QString path = dir.filePath(name);
        QString error;
        EXPECT_TRUE(report::writePdf(doc, path, &error)) << error.toStdString();
        return path;
    };
    chooseSubject(0);
    child<QLineEdit>(*window, "Edit3")->setText(u"10"_s);
    tabs->setCurrentIndex(1);
    ASSERT_EQ(tabs->currentIndex(), 1);
    child<QPushButton>(*window, "BitBtn3")->click();
    ASSERT_EQ(shown.size(), 1);
    auto *bands = child<QTableView>(*window, "DBGridEh1");
    ASSERT_GT(bands->model()->columnCount(), 5);
    EXPECT_EQ(textsNotWholeInPdf(*bands, pdfOf(shown[0], u"bands.pdf"_s)), QStringList{});

    tabs->setCurrentIndex(2);
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TFormPrint *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        child<QCheckBox>(*dialog, "CheckBox1")->click(); // every box ticked
        child<QPushButton>(*dialog, "BitBtn1")->click();
    });
    child<QPushButton>(*window, "BitBtn4")->click();
    ASSERT_EQ(shown.size(), 2);
    auto *rates = child<QTableView>(*window, "DBGridEh2");
    EXPECT_FALSE(rates->isColumnHidden(rateColumn(u"答A人数"_s)));
    EXPECT_EQ(textsNotWholeInPdf(*rates, pdfOf(shown[1], u"rates.pdf"_s)), QStringList{});
}

// 1,200 examinees of paper A give counts such as "998/83.1%": with every count column ticked
// ("全选") the table is laid out for the page it prints on (B5 portrait, the page setup's), and every
// title and value lies whole on the paper.
TEST_F(ResultAnalysis, RateTableWithEveryCountFitsThePageItPrintsOn) {
    // The inserts share one transaction, which spares SQLite a commit for each of the 1,197 rows.
    // Of these, i % 6 == 0 gives 200 the answer HC, and the other 997 get AC. Together with 1001
    // to 1003 paper A has 1,200 examinees, and 998 of them (the 997 and 1002) answered A to
    // question 1: 998/1200 is 83.1%.
    sql::Transaction rows(dm->gradedb());
    for (int i = 0; i < 1197; ++i)
        sql::exec(dm->gradedb(),
                  u"insert into cj0 (kh, xm, bjdm, gsbz, da, zcj, kgf, zgf, njmc, bjmc) "
                  "values (?, '己', '01', 'A卷', ?, 50, 50, 0, 1, 1)"_s,
                  {QString::number(3001 + i), i % 6 == 0 ? u"HC"_s : u"AC"_s});
    rows.commit();
    chooseSubject(0);
    tabs->setCurrentIndex(2);
    ASSERT_EQ(tabs->currentIndex(), 2);
    auto printEveryCount = [&] {
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<TFormPrint *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto *all = child<QCheckBox>(*dialog, "CheckBox1");
            // The helper runs twice, and the dialog may open with the box still ticked from the
            // first time. A further click would then clear the columns.
            if (!all->isChecked())
                all->click(); // every box ticked
            child<QPushButton>(*dialog, "BitBtn1")->click();
        });
        child<QPushButton>(*window, "BitBtn4")->click();
    };
    printEveryCount();
    ASSERT_EQ(shown.size(), 1);
    auto *rates = child<QTableView>(*window, "DBGridEh2");
    const QString longCount =
        rates->model()->data(rates->model()->index(0, rateColumn(u"答A人数"_s))).toString();
    EXPECT_TRUE(QRegularExpression(u"^\\d{3,}/\\d+\\.\\d%$"_s).match(longCount).hasMatch())
        << longCount.toStdString();
    EXPECT_FALSE(rates->isColumnHidden(rateColumn(u"答ABCD人数"_s)));

    QTemporaryDir dir;
    // Returns nothing, so ASSERT can leave it when the PDF isn't written. One check finds words
    // outside the page, the other finds texts of the grid that are broken or missing.
    auto expectOnThePaper = [&](const report::Document &doc, const QString &name) {
        const QString path = dir.filePath(name);
        QString error;
        ASSERT_TRUE(report::writePdf(doc, path, &error)) << error.toStdString();
        EXPECT_EQ(wordsOffThePage(path), QList<PdfWord>{}) << name.toStdString();
        EXPECT_EQ(textsNotWholeInPdf(*rates, path), QStringList{}) << name.toStdString();
    };
    // The page setup's own page: B5 portrait, the columns in parts each led by the question number.
    EXPECT_EQ(shown[0].page.size.id(), QPageSize::JisB5);
    EXPECT_EQ(shown[0].page.orientation, QPageLayout::Portrait);
    // A table too wide for the page is split into parts, and each part has to repeat the question
    // number, or its rows couldn't be told apart.
    for (const report::Part &part : shown[0].parts)
        EXPECT_EQ(part.columnHeader[0].items.first().text, u"题号"_s);
    expectOnThePaper(shown[0], u"b5.pdf"_s);

    // A4 landscape chosen in the page setup: laid out for it.
    window->rateLayout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                     QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    printEveryCount();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].page.size.id(), QPageSize::A4);
    EXPECT_EQ(shown[1].page.orientation, QPageLayout::Landscape);
    EXPECT_EQ(shown[1].page.margins, QMarginsF(15, 15, 15, 15));
    expectOnThePaper(shown[1], u"a4.pdf"_s);
}

// Opens the answer-sheet analysis window on subject 0, whose five examinees fill the grid. list is
// the grid's model and isn't owned here, so it must not be used once window is reset.
class SheetWindow : public World {
protected:
    void SetUp() override {
        World::SetUp();
        window = std::make_unique<TFormDJFX>();
        window->setReportViewer([this](const report::Document &d) { shown.append(d); });
        choose(*window, "ComboBoxNJ", 0);
        choose(*window, "ComboBoxkm", 0);
        list = child<QTableView>(*window, "DBGridEh1")->model();
    }
    void TearDown() override {
        window.reset();
        World::TearDown();
    }
    QStringList listed() {
        QStringList out;
        for (int r = 0; r < list->rowCount(); ++r)
            out << list->data(list->index(r, 0)).toString();
        return out;
    }
    // Goes through the search box and its button as a user would. A text with * filters the list,
    // and a full exam number picks the examinee that sheet() shows.
    void search(const QString &text) {
        child<QLineEdit>(*window, "Edit2")->setText(text);
        child<QPushButton>(*window, "Button1")->click();
    }

    std::unique_ptr<TFormDJFX> window;
    QAbstractItemModel *list = nullptr;
};

TEST_F(SheetWindow, ListSearchAndSheet) {
    EXPECT_EQ(listed(), (QStringList{u"1001"_s, u"1002"_s, u"1003"_s, u"1004"_s, u"2001"_s}));
    // 100* keeps 1001 to 1004. 9* matches nobody, which gives a message and leaves those four in
    // the list.
    search(u"100*"_s);
    EXPECT_EQ(listed().size(), 4);
    search(u"9*"_s);
    EXPECT_EQ(listed().size(), 4);
    EXPECT_EQ(prompt.texts(), QStringList{u"未找到符合条件的记录!"_s});
    search(u"1003"_s);
    const QStringList t = texts(window->sheet());
    EXPECT_TRUE(t.contains(u"考号：1003"_s));
    // A cell shows the question number, the answer read from the string, and the key in brackets.
    // The h of 1003 becomes AB and matches, while D stands against the key C.
    EXPECT_TRUE(t.contains(u"  1  AB( AB )"_s));
    EXPECT_TRUE(t.contains(u"  2  D( C )"_s));
    EXPECT_TRUE(t.contains(u"总成绩：70"_s));
    search(u"1004"_s); // absent: no question lines
    EXPECT_TRUE(window->sheet().lines.isEmpty());
    search(u"1234"_s);
    EXPECT_EQ(prompt.texts().last(), u"没有找到此考号！"_s);
}

// Closing the window frees everything it made, the printer its preview paints on included: after
// several openings with a sheet on show, the leak checker finds nothing unreachable. The leak checker
// is that of the sanitizer build (scripts/sanitize); elsewhere the test is skipped.
TEST_F(SheetWindow, ClosingFreesThePreviewPrinter) {
#if defined(__SANITIZE_ADDRESS__)
    search(u"1003"_s);
    window->show();
    QApplication::processEvents();
    window.reset();
    for (int i = 0; i < 3; ++i) {
        TFormDJFX again;
        again.show();
        QApplication::processEvents();
    }
    // Unlike the leak check at program exit, this call returns. A nonzero result means that leaks
    // were found, and it becomes a failure of this test.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the leaks are listed above";
#else
    GTEST_SKIP() << "the leak checker runs in the sanitizer build (scripts/sanitize)";
#endif
}

// "打印(&P)" prints the sheet through the shared print path: the printer chosen through the window's
// seam carries the print job's name, the pages come out on it, and a printer that cannot start is
// told as "打印失败！" with the reason.
TEST_F(SheetWindow, PrintsTheSheetAsAJobNamedForItOrSaysWhyNot) {
    search(u"1003"_s);
    QTemporaryDir dir;
    QString jobName;
    QString output = dir.filePath(u"sheet.pdf"_s);
    int asked = 0;
    // Answers the choice of printer without a dialog. It sees the printer after the job name was
    // set, turns it to a PDF file and returns true to go on. output is captured by reference, so
    // changing it later redirects the second print through the same callback.
    window->setPrinterChoice([&](QPrinter &printer, QWidget *) {
        ++asked;
        jobName = printer.docName();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(output);
        return true;
    });
    auto *print = child<QPushButton>(*window, "BitBtn2");
    print->click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(jobName, u"考生答卷分析"_s);
    EXPECT_EQ(prompt.texts(), QStringList{});
    const QString text = pdfText(output);
    for (const QString &expected : {u"考生答卷分析"_s, u"考号：1003"_s, u"总成绩：70"_s})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    // pdfinfo is an external program that has to be installed. It reads the document title back
    // from the PDF.
    QProcess info;
    info.start(u"pdfinfo"_s, {output});
    ASSERT_TRUE(info.waitForFinished(60000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput())
                    .contains(QRegularExpression(u"Title: +考生答卷分析\n"_s)))
        << "the job's name is the document's title";

    // The folder doesn't exist, so the printer can't start writing there. The first print raised
    // no prompt, so the failure message is the single one shown.
    output = dir.filePath(u"no such folder/sheet.pdf"_s);
    print->click();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_TRUE(prompt.last().text.startsWith(u"打印失败！\n"_s)) << prompt.last().text.toStdString();
    EXPECT_GT(prompt.last().text.size(), u"打印失败！\n"_s.size()) << "the reason follows";
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Error);
    EXPECT_FALSE(QFile::exists(output));
}

TEST_F(SheetWindow, ComparisonFollowsEachPapersKey) {
    child<QPushButton>(*window, "Button2")->click();
    ASSERT_EQ(shown.size(), 1);
    // 1001..1003: header and 2 lines; absentee: header; 2001 (paper B): header and 3 lines.
    EXPECT_EQ(shown[0].lineCount(), 3 * 3 + 1 + 4);
    EXPECT_TRUE(texts(shown[0]).contains(u"考生答卷对照表"_s));

    // Emptying the key table isn't enough: the subject is chosen again to make the window load its
    // keys anew, and the prompts are cleared so that just the answer to Button2 is checked. The
    // comparison is refused because 2001 sits paper B.
    sql::exec(dm->gradedb(), u"delete from \"0B\""_s);
    choose(*window, "ComboBoxkm", 0);
    prompt.clear();
    child<QPushButton>(*window, "Button2")->click();
    EXPECT_EQ(prompt.texts(), QStringList{u"error1 with bzdaszB! "_s});
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::None);
}

// Subject 1 has no key tables. The choice is answered with a message, and the five examinees of
// subject 0 stay in the list.
TEST_F(SheetWindow, ASubjectWithoutKeyKeepsTheList) {
    choose(*window, "ComboBoxkm", 1);
    EXPECT_EQ(prompt.texts(), QStringList{u"无该科标准答案！"_s});
    EXPECT_EQ(listed().size(), 5);
}

} // namespace
