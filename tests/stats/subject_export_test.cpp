// The export wizard over the single-subject query window: file names, DBF columns for the box
// settings, only the query's rows in its order, the grid's columns afterwards, the overwrite question.
#include "data/sql.h"
#include "data/tdm.h"
#include "platform/files/dbf_file.h"
#include "platform/files/grid_export.h"
#include "platform/files/spreadsheet_reader.h"
#include "stats/scores/score_export.h"
#include "stats/scores/single_subject.h"
#include "stats/scores/subject_query_window.h"
#include "tests/stats/export_fixture.h"
#include "tests/stats/subject_query_fixture.h"
#include "tests/support/choose_item.h"
#include "tests/support/named_child.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_world.h"
#include "transfer/export_wizard.h"
#include "transfer/export_wizard_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace export_fixture;

namespace {

// The stem is built by the same functions the program uses, so a case covers both the title rules
// and the extension that exportFilePath adds for the format.
struct FileNameCase {
    const char *name;
    QString stem;
    ExportFormat format;
    QString file;
};

void PrintTo(const FileNameCase &c, std::ostream *os) {
    *os << c.name;
}

class ExportFileName : public ::testing::TestWithParam<FileNameCase> {};

// exportFilePath puts the folder directly before the stem, so the folder must bring its own
// trailing slash.
TEST_P(ExportFileName, IsExamTitleAndKind) {
    EXPECT_EQ(exportFilePath(u"/out/"_s, GetParam().stem, GetParam().format), u"/out/"_s + GetParam().file);
}

// Fills only the grade and the class label; the other fields keep their defaults, and the expected
// names depend on these two alone.
multisubject::State multiState(const QString &grade, const QString &classLabel) {
    multisubject::State state;
    state.grade = grade;
    state.classLabel = classLabel;
    return state;
}

// Class codes are joined without spaces, so both the list {01, 02} and the label "01 02 " give
// 0102班. Codes passed while the class list is not in use leave no trace in the name. A slash or a
// tab turns into an underscore, because neither may reach the file name: 高一/1 becomes 高一_1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportFileName,
    ::testing::Values(
        FileNameCase{
            "SubjectWithClasses",
            scoreexport::subjectFileStem(u"E"_s, exportTitle(u"高一"_s, u"数学"_s, true, {u"01"_s, u"02"_s})),
            ExportFormat::Dbf, u"E高一数学0102班成绩数据.dbf"_s},
        FileNameCase{
            "SubjectClassListNotInUse",
            scoreexport::subjectFileStem(u"E"_s, exportTitle(u"高一"_s, u"数学"_s, false, {u"01"_s})),
            ExportFormat::Xlsx, u"E高一数学成绩数据.xlsx"_s},
        FileNameCase{"SubjectSlashInNames",
                     scoreexport::subjectFileStem(u"E"_s, exportTitle(u"高一/1"_s, u"数\t学"_s, false, {})),
                     ExportFormat::Htm, u"E高一_1数_学成绩数据.htm"_s},
        FileNameCase{"MultiWithClasses",
                     scoreexport::multiFileStem(u"E"_s, multiState(u"高一"_s, u"01 02 "_s)),
                     ExportFormat::Rtf, u"E高一0102班多科成绩数据.rtf"_s},
        FileNameCase{"MultiWithoutClasses", scoreexport::multiFileStem(u"E"_s, multiState(u"高一"_s, {})),
                     ExportFormat::Dbf, u"E高一多科成绩数据.dbf"_s}),
    [](const ::testing::TestParamInfo<FileNameCase> &c) { return std::string(c.param.name); });

// Grade 初一, subject 数学 scored for three examinees with both score parts; 0102002 has no card.
class QueryExport : public ::testing::Test, protected TestWorld {
protected:
    // The order matters: the exam, grade and subject rows must exist before the window is built,
    // the grade is chosen before its database is used, and cj1 is filled before the subject is
    // chosen so that the query finds the scores.
    void SetUp() override {
        sys(u"insert into ksgl (ksID, ksname, ksdate, ksman, TFactive) values (1, '期末', '2026-12-01', '', 1)"_s);
        sys(u"insert into NJZD (NJID, NJName) values ('01', '初一')"_s);
        sys(u"insert into KMZD (KMID, KMName) values (1, '数学')"_s);
        sys(u"create table xmk1 (kh varchar(20) primary key not null, ksname varchar(20))"_s);
        sys(u"insert into xmk1 values ('0101001', '张三'), ('0101002', '李四'), ('0102001', '王五'), "
            "('0102002', '赵六')"_s);
        window = std::make_unique<TFormCJCLS>();
        window->show();
        choose("ComboBoxNJ", 0);
        sql::exec(dm->gradedb(),
                  u"create table cj1 (kh varchar(20) primary key not null, xm varchar(10), bjdm varchar(10), "
                  "kgf float, zgf float, zcj float, bjmc integer, njmc integer, da varchar(255), gsbz "
                  "varchar(4), zgfzc varchar(20), qk varchar(10))"_s);
        // No names are inserted here, so the names in the exports come from xmk1. Totals and ranks
        // agree with each other: 90.5, 80 and 70 rank 1, 2 and 3 in the grade, and within class 01
        // the scores 90.5 and 70 rank 1 and 2.
        sql::exec(dm->gradedb(),
                  u"insert into cj1 (kh, bjdm, kgf, zgf, zcj, njmc, bjmc) values "
                  "('0101001', '01', 40, 30, 70, 3, 2), ('0101002', '01', 50, 40.5, 90.5, 1, 1), "
                  "('0102001', '02', 45, 35, 80, 2, 1)"_s);
        choose("ComboBoxKM", 0);
    }
    // Destroys the window while the prompt and the databases of TestWorld are still there.
    void TearDown() override { window.reset(); }
    void sys(const QString &text) const { sql::exec(dm->sysdb(), text); }
    template <typename T> T *child(const char *name) { return namedChild<T>(*window, name); }
    void choose(const char *combo, int index) { chooseItem(child<QComboBox>(combo), index); }
    // Switches the class restriction on, ticks class 01 and applies the choice with the button.
    // The class must already be in the list, because first() needs at least one match.
    void showClass01() {
        choose("ComboBox2", 1);
        child<QListWidget>("CListBoxBJ")
            ->findItems(u"01"_s, Qt::MatchExactly)
            .first()
            ->setCheckState(Qt::Checked);
        child<QToolButton>("SpeedButton1")->click();
    }
    QPushButton *exportButton() { return child<QPushButton>("BitBtn3"); }
    // Takes the file name with its extension and appends it directly to the export folder.
    QString exported(const QString &stem) const { return gridexport::exportFolder() + stem; }
    QTableView *grid() { return child<QTableView>("DBGridEh1"); }

    ScriptedPrompt prompt;
    std::unique_ptr<TFormCJCLS> window;
};

// The single recorded text shows that the button stops at the message when there is no subject to
// export.
TEST_F(QueryExport, RefusedWithoutASubject) {
    choose("ComboBoxNJ", 0); // clears the subject
    exportButton()->click();
    EXPECT_EQ(prompt.texts(), QStringList{ChoiceRequiredMessage});
}

// Rank order puts 0101002 (rank 1) before 0101001 (rank 3), the reverse of exam number order, so a
// file written in table order would fail. Rank 2 belongs to class 02 and must be missing. There
// are six fields because the two score parts are hidden at the start.
TEST_F(QueryExport, ADbfTableHoldsOnlyTheQuerysRowsInItsOrder) {
    showClass01();
    choose("ComboBox1", 1); // by grade rank, within class 01
    onExportWizard(exportButton(), [](Tdataout &w) { exportWith(w, "RBDBF"); });
    EXPECT_EQ(prompt.texts(),
              QStringList{u"数据导出成功！\n"_s + exported(u"期末初一数学01班成绩数据.dbf"_s)});
    const dbf::Table table = dbf::read(exported(u"期末初一数学01班成绩数据.dbf"_s));
    ASSERT_EQ(table.fields.size(), 6);
    EXPECT_EQ(table.fields[3].type, dbf::FieldType::Numeric) << "scores stay numbers";
    EXPECT_EQ(table.fields[0].type, dbf::FieldType::Character) << "exam numbers keep their digits";
    EXPECT_EQ(table.rows, (QList<QStringList>{{u"0101002"_s, u"李四"_s, u"01"_s, u"90.5"_s, u"1"_s, u"1"_s},
                                              {u"0101001"_s, u"张三"_s, u"01"_s, u"70"_s, u"3"_s, u"2"_s}}));
}

// The two flags say which score part columns are switched on in the window before the wizard
// opens; unticked lists the boxes then cleared in the wizard, and fields gives the expected DBF
// columns in file order.
struct ColumnsCase {
    const char *name;
    bool objectiveShown, subjectiveShown;
    QStringList unticked;
    QStringList fields;
};

void PrintTo(const ColumnsCase &c, std::ostream *os) {
    *os << c.name;
}

class QueryExportColumns : public QueryExport, public ::testing::WithParamInterface<ColumnsCase> {};

// A column is exported only if its box is both enabled and ticked. Enabled follows the column's
// visibility in the window, so the test sets that first with the window's own check boxes, which
// start off.
TEST_P(QueryExportColumns, FollowTheEnabledTickedBoxes) {
    const ColumnsCase &c = GetParam();
    if (c.objectiveShown)
        child<QCheckBox>("CBkgf")->click();
    if (c.subjectiveShown)
        child<QCheckBox>("CBzgf")->click();
    onExportWizard(exportButton(), [&c](Tdataout &w) {
        EXPECT_EQ(namedChild<QCheckBox>(w, "Checkkgf")->isEnabled(), c.objectiveShown);
        EXPECT_EQ(namedChild<QCheckBox>(w, "Checkzgf")->isEnabled(), c.subjectiveShown);
        EXPECT_TRUE(namedChild<QCheckBox>(w, "Checkkgf")->isChecked()) << "every box ticked at the start";
        exportWith(w, "RBDBF", [&c](Tdataout &wizard) { setBoxes(wizard, c.unticked, false); });
    });
    EXPECT_EQ(dbfFieldNames(exported(u"期末初一数学成绩数据.dbf"_s)), c.fields);
}

// With both parts shown, the file has the subjective score 主观分 before the objective score 客观分,
// although the grid has them the other way round. The field lists are compared in order, so this
// sequence is part of the check.
INSTANTIATE_TEST_SUITE_P(
    Boxes, QueryExportColumns,
    ::testing::Values(
        // The score parts' boxes are ticked but disabled while their columns are hidden.
        ColumnsCase{"AsTheyStart",
                    false,
                    false,
                    {},
                    {u"考号"_s, u"姓名"_s, u"班级代码"_s, u"成绩"_s, u"年级名次"_s, u"班级名次"_s}},
        ColumnsCase{
            "ObjectiveShown",
            true,
            false,
            {},
            {u"考号"_s, u"姓名"_s, u"班级代码"_s, u"客观分"_s, u"成绩"_s, u"年级名次"_s, u"班级名次"_s}},
        ColumnsCase{"BothShownSomeUnticked",
                    true,
                    true,
                    {u"Checkxm"_s, u"Checknjmc"_s},
                    {u"考号"_s, u"班级代码"_s, u"主观分"_s, u"客观分"_s, u"成绩"_s, u"班级名次"_s}}),
    [](const ::testing::TestParamInfo<ColumnsCase> &c) { return std::string(c.param.name); });

// The name and objective columns are visible in the grid but unticked in the wizard, so they must
// be missing from the workbook and still be visible afterwards. Five lines are the heading and
// four examinees.
TEST_F(QueryExport, AWorkbookLeavesTheGridAsItWas) {
    child<QCheckBox>("CBkgf")->click();
    // Taken after the click that shows the objective scores, so the comparison at the end expects
    // that column to be still there.
    const QStringList before = window->queryState().visibleColumns;
    onExportWizard(exportButton(), [](Tdataout &w) {
        exportWith(w, "RadioButton2", [](Tdataout &wizard) {
            setBoxes(wizard, {u"Checkxm"_s, u"Checkkgf"_s}, false);
        });
    });
    const spreadsheet::Table cells = spreadsheet::readXlsx(exported(u"期末初一数学成绩数据.xlsx"_s));
    ASSERT_EQ(cells.size(), 5);
    EXPECT_EQ(cells[0], (QStringList{u"考号"_s, u"班级"_s, u"成绩"_s, u"年级名次"_s, u"班级名次"_s}));
    EXPECT_EQ(cells[4][0], u"0102002"_s) << "the examinee without a card is among the rows";
    EXPECT_EQ(window->queryState().visibleColumns, before);
    EXPECT_FALSE(grid()->isColumnHidden(1)) << "the name column is shown again";
    EXPECT_FALSE(grid()->isColumnHidden(3)) << "the objective scores stay shown";
    EXPECT_TRUE(grid()->isColumnHidden(4)) << "the subjective scores stay hidden";
}

TEST_F(QueryExport, AnExistingDbfFileIsReplacedOnlyWhenTheUserSaysSo) {
    const QString path = exported(u"期末初一数学成绩数据.dbf"_s);
    onExportWizard(exportButton(), [](Tdataout &w) { exportWith(w, "RBDBF"); });
    ASSERT_EQ(dbf::read(path).rows.size(), 4);
    // The new score tells the two files apart: 70 in the first export and 99 in any later one. The
    // window has to load its rows again before the change can reach an export.
    sql::exec(dm->gradedb(), u"update cj1 set zcj = 99 where kh = '0101001'"_s);
    choose("ComboBox1", 0); // shows the rows again
    // Drops the texts of the first export, so the list checked at the end covers the second one
    // alone.
    prompt.clear();
    prompt.answer(Prompt::Cancel);
    onExportWizard(exportButton(), [&](Tdataout &w) {
        exportWith(w, "RBDBF");
        EXPECT_TRUE(w.isVisible()) << "the wizard stays on its last step";
        EXPECT_EQ(dbf::read(path).rows[0][3], u"70"_s) << "the old file stays";
        // The answer must be set before the click, because the question is asked while the click
        // is being handled.
        prompt.answer(Prompt::Ok);
        namedChild<QPushButton>(w, "BitBtn3")->click();
        EXPECT_FALSE(w.isVisible());
    });
    // The question comes once for each attempt, and the success message follows only the attempt
    // that was confirmed.
    EXPECT_EQ(prompt.texts(), (QStringList{path + u" 已经存在,是否覆盖？"_s, path + u" 已经存在,是否覆盖？"_s,
                                           u"数据导出成功！\n"_s + path}));
    EXPECT_EQ(dbf::read(path).rows[0][3], u"99"_s);
}

} // namespace
