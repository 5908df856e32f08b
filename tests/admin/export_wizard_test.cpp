// The export wizard over the registration processing window: a DBF table read back with shapelib
// (field names, code page 936 text, the rows shown in their order), workbooks and web pages with
// the ticked columns, and the overwrite question.
#include "registration_fixture.h"

#include "admin/name_transfer.h"
#include "admin/record_grid_model.h"
#include "admin/registration_processing.h"
#include "data/tdm.h"
#include "platform/files/dbf_file.h"
#include "platform/files/grid_export.h"
#include "platform/files/spreadsheet_reader.h"
#include "tests/support/named_child.h"
#include "tests/support/scripted_prompt.h"
#include "transfer/export_wizard.h"
#include "transfer/export_wizard_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace registration_fixture;
using namespace Qt::StringLiterals;

namespace {

// Fixture with three registration rows in xmk1 and a query on them that shows two. The exports are
// expected to hold what the query shows, not what the table holds.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Inserted with 112 before 101, so a result in number order cannot come from the order of
        // insertion.
        for (const auto &[kh, name] :
             {std::pair{u"112"_s, u"欧阳修"_s}, {u"101"_s, u"张三"_s}, {u"11"_s, u"王五"_s}}) {
            Row r = named(kh, name, u"备"_s);
            r.xb = u"男"_s;
            insertRow(u"xmk1"_s, r);
        }
        // Each * stands for one character: 1** takes 101 and 112 but not 11, which is too short.
        // 王五 is the row that must stay out of the exports.
        const BoundQuery q = patternQuery(xmkBaseSql(u"1"_s), u"1**"_s);
        world.dm().xmk->setSql(q.sql, q.values);
        world.dm().xmk->open();
    }
    World world;
    ScriptedPrompt prompt;
    QTemporaryDir dir;
};

TEST_F(ExportTest, ADbfTableHoldsTheTickedFieldsOfTheRowsShownInTheirOrder) {
    const Dataset &xmk = *world.dm().xmk;
    // One tick for each field, in the order of nameExportFields(). The selection is built on the
    // dataset's own statement and so keeps its filter and order.
    const QString selection = dbfSelection(nameExportFields(), {true, true, true}, xmk.sql());
    // Without ticks there is no selection to run.
    EXPECT_EQ(dbfSelection(nameExportFields(), {}, xmk.sql()), QString());
    const QString path = dir.filePath(u"初一姓名数据.dbf"_s);
    // The statement comes from xmk.sql(), so the values bound to that dataset have to go with it.
    writeDbfExport(world.dm().sysdb(), selection, xmk.boundValues(), path);
    const dbf::Table table = dbf::read(path);
    QStringList names;
    for (const dbf::Field &f : table.fields)
        names << f.name;
    EXPECT_EQ(names, (QStringList{u"考号"_s, u"姓名"_s, u"性别"_s}));
    // The rows are indexed next, so a wrong count has to end the test here.
    ASSERT_EQ(table.rows.size(), 2);
    EXPECT_EQ(table.rows[0], (QStringList{u"101"_s, u"张三"_s, u"男"_s}));
    EXPECT_EQ(table.rows[1], (QStringList{u"112"_s, u"欧阳修"_s, u"男"_s}));
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // Looks at the bytes themselves. If dbf::write and dbf::read shared a wrong encoding, the
    // checks above would still pass.
    EXPECT_TRUE(raw.readAll().contains(QByteArray("\xc5\xb7\xd1\xf4\xd0\xde"))) << "欧阳修 in code page 936";
}

// A slash in the class name would otherwise be taken as a folder, so 初一/2班 becomes 初一_2班. The
// ending follows from the format.
TEST_F(ExportTest, FileNamesAreSafe) {
    EXPECT_EQ(exportFilePath(u"/x/"_s, u"初一/2班姓名数据"_s, ExportFormat::Dbf),
              u"/x/初一_2班姓名数据.dbf"_s);
    EXPECT_EQ(exportFilePath(u"/x/"_s, u"初一姓名数据"_s, ExportFormat::Xlsx), u"/x/初一姓名数据.xlsx"_s);
}

// Adds a grid over the same dataset, as the workbook and the web page are made with the grid while
// the DBF table is made from the statement and its values.
class WizardTest : public ExportTest {
protected:
    void SetUp() override {
        // Comes first, because it inserts the rows and opens the dataset that the model shows.
        ExportTest::SetUp();
        grid.setModel(&model);
        QList<RecordGridModel::Column> columns;
        for (const NameColumn &c : nameColumns())
            columns.append({c.column, c.title});
        model.setColumns(columns);
    }
    // Walks a new wizard to its last page and hands it back, so that a test has only BitBtn3 left
    // to press. The argument is the object name of the radio button: RBDBF gives .dbf,
    // RadioButton2 .xlsx and RadioButton3 .htm.
    std::unique_ptr<Tdataout> open(const char *format) {
        ExportWizardSetup setup;
        setup.fields = nameExportFields();
        setup.grid = &grid;
        setup.connection = world.dm().xmk->connectionName();
        setup.sql = world.dm().xmk->sql();
        setup.values = world.dm().xmk->boundValues();
        setup.fileStem = u"初一姓名数据"_s;
        auto w = std::make_unique<Tdataout>(setup);
        namedChild<QRadioButton>(*w, format)->click();
        namedChild<QPushButton>(*w, "BitBtn2")->click();
        // Number and name are ticked from the start; with this one the export has three fields.
        namedChild<QCheckBox>(*w, "Checkxb")->setChecked(true);
        namedChild<QPushButton>(*w, "BitBtn2")->click();
        EXPECT_EQ(namedChild<QLineEdit>(*w, "Edit1")->text(), gridexport::exportFolder());
        // With this box ticked the wizard also asks for the finished file to be opened, which
        // shows up in prompt as a "document" entry. Tests about that tick it again.
        namedChild<QCheckBox>(*w, "CheckBox9")->setChecked(false);
        return w;
    }
    QTableView grid;
    // The initializer may use world, since the members of the base class are built before those of
    // this one.
    RecordGridModel model{world.dm().xmk};
};

TEST_F(WizardTest, AWorkbookHoldsTheTickedColumnsAndTheRemark) {
    // Hidden beforehand to show that the export does not leave the columns of the grid as it found
    // them.
    grid.setColumnHidden(4, true);
    auto w = open("RadioButton2");
    namedChild<QPushButton>(*w, "BitBtn3")->click();
    EXPECT_EQ(prompt.texts(),
              QStringList{u"数据导出成功！\n"_s + gridexport::exportFolder() + u"初一姓名数据.xlsx"_s});
    const spreadsheet::Table cells =
        spreadsheet::readXlsx(gridexport::exportFolder() + u"初一姓名数据.xlsx"_s);
    // One header row and the two rows shown, so cells[2] is 112.
    ASSERT_EQ(cells.size(), 3);
    // The remark is there although open() did not tick it, and it comes before 性别.
    EXPECT_EQ(cells[0], (QStringList{u"考号"_s, u"姓名"_s, u"备注"_s, u"性别"_s}));
    EXPECT_EQ(cells[2], (QStringList{u"112"_s, u"欧阳修"_s, u"备"_s, u"男"_s}));
    EXPECT_FALSE(grid.isColumnHidden(4)) << "every field column is shown again";
}

TEST_F(WizardTest, AWebPageHoldsTheTickedColumns) {
    auto w = open("RadioButton3");
    namedChild<QCheckBox>(*w, "CheckBox9")->setChecked(true);
    // The answer true means the file could be opened. There is then no end message, so the
    // "document" entry is the only one.
    prompt.answer(true);
    namedChild<QPushButton>(*w, "BitBtn3")->click();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown()[0].kind, u"document"_s);
    QFile page(gridexport::exportFolder() + u"初一姓名数据.htm"_s);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    EXPECT_TRUE(html.contains(u"欧阳修"_s));
    EXPECT_TRUE(html.contains(u"性别"_s));
    // A column that was not ticked must not get into the page.
    EXPECT_FALSE(html.contains(u"民族"_s));
    EXPECT_FALSE(html.contains(u"王五"_s)) << "only the rows shown";
}

TEST_F(WizardTest, ADbfFileIsOverwrittenOnlyWhenTheUserSaysSo) {
    const QString path = gridexport::exportFolder() + u"初一姓名数据.dbf"_s;
    auto w = open("RBDBF");
    namedChild<QPushButton>(*w, "BitBtn3")->click();
    ASSERT_TRUE(QFile::exists(path));
    // The file from the first export now exists, so this second wizard runs into it.
    w = open("RBDBF");
    namedChild<QCheckBox>(*w, "Checkkh")->setChecked(false);
    namedChild<QCheckBox>(*w, "Checkxm")->setChecked(false);
    namedChild<QCheckBox>(*w, "Checkxb")->setChecked(false);
    // Drops what the first export showed, so that texts() holds the new message alone.
    prompt.clear();
    namedChild<QPushButton>(*w, "BitBtn3")->click();
    // The missing fields are reported before the question about the existing file: this is the
    // only text, although the file is there.
    EXPECT_EQ(prompt.texts(), QStringList{u"请选择导出的字段!"_s});
    namedChild<QCheckBox>(*w, "Checkkh")->setChecked(true);
    prompt.clear();
    // The same wizard is used again after each refusal, so neither the message nor Cancel may
    // close it.
    prompt.answer(Prompt::Cancel);
    namedChild<QPushButton>(*w, "BitBtn3")->click();
    EXPECT_EQ(prompt.texts(), QStringList{path + u" 已经存在,是否覆盖？"_s});
    EXPECT_EQ(dbf::read(path).fields.size(), 3) << "the old file stays";
    prompt.answer(Prompt::Ok);
    namedChild<QPushButton>(*w, "BitBtn3")->click();
    // Only Checkkh is ticked now, so one field instead of three proves that the file was replaced.
    EXPECT_EQ(dbf::read(path).fields.size(), 1);
}

// Every format, not only DBF: a workbook of that name is replaced only when the user says so.
TEST_F(WizardTest, AnExistingWorkbookIsReplacedOnlyWhenTheUserSaysSo) {
    const QString path = gridexport::exportFolder() + u"初一姓名数据.xlsx"_s;
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Three bytes, so a size of 3 further down means that the file was not touched. The 3 at the
    // end counts rows instead: the header and two exams numbers.
    old.write("old");
    old.close();
    auto w = open("RadioButton2");
    prompt.answer(Prompt::Cancel);
    namedChild<QPushButton>(*w, "BitBtn3")->click();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().text, path + u" 已经存在,是否覆盖？"_s);
    // Pressing Enter on the question keeps the file.
    EXPECT_EQ(prompt.last().defaultButton, Prompt::Cancel);
    EXPECT_EQ(QFileInfo(path).size(), 3) << "the old file stays";
    // The first answer is for the overwrite question, the second for the message at the end.
    prompt.answer(Prompt::Ok).answer(Prompt::Ok);
    namedChild<QPushButton>(*w, "BitBtn3")->click();
    EXPECT_EQ(spreadsheet::readXlsx(path).size(), 3);
}

// Without a program for the file the export still succeeded: the message says where the file is and
// what to install, in this desktop's words.
TEST_F(WizardTest, NoProgramToOpenTheFileIsAMessageNamingTheFile) {
    auto w = open("RadioButton2");
    namedChild<QCheckBox>(*w, "CheckBox9")->setChecked(true);
    // The answer false means that nothing could open the file. The wizard then adds a message of
    // its own, which makes two entries.
    prompt.answer(false);
    namedChild<QPushButton>(*w, "BitBtn3")->click();
    const QString path = gridexport::exportFolder() + u"初一姓名数据.xlsx"_s;
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.shown()[0].kind, u"document"_s);
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Information);
    EXPECT_TRUE(prompt.last().text.startsWith(u"数据导出成功！\n"_s + path + u'\n'))
        << prompt.last().text.toStdString();
    EXPECT_TRUE(prompt.last().text.contains(u"LibreOffice"_s));
    // findChildren() also searches the pages that are not on show, so the labels of the whole
    // wizard are covered.
    for (const QLabel *label : w->findChildren<QLabel *>())
        EXPECT_FALSE(label->text().contains(u"Microsoft"_s)) << label->text().toStdString();
}

// The next export starts in the folder the last one went to.
TEST_F(WizardTest, TheFolderOfTheLastExportIsWhereTheNextStarts) {
    // The slash at the end matters: the file name is joined to the folder text as it stands.
    const QString elsewhere = dir.filePath(u"exports/"_s);
    QDir().mkpath(elsewhere);
    auto w = open("RadioButton2");
    // Answers the folder question that SpeedButton1 brings up.
    prompt.answer(elsewhere);
    namedChild<QToolButton>(*w, "SpeedButton1")->click();
    EXPECT_EQ(namedChild<QLineEdit>(*w, "Edit1")->text(), elsewhere);
    prompt.answer(Prompt::Ok);
    namedChild<QPushButton>(*w, "BitBtn3")->click();
    EXPECT_TRUE(QFile::exists(elsewhere + u"初一姓名数据.xlsx"_s));

    // Set up without connection, statement or values, since this wizard is only walked to its
    // folder page and exports nothing.
    ExportWizardSetup setup;
    setup.fields = nameExportFields();
    setup.grid = &grid;
    setup.fileStem = u"初一姓名数据"_s;
    Tdataout next(setup);
    namedChild<QPushButton>(next, "BitBtn2")->click();
    namedChild<QPushButton>(next, "BitBtn2")->click();
    EXPECT_EQ(namedChild<QLineEdit>(next, "Edit1")->text(), elsewhere);
}

// Names outside GBK are written with "?" (the table stays readable by every code page 936 reader)
// and the end message says how many rows that touched and that a workbook keeps them.
TEST_F(WizardTest, TheEndMessageCountsTheRowsWrittenWithQuestionMarks) {
    // 121 and 131 both match 1**, so they join the two rows already shown.
    insertRow(u"xmk1"_s, named(u"121"_s, u"刘䶮"_s, u"备"_s));
    insertRow(u"xmk1"_s, named(u"131"_s, u"王𠀀"_s, u"备"_s));
    // Opened again so that the new rows are in the dataset before the wizard is made.
    world.dm().xmk->open();
    auto w = open("RBDBF");
    namedChild<QPushButton>(*w, "BitBtn3")->click();
    EXPECT_EQ(prompt.texts(),
              QStringList{u"数据导出成功！\n"_s + gridexport::exportFolder() +
                          u"初一姓名数据.dbf\n有2行含有DBF文件的中文编码（GBK）不能保存的字符，"
                          u"这些字符已写为“?”；导出为Excel电子表格（.xlsx）可以保留它们。"_s});
    QStringList names;
    for (const QStringList &row : dbf::read(gridexport::exportFolder() + u"初一姓名数据.dbf"_s).rows)
        names << row.at(1);
    // 𠀀 takes two UTF-16 units but must give a single "?". Two of the four rows are touched, which
    // is the 2 in the message.
    EXPECT_EQ(names, (QStringList{u"张三"_s, u"欧阳修"_s, u"刘?"_s, u"王?"_s}));
}

} // namespace
