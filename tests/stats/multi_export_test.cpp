// The export wizard over the multi-subject table: the button, the boxes each governing a set of
// columns, DBF columns from the visible grid columns (names cut to the format and made unique), the
// table's rows in its order, and the grid's columns afterwards.
#include "data/sql.h"
#include "data/tdm.h"
#include "platform/files/dbf_file.h"
#include "platform/files/grid_export.h"
#include "platform/files/spreadsheet_reader.h"
#include "stats/scores/multi_subject_window.h"
#include "tests/stats/export_fixture.h"
#include "tests/stats/subject_query_fixture.h"
#include "tests/support/choose_item.h"
#include "tests/support/named_child.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_world.h"
#include "transfer/export_wizard_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace export_fixture;

namespace {

// Grade 初一 of exam 期末 merged over two subjects (codes 1 and 2) for three examinees.
class MultiExport : public ::testing::Test, protected TestWorld {
protected:
    // The exam and the grade are in the system database before the window is built. Subjects are
    // left to merged(), so a test can name them.
    void SetUp() override {
        sys(u"insert into ksgl (ksID, ksname, ksdate, ksman, TFactive) values (1, '期末', '2026-12-01', '', 1)"_s);
        sys(u"insert into NJZD (NJID, NJName) values ('01', '初一')"_s);
        window = std::make_unique<TFormDKCLM>();
        window->show();
    }
    void TearDown() override { window.reset(); }
    void sys(const QString &text) const { sql::exec(dm->sysdb(), text); }
    template <typename T> T *child(const char *name) { return namedChild<T>(*window, name); }
    void chooseGrade() { chooseItem(child<QComboBox>("ComboBoxNJ"), 0); }
    // Puts two subjects and a merged table with known numbers in place. The order counts: the
    // grade database is open only after a grade is chosen, the table can be created only then, and
    // the second choice makes the window read it.
    void merged(const QString &first = u"数学"_s, const QString &second = u"语文"_s) {
        sql::exec(dm->sysdb(), u"insert into KMZD (KMID, KMName, TFKM) values (1, ?, 0), (2, ?, 0)"_s,
                  {first, second});
        chooseGrade(); // connects the grade database, which has no merged table yet
        const QSqlDatabase g = dm->gradedb();
        sql::exec(g, u"create table ZCj (kh varchar(20), xm varchar(10), BZ varchar(50), bjdm varchar(10), "
                     "zcj float, bjmc integer, njmc integer, km1_zcj float, km1_njmc integer, km1_bjmc "
                     "integer, km2_zcj float, km2_njmc integer, km2_bjmc integer)"_s);
        // The rows go in by exam number, while the grade ranks run 0102 (170, rank 1), 0201 (160,
        // rank 2), 0101 (150, rank 3), so a sorted table can be told from the insertion order.
        sql::exec(g, u"insert into ZCj values ('0101', '甲', '转入', '01', 150, 2, 3, 90, 1, 1, 60, 3, 2), "
                     "('0102', '乙', null, '01', 170, 1, 1, 80, 2, 2, 90, 1, 1), "
                     "('0201', '丙', null, '02', 160, 1, 2, 70, 3, 1, 90, 1, 1)"_s);
        chooseGrade();
        prompt.clear(); // the first choice found no merged table
    }
    void showTable() { child<QTabWidget>("PageControl1")->setCurrentIndex(1); }
    QPushButton *exportButton() { return child<QPushButton>("BitBtn5"); }
    QTableView *grid() { return child<QTableView>("DBGridEh1"); }
    // One flag for each model column, so that the grid before and after an export can be compared
    // as a whole.
    QList<bool> hidden() {
        QList<bool> out;
        for (int c = 0; c < grid()->model()->columnCount(); ++c)
            out << grid()->isColumnHidden(c);
        return out;
    }
    static QString exported(const QString &file) { return gridexport::exportFolder() + file; }

    ScriptedPrompt prompt;
    std::unique_ptr<TFormDKCLM> window;
};

// Class 01 holds 0101 and 0102, and by grade rank 0102 (rank 1) comes before 0101 (rank 3); 0201
// belongs to class 02 and stays out. The chosen class also becomes part of the file name, and a
// NULL remark is written as an empty field.
TEST_F(MultiExport, ADbfTableHoldsTheShownColumnsAndRowsInTheTablesOrder) {
    merged();
    child<QRadioButton>("RadioButton2")->setChecked(true);
    child<QListWidget>("CListBoxBJ")->item(0)->setCheckState(Qt::Checked);
    child<QRadioButton>("RadioButton6")->setChecked(true); // by grade rank
    showTable();
    EXPECT_TRUE(exportButton()->isEnabled());
    onExportWizard(exportButton(), [](Tdataout &w) {
        EXPECT_FALSE(namedChild<QCheckBox>(w, "CheckJMC")->isEnabled()) << "显示年级名次 is not ticked";
        EXPECT_FALSE(namedChild<QCheckBox>(w, "CheckBMC")->isEnabled());
        EXPECT_FALSE(namedChild<QCheckBox>(w, "Checkzzmm")->isEnabled());
        exportWith(w, "RBDBF");
    });
    EXPECT_EQ(prompt.texts(),
              QStringList{u"数据导出成功！\n"_s + exported(u"期末初一01班多科成绩数据.dbf"_s)});
    const dbf::Table table = dbf::read(exported(u"期末初一01班多科成绩数据.dbf"_s));
    QStringList names;
    for (const dbf::Field &f : table.fields)
        names << f.name;
    // No rank column is shown in the grid, so none gets a field.
    EXPECT_EQ(names,
              (QStringList{u"考号"_s, u"姓名"_s, u"备注"_s, u"班级"_s, u"总成绩"_s, u"数学"_s, u"语文"_s}));
    EXPECT_EQ(table.rows,
              (QList<QStringList>{{u"0102"_s, u"乙"_s, u""_s, u"01"_s, u"170"_s, u"80"_s, u"90"_s},
                                  {u"0101"_s, u"甲"_s, u"转入"_s, u"01"_s, u"150"_s, u"90"_s, u"60"_s}}));
}

// One setting of the wizard's boxes and the DBF fields it should give, in order.
struct BoxCase {
    const char *name;
    // Ticks CBjmc in the window and is also the state expected of the wizard's CheckJMC.
    bool gradeRanksShown;
    QStringList ticked, unticked;
    QStringList fields;
};

void PrintTo(const BoxCase &c, std::ostream *os) {
    *os << c.name;
}

// WithParamInterface adds the parameter without a second ::testing::Test base, which TestWithParam
// would bring in beside MultiExport.
class MultiExportColumns : public MultiExport, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(MultiExportColumns, FollowTheBoxesOverTheGridsColumns) {
    const BoxCase &c = GetParam();
    merged();
    if (c.gradeRanksShown)
        child<QCheckBox>("CBjmc")->setChecked(true);
    showTable();
    onExportWizard(exportButton(), [&c](Tdataout &w) {
        EXPECT_EQ(namedChild<QCheckBox>(w, "CheckJMC")->isEnabled(), c.gradeRanksShown);
        exportWith(w, "RBDBF", [&c](Tdataout &wizard) {
            // Ticking comes first, so a name in both lists would end unticked.
            setBoxes(wizard, c.ticked, true);
            setBoxes(wizard, c.unticked, false);
        });
    });
    EXPECT_EQ(dbfFieldNames(exported(u"期末初一多科成绩数据.dbf"_s)), c.fields);
}

// In the last case the five boxes cover exam number, name, class, total and subject scores between
// them, and the remark is the field none of them takes away. The grade ranks are shown there but
// their box is not ticked, so they stay out as well.
INSTANTIATE_TEST_SUITE_P(
    Boxes, MultiExportColumns,
    ::testing::Values(BoxCase{"GradeRanksShownAndTicked",
                              true,
                              {u"CheckJMC"_s},
                              {u"Checkxm"_s},
                              {u"考号"_s, u"备注"_s, u"班级"_s, u"总成绩"_s, u"数学"_s, u"数学级名次"_s,
                               u"语文"_s, u"语文级名次"_s}},
                      // A disabled box counts as not ticked: its hidden columns stay out.
                      BoxCase{
                          "GradeRanksHiddenBoxForcedOn",
                          false,
                          {u"CheckJMC"_s},
                          {},
                          {u"考号"_s, u"姓名"_s, u"备注"_s, u"班级"_s, u"总成绩"_s, u"数学"_s, u"语文"_s}},
                      BoxCase{"EveryBoxUnticked",
                              true,
                              {},
                              {u"Checkkh"_s, u"Checkxm"_s, u"Checkxb"_s, u"Checkmz"_s, u"Checkcsny"_s},
                              {u"备注"_s}}),
    [](const ::testing::TestParamInfo<BoxCase> &c) { return std::string(c.param.name); });

TEST_F(MultiExport, AWorkbookLeavesTheGridAsItWas) {
    merged();
    child<QCheckBox>("CBbmc")->setChecked(true);
    showTable();
    const QList<bool> before = hidden();
    // Columns 0 to 4 are the fixed ones; 5, 6 and 7 are the first subject's score, grade rank and
    // class rank.
    ASSERT_TRUE(before[6]) << "grade ranks hidden";
    ASSERT_FALSE(before[7]) << "class ranks shown";
    onExportWizard(exportButton(), [](Tdataout &w) {
        exportWith(w, "RadioButton2", [](Tdataout &wizard) {
            setBoxes(wizard, {u"Checkmz"_s, u"CheckBMC"_s}, false);
            setBoxes(wizard, {u"CheckJMC"_s}, true); // disabled: no effect
        });
    });
    const spreadsheet::Table cells = spreadsheet::readXlsx(exported(u"期末初一多科成绩数据.xlsx"_s));
    // A header row and three examinees; the check also guards cells[0].
    ASSERT_EQ(cells.size(), 4);
    EXPECT_EQ(cells[0], (QStringList{u"考号"_s, u"姓名"_s, u"备注"_s, u"班级"_s, u"数学"_s, u"语文"_s}));
    // Leaving columns out of the file must not leave them hidden in the grid, and forcing the
    // disabled box must not show the grade ranks.
    EXPECT_EQ(hidden(), before)
        << "the total and the class ranks are shown again, the grade ranks stay hidden";
}

TEST_F(MultiExport, WithNoSubjectTickedTheShownRankColumnsCanBeChosen) {
    merged();
    for (int i = 0; i < 2; ++i)
        child<QListWidget>("CheckListBox1")->item(i)->setCheckState(Qt::Unchecked);
    showTable();
    ASSERT_FALSE(grid()->isColumnHidden(6)) << "every rank column is shown";
    onExportWizard(exportButton(), [](Tdataout &w) {
        EXPECT_TRUE(namedChild<QCheckBox>(w, "CheckJMC")->isEnabled());
        exportWith(w, "RBDBF");
    });
    // Of the 5 + 2 × 3 = 11 columns the four ranks drop out, which leaves 7.
    EXPECT_EQ(dbfFieldNames(exported(u"期末初一多科成绩数据.dbf"_s)).size(), 7)
        << "rank boxes start unticked";
    EXPECT_FALSE(grid()->isColumnHidden(6)) << "and the grid shows them again";
}

TEST_F(MultiExport, ADbfTableThatCannotBeWrittenIsReportedAndNothingIsLeft) {
    merged();
    // A character field of the format holds at most 254 bytes.
    sql::exec(dm->gradedb(), u"update ZCj set BZ = ? where kh = '0201'"_s, {QString(300, u'x')});
    showTable();
    onExportWizard(exportButton(), [](Tdataout &w) {
        exportWith(w, "RBDBF");
        EXPECT_TRUE(w.isVisible()) << "the wizard stays on its last step";
    });
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown()[0].icon, Prompt::Icon::Error);
    EXPECT_TRUE(prompt.shown()[0].text.startsWith(u"DBF文件不能写入："_s))
        << prompt.shown()[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(exported(u"期末初一多科成绩数据.dbf"_s)));
    // Hidden files are listed too, so a half-written temporary file under a dot name would be
    // noticed.
    EXPECT_TRUE(QDir(gridexport::exportFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Both names are seven characters, 14 bytes, and share the first five, so the two scores and two
// grade ranks are all cut to 高中数学必. The later three drop to four characters to make room for the
// number: 8 + 1 = 9 bytes.
TEST_F(MultiExport, LongSubjectNamesAreCutToTheFormatAndMadeUnique) {
    merged(u"高中数学必修一"_s, u"高中数学必修二"_s);
    child<QCheckBox>("CBjmc")->setChecked(true);
    showTable();
    onExportWizard(exportButton(), [](Tdataout &w) {
        exportWith(w, "RBDBF", [](Tdataout &wizard) { setBoxes(wizard, {u"CheckJMC"_s}, true); });
    });
    const QString path = exported(u"期末初一多科成绩数据.dbf"_s);
    // Ten bytes of code page 936 hold five Chinese characters; a number ends each later duplicate.
    const QStringList names = dbfFieldNames(path);
    EXPECT_EQ(names, (QStringList{u"考号"_s, u"姓名"_s, u"备注"_s, u"班级"_s, u"总成绩"_s, u"高中数学必"_s,
                                  u"高中数学1"_s, u"高中数学2"_s, u"高中数学3"_s}));
    const dbf::Table table = dbf::read(path);
    ASSERT_EQ(table.rows.size(), 3);
    // Past the five fixed fields come 0101's scores and grade ranks: 90 with rank 1, 60 with rank
    // 3. Each renamed field still holds its own column.
    EXPECT_EQ(table.rows[0].mid(5), (QStringList{u"90"_s, u"1"_s, u"60"_s, u"3"_s}));
}

} // namespace
