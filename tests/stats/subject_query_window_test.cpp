/*
 * Drives the single-subject score window through its named combo boxes, buttons and edit boxes,
 * then checks the rows, query state, prompts and printouts that result. Every test starts from one
 * exam, one grade, two subjects and four registered examinees; openMaths or a table of the test's
 * own supplies the scores. The grade is chosen before cj1 is created, because that table lives in
 * the grade database, and the subject is picked last so that the window finds the scores. Messages
 * are collected by ScriptedPrompt and printouts by a viewer callback, so the tests can assert on
 * both.
 */
#include "data/data_functions.h"
#include "data/paged_rows_model.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "platform/files/grid_export.h"
#include "platform/files/spreadsheet_reader.h"
#include "platform/report/report_layout.h"
#include "stats/scores/single_subject.h"
#include "stats/scores/subject_query_window.h"
#include "tests/stats/export_fixture.h"
#include "tests/support/choose_item.h"
#include "tests/support/named_child.h"
#include "tests/support/progress_dialog_watch.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_world.h"
#include "transfer/export_wizard_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Goes through fromUtf8 because many expected values are Chinese literals.
QStringList texts(std::initializer_list<const char *> items) {
    QStringList out;
    for (const char *item : items)
        out << QString::fromUtf8(item);
    return out;
}

class QueryWindow : public ::testing::Test, protected TestWorld {
protected:
    void SetUp() override {
        sys(QStringLiteral("insert into ksgl (ksID, ksname, ksdate, ksman, TFactive) values (1, '期末', "
                           "'2026-12-01', '', 1)"));
        sys(QStringLiteral("insert into NJZD (NJID, NJName) values ('01', '初一')"));
        sys(QStringLiteral("insert into KMZD (KMID, KMName) values (1, '数学'), (2, '英语')"));
        // The roster of exam 1 sits in the system database, apart from the scores. Digits three
        // and four of these numbers match the class codes used below: 0102001 belongs to class 02.
        sys(QStringLiteral("create table xmk1 (kh varchar(20) primary key not null, ksname varchar(20))"));
        sys(QStringLiteral("insert into xmk1 values ('0101001', '张三'), ('0101002', '李四'), "
                           "('0102001', '王五'), ('0102002', '赵六')"));
        window = std::make_unique<TFormCJCLS>();
        // Stands in for the preview: every page is laid out and its texts are joined into one
        // list, so a test can look for a string without knowing which page it falls on.
        window->setReportViewer([this](const report::Document &document) {
            QStringList texts;
            for (const report::Page &page : report::paginate(document))
                texts << page.texts();
            printed << Printed{document.name, texts};
        });
        window->show();
    }
    // The viewer captured this fixture and appends to printed, which is declared after window and
    // would be destroyed before it. Resetting here ends the window while both the fixture's
    // members and the databases still exist.
    void TearDown() override { window.reset(); }
    void sys(const QString &sql) const { sql::exec(dm->sysdb(), sql); }
    template <typename T> T *child(const char *name) { return namedChild<T>(*window, name); }
    void choose(const char *combo, int index) { chooseItem(child<QComboBox>(combo), index); }
    // Grade 初一, subject 数学 scored for three examinees; 0102002 has no card.
    void openMaths() {
        choose("ComboBoxNJ", 0);
        sql::exec(dm->gradedb(),
                  QStringLiteral("create table cj1 (kh varchar(20) primary key not null, xm "
                                 "varchar(10), bjdm varchar(10), kgf float, zgf float, zcj float, "
                                 "bjmc integer, njmc integer, da varchar(255), gsbz varchar(4), "
                                 "zgfzc varchar(20), qk varchar(10))"));
        // The names are left NULL and 0102002 is left out on purpose: what the grid shows for them
        // has to come from the roster when the subject is chosen.
        sql::exec(dm->gradedb(), QStringLiteral("insert into cj1 (kh, bjdm, zcj, njmc, bjmc, gsbz) values "
                                                "('0101001', '01', 70, 3, 2, 'A卷'), "
                                                "('0101002', '01', 90, 1, 1, 'A卷'), "
                                                "('0102001', '02', 80, 2, 1, 'A卷')"));
        choose("ComboBoxKM", 0);
    }
    QTableView *grid() { return child<QTableView>("DBGridEh1"); }
    // Reads the window's row model, not the grid widget, so the result is the full row set in
    // query order, whatever is scrolled into view.
    QStringList shown() {
        QStringList out;
        for (int r = 0; r < window->rows().rowCount(); ++r)
            out << window->rows().value(r, subjectColumnOf(QStringLiteral("kh"))).toString();
        return out;
    }
    void tick(const QString &code) {
        auto *list = child<QListWidget>("CListBoxBJ");
        const auto items = list->findItems(code, Qt::MatchExactly);
        // A fatal assertion in a helper leaves only the helper, so the calling test carries on
        // with the class unticked.
        ASSERT_EQ(items.size(), 1);
        items.first()->setCheckState(Qt::Checked);
    }
    void find(const char *mode, const char *edit, const char *text) {
        // The mode is set before the text, because changing mode can empty and disable another
        // mode's box, as Edit2 shows when the name search is selected.
        child<QRadioButton>(mode)->setChecked(true);
        child<QLineEdit>(edit)->setText(QString::fromUtf8(text));
        child<QPushButton>("BitBtn1")->click();
    }

    ScriptedPrompt prompt;
    std::unique_ptr<TFormCJCLS> window;
    struct Printed {
        QString name;
        QStringList texts;
    };
    QList<Printed> printed;
};

TEST_F(QueryWindow, SubjectShowsEveryRegisteredExamineeWithNames) {
    openMaths();
    EXPECT_TRUE(prompt.texts().isEmpty());
    // Four rows from three score records: choosing the subject brought in 0102002 from the roster.
    // Its name and class 02 are checked on row 3, while row 0 shows that a scored record without a
    // name gets one too.
    EXPECT_EQ(shown(), texts({"0101001", "0101002", "0102001", "0102002"}));
    EXPECT_EQ(window->rows().value(3, subjectColumnOf(QStringLiteral("xm"))).toString(),
              QStringLiteral("赵六"));
    EXPECT_EQ(window->rows().value(3, subjectColumnOf(QStringLiteral("bjdm"))).toString(),
              QStringLiteral("02"));
    EXPECT_EQ(window->rows().value(0, subjectColumnOf(QStringLiteral("xm"))).toString(),
              QStringLiteral("张三"));
    auto *list = child<QListWidget>("CListBoxBJ");
    ASSERT_EQ(list->count(), 2);
    EXPECT_FALSE(list->isEnabled());
    const SubjectQuery &q = window->queryState();
    EXPECT_EQ(q.kmid, QStringLiteral("1"));
    EXPECT_EQ(q.grade, QStringLiteral("初一"));
    EXPECT_EQ(q.subject, QStringLiteral("数学"));
    // The two part scores, kgf and zgf, are not among the default columns.
    EXPECT_EQ(q.visibleColumns, texts({"kh", "xm", "bjdm", "zcj", "njmc", "bjmc"}));
}

TEST_F(QueryWindow, SubjectNotFoundClearsTheChoiceAndTheRows) {
    openMaths();
    auto *km = child<QComboBox>("ComboBoxKM");
    // KMZD has no subject of this name, so a lookup by the item's text must fail although the item
    // itself can still be selected.
    km->setItemText(1, QStringLiteral("物理")); // renamed since the list was filled
    choose("ComboBoxKM", 1);
    ASSERT_EQ(prompt.texts(), QStringList({SubjectNotFoundMessage}));
    EXPECT_EQ(km->currentIndex(), -1);
    EXPECT_EQ(window->rows().rowCount(), 0);
    EXPECT_FALSE(window->queryState().isOpen());
    // Every button that needs a subject refuses now.
    child<QPushButton>("Button1")->click();
    EXPECT_EQ(prompt.texts().last(), ChoiceRequiredMessage);
    EXPECT_TRUE(printed.isEmpty());
}

TEST_F(QueryWindow, AFailedSubjectChoiceShowsNoRowsOfTheSubjectBefore) {
    openMaths();
    // A fifth examinee without a score record makes the next subject choice insert into cj1, which
    // the trigger below then aborts. Without this row there would be nothing to add and no
    // failure.
    sys(QStringLiteral("insert into xmk1 values ('0103001', '钱七')"));
    sql::exec(dm->gradedb(),
              QStringLiteral(
                  "create trigger refuse before insert on cj1 begin select raise(abort, 'refused'); end"));
    choose("ComboBoxKM", 0);
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Error);
    EXPECT_EQ(window->rows().rowCount(), 0);
    // An empty grid is not enough: the query must be closed as well, or this button would print
    // the subject chosen before.
    child<QPushButton>("Button1")->click();
    EXPECT_EQ(prompt.texts().last(), ChoiceRequiredMessage);
    EXPECT_TRUE(printed.isEmpty());
}

TEST_F(QueryWindow, RefusesSubjectWithoutGradeOrScores) {
    // The order matters: the first choice is made with no grade and gives NoGradeMessage; once the
    // grade is set, the second gets as far as the missing score table and gives NoScoresMessage.
    choose("ComboBoxKM", 0);
    choose("ComboBoxNJ", 0);
    choose("ComboBoxKM", 1); // 英语 has no score table
    EXPECT_EQ(prompt.texts(), QStringList({NoGradeMessage, NoScoresMessage}));
    EXPECT_EQ(child<QComboBox>("ComboBoxKM")->currentIndex(), -1);
}

TEST_F(QueryWindow, ButtonsOpenThePrintoutsWithoutMovingTheGrid) {
    openMaths();
    EXPECT_TRUE(child<QPushButton>("BitBtn2")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("BitBtn3")->isEnabled());
    // The cursor is parked on row 2 so that the check after all the printouts can tell whether one
    // of them moved it. It is set again below because the new order reloads the rows.
    grid()->setCurrentIndex(grid()->model()->index(2, 1));
    child<QPushButton>("Button1")->click();
    child<QRadioButton>("RadioButton5")->click();
    EXPECT_EQ(window->queryState().order, SubjectOrder::GradeRank);
    // 0102002 has no njmc value, and it sorts ahead of rank 1.
    EXPECT_EQ(shown().first(), QStringLiteral("0102002")); // unranked first
    grid()->setCurrentIndex(grid()->model()->index(2, 1));
    child<QPushButton>("Button1")->click();
    child<QPushButton>("BitBtn4")->click();
    auto *menu = child<QMenu>("PopupMenu1");
    EXPECT_TRUE(menu->isVisible());
    for (const char *entry : {"N1", "M1", "N2"})
        namedChild<QAction>(*menu, entry)->trigger();
    menu->close();
    child<QCheckBox>("CBkgf")->click();
    namedChild<QAction>(*menu, "N1")->trigger();
    EXPECT_EQ(grid()->currentIndex().row(), 2);
    EXPECT_TRUE(prompt.texts().isEmpty());

    // Two prints from Button1, three from the menu entries N1, M1 and N2, and N1 once more after
    // the objective score is switched on. Hence printed[2] and printed[5] are the same printout
    // before and after that switch.
    ASSERT_EQ(printed.size(), 6);
    const QString title = QStringLiteral("期末初一 数学成绩数据");
    EXPECT_EQ(printed[0].name, title);
    EXPECT_TRUE(printed[0].texts.contains(title));
    // The score list follows the grade-rank order the radio button set, and prints its ranks.
    EXPECT_TRUE(printed[1].texts.contains(QStringLiteral("年级名次")));
    const QStringList &scores = printed[1].texts;
    EXPECT_LT(scores.indexOf(QStringLiteral("0102002")), scores.indexOf(QStringLiteral("0101002")));
    // The examinee without a card counts as 0: (70 + 90 + 80 + 0) / 4 = 60, and the lowest score
    // is 0 rather than 70.
    EXPECT_TRUE(printed[2].texts.contains(QStringLiteral("最高分数:90   最低分数:0   平均分数:60")))
        << printed[2].texts.join(u'|').toStdString();
    // With the objective score shown, the single-column print is the grid's own columns.
    EXPECT_TRUE(printed[5].texts.contains(QStringLiteral("客观分")));
    EXPECT_FALSE(printed[2].texts.contains(QStringLiteral("客观分")));
}

TEST_F(QueryWindow, RefusalsKeepTheRowsShown) {
    child<QPushButton>("BitBtn4")->click();
    EXPECT_EQ(prompt.texts(), QStringList({ChoiceRequiredMessage}));
    openMaths();
    // Everybody moves to class 01 after the class list was filled, so 02 can still be ticked. The
    // pattern matches 0102001 and 0102002 by number, but the class condition leaves no row.
    sql::exec(dm->gradedb(), QStringLiteral("update cj1 set bjdm = '01'"));
    tick(QStringLiteral("02"));
    find("RadioButton1", "Edit2", "0102***"); // class 02 is empty now: the rows come back
    EXPECT_EQ(prompt.texts().last(), NothingFoundMessage);
    EXPECT_EQ(shown().size(), 4);
}

TEST_F(QueryWindow, EscLeavesAFindBoxAndClosesFromTheGrid) {
    openMaths();
    window->activateWindow();
    for (const char *box : {"Edit2", "Edit3", "Edit4", "Edit5"}) {
        child<QLineEdit>(box)->setFocus();
        // Escape normally rejects a QDialog, so the window has to catch the key while a find box
        // has the focus. Only the later press on the grid may close it.
        QTest::keyClick(child<QLineEdit>(box), Qt::Key_Escape);
        EXPECT_TRUE(window->isVisible()) << box;
        EXPECT_EQ(window->focusWidget(), grid()) << box << " is left for the grid";
    }
    QTest::keyClick(grid(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), QDialog::Rejected);
}

TEST_F(QueryWindow, FindsByNumberPatternNameAndRange) {
    openMaths();
    find("RadioButton1", "Edit2", "0102001");
    // Rows are in exam number order, so 0102001 is the third, index 2.
    EXPECT_EQ(grid()->currentIndex().row(), 2);
    EXPECT_EQ(shown().size(), 4); // a plain number moves the cursor only
    find("RadioButton1", "Edit2", "0109999");
    EXPECT_EQ(prompt.texts().last(), ExamNumberNotFoundMessage);

    find("RadioButton2", "Edit3", "李四");
    EXPECT_EQ(grid()->currentIndex().row(), 1);
    EXPECT_TRUE(child<QLineEdit>("Edit2")->text().isEmpty());
    EXPECT_FALSE(child<QLineEdit>("Edit2")->isEnabled());

    // Each star stands for one character: 0101**1 fits 0101001 but not 0101002, whose last digit
    // differs. Unlike a plain number, a pattern narrows the rows.
    find("RadioButton1", "Edit2", "0101**1");
    EXPECT_EQ(shown(), texts({"0101001"}));

    child<QRadioButton>("RadioButton3")->setChecked(true);
    // The lower bound is above the upper one, so the range is refused and the focus returns to the
    // first box for correction.
    child<QLineEdit>("Edit4")->setText(QStringLiteral("0102002"));
    child<QLineEdit>("Edit5")->setText(QStringLiteral("0101002"));
    child<QPushButton>("BitBtn1")->click();
    EXPECT_EQ(prompt.texts().last(), BadRangeMessage);
    EXPECT_EQ(window->focusWidget(), child<QLineEdit>("Edit4"));
    child<QLineEdit>("Edit4")->setText(QStringLiteral("0101002"));
    child<QLineEdit>("Edit5")->setText(QStringLiteral("0102002"));
    // Return in the second box starts the search just as the button does. Both ends belong to the
    // range, so 0101002 and 0102002 are in the result.
    QTest::keyClick(child<QLineEdit>("Edit5"), Qt::Key_Return);
    EXPECT_EQ(shown(), texts({"0101002", "0102001", "0102002"}));
    // Placeholders and bound values must stay equal in number after several finds; values left
    // over from an earlier condition would shift the binding of the later ones.
    EXPECT_EQ(window->queryState().where.count(QLatin1Char('?')), window->queryState().values.size());
}

TEST_F(QueryWindow, ClassesRestrictAndNameTheExportTitleOnlyWhileShown) {
    openMaths();
    choose("ComboBox2", 1);
    child<QToolButton>("SpeedButton1")->click();
    EXPECT_EQ(prompt.texts().last(), NoClassTickedMessage);
    // Choosing an order is refused too while the class scope has no tick, and the combo box falls
    // back to its first entry.
    choose("ComboBox1", 1);
    EXPECT_EQ(prompt.texts().last(), NoClassTickedMessage);
    EXPECT_EQ(child<QComboBox>("ComboBox1")->currentIndex(), 0);
    tick(QStringLiteral("01"));
    tick(QStringLiteral("02"));
    child<QToolButton>("SpeedButton1")->click();
    EXPECT_EQ(shown().size(), 4);
    // The export title runs the class codes together, 0102, while the label used in the printout
    // name separates them with a space.
    EXPECT_EQ(window->ExportTitle(), QStringLiteral("初一数学0102班"));
    EXPECT_EQ(window->queryState().classLabel(), QStringLiteral("01 02"));
    child<QPushButton>("Button1")->click();
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(printed[0].name, QStringLiteral("期末初一 数学 01 02班成绩数据"));

    child<QListWidget>("CListBoxBJ")->item(1)->setCheckState(Qt::Unchecked);
    // The order change reads the ticks afresh, without SpeedButton1: class 02 drops out, and
    // 0101002 with rank 1 and 90 points comes before 0101001 with rank 3 and 70.
    choose("ComboBox1", 2);
    EXPECT_EQ(shown(), texts({"0101002", "0101001"}));

    // Back to the whole grade: the ticks stay, but no title names classes.
    choose("ComboBox2", 0);
    EXPECT_EQ(shown().size(), 4);
    EXPECT_EQ(window->ExportTitle(), QStringLiteral("初一数学"));
    EXPECT_TRUE(window->queryState().classLabel().isEmpty());
    child<QPushButton>("Button1")->click();
    ASSERT_EQ(printed.size(), 2);
    EXPECT_EQ(printed[1].name, QStringLiteral("期末初一 数学成绩数据"));
    // A pattern find still keeps to the ticked class; the order change does not.
    find("RadioButton1", "Edit2", "01*****");
    // The pattern fits all four numbers, so only the class tick can have removed the two of class
    // 02. The rows are also back in exam number order.
    EXPECT_EQ(shown(), texts({"0101001", "0101002"}));
    choose("ComboBox1", 0);
    EXPECT_EQ(shown().size(), 4);
}

TEST_F(QueryWindow, ExportWritesTheShownRowsUnderTheExportTitle) {
    openMaths();
    choose("ComboBox2", 1);
    tick(QStringLiteral("01"));
    child<QToolButton>("SpeedButton1")->click();
    // The callback receives the export wizard and operates it, since the wizard opens from the
    // button's own click.
    export_fixture::onExportWizard(child<QPushButton>("BitBtn3"),
                                   [](Tdataout &w) { export_fixture::exportWith(w, "RadioButton2"); });
    const spreadsheet::Table cells =
        spreadsheet::readXlsx(gridexport::exportFolder() + QStringLiteral("期末初一数学01班成绩数据.xlsx"));
    // One heading row and the two examinees of class 01. This is a fatal check because the lines
    // below index the rows.
    ASSERT_EQ(cells.size(), 3);
    EXPECT_EQ(cells[0], texts({"考号", "姓名", "班级", "成绩", "年级名次", "班级名次"}));
    // The last two columns are njmc and bjmc, in that order: 0101001 is third in the grade and
    // second in the class.
    EXPECT_EQ(cells[1], texts({"0101001", "张三", "01", "70", "3", "2"}));
    EXPECT_EQ(cells[2], texts({"0101002", "李四", "01", "90", "1", "1"}));
}

TEST_F(QueryWindow, ColumnBoxesShowTheScoreParts) {
    openMaths();
    child<QCheckBox>("CBkgf")->click();
    // Column 3 is kgf, which follows kh, xm and bjdm. Hiding leaves the column in the model, so
    // the index holds for both checks.
    EXPECT_FALSE(grid()->isColumnHidden(3));
    EXPECT_EQ(window->queryState().visibleColumns, texts({"kh", "xm", "bjdm", "kgf", "zcj", "njmc", "bjmc"}));
    child<QCheckBox>("CBkgf")->click();
    EXPECT_TRUE(grid()->isColumnHidden(3));
}

TEST_F(QueryWindow, LargeSubjectShowsItsFirstScreenWithoutReadingEveryRow) {
    choose("ComboBoxNJ", 0);
    const QSqlDatabase db = dm->gradedb();
    sql::exec(db,
              QStringLiteral("create table cj1 (kh varchar(20) primary key not null, xm varchar(10), bjdm "
                             "varchar(10), kgf float, zgf float, zcj float, bjmc integer, njmc integer, da "
                             "varchar(255), gsbz varchar(4), zgfzc varchar(20), qk varchar(10))"));
    // Numbers run from 0100000 to 0149999. The four roster numbers, such as 0101001 at i = 1001,
    // fall inside that span, so choosing the subject adds nobody and the count stays at exactly
    // 50000.
    sql::exec(
        db, QStringLiteral("with recursive n(i) as (select 0 union all select i + 1 from n where i < 49999) "
                           "insert into cj1 (kh, bjdm, zcj, njmc) select printf('01%05d', i), "
                           "printf('%02d', i % 40), i % 100, 50000 - i from n"));
    choose("ComboBoxKM", 0);
    // Lets the event loop run so that the grid paints and requests its first rows before the held
    // rows are counted.
    QTest::qWait(50);
    EXPECT_EQ(window->rows().rowCount(), 50000);
    // The model knows the full row count but may keep no more than two pages in memory.
    EXPECT_LE(window->rows().heldRows(), 2 * PagedRowsModel::PageRows);
    EXPECT_EQ(grid()->model()->data(grid()->model()->index(0, 0)).toString(), QStringLiteral("0100000"));
}

} // namespace

// A list of thousands of examinees is read and laid out under a progress dialog: its Cancel ends the
// printout with no preview and no box; left alone it reaches the preview with every examinee.
TEST_F(QueryWindow, ALongListShowsProgressAndItsCancelStopsIt) {
    openMaths();
    // The trailing space matters, since each insert statement is appended directly to this prefix.
    // The numbers made from it run from 0900001 to 0906000.
    const QString many =
        QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 6000) ");
    sys(many +
        QStringLiteral("insert into xmk1 (kh, ksname) select printf('09%05d', i), '考生' || i from n"));
    sql::exec(dm->gradedb(),
              many + QStringLiteral("insert into cj1 (kh, bjdm, zcj, njmc, bjmc, gsbz) "
                                    "select printf('09%05d', i), '09', i % 100, i, i, 'A卷' from n"));
    // Choosing the subject again reloads the rows; openMaths chose it before the 6000 records
    // existed.
    choose("ComboBoxKM", 0);
    child<QRadioButton>("RadioButton5")->click(); // the score list
    ProgressDialogWatch progress(*window);
    child<QPushButton>("Button1")->click();
    EXPECT_TRUE(progress.seen);
    EXPECT_TRUE(printed.isEmpty());
    EXPECT_TRUE(prompt.texts().isEmpty());

    // The watch cancels until told otherwise, which ended the first run. Clearing both flags lets
    // the second run finish and proves that the dialog appeared again.
    progress.seen = false;
    progress.cancel = false;
    child<QPushButton>("Button1")->click();
    EXPECT_TRUE(progress.seen);
    ASSERT_EQ(printed.size(), 1);
    // The highest number, from i = 6000, shows that the printout reached the end of the list.
    EXPECT_TRUE(printed[0].texts.contains(QStringLiteral("0906000")));
    EXPECT_TRUE(prompt.texts().isEmpty());
}
