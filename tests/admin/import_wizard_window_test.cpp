// The import wizard window over a grade's name table: opening a DBF table or a workbook through the
// file dialog, mapping source columns onto the target boxes by double-click, and the import run by
// the wizard's button with its messages.
#include "registration_fixture.h"

#include "admin/name_transfer.h"
#include "platform/files/dbf_file.h"
#include "tests/support/environment_scope.h"
#include "tests/support/named_child.h"
#include "tests/support/scripted_prompt.h"
#include "transfer/import_wizard_dialog.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <xlsxwriter.h>

#include <gtest/gtest.h>

using namespace registration_fixture;
using namespace Qt::StringLiterals;

namespace {

class ImportWizardWindow : public ::testing::Test {
protected:
    void SetUp() override {
        wizard.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    }
    template <typename T> T *child(const char *name) { return namedChild<T>(wizard, name); }
    QListWidget *columns() { return child<QListWidget>("ListBox1"); }

    // Chooses the format, opens path through the file dialog and goes on to the mapping step.
    void open(const char *format, const QString &path) {
        child<QRadioButton>(format)->click();
        child<QPushButton>("BitBtn2")->click();
        prompt.answer(path);
        child<QToolButton>("SpeedButton1")->click();
        child<QPushButton>("BitBtn2")->click();
    }
    // Double-clicks the source column named text in the column list.
    void doubleClick(const QString &text) {
        const QList<QListWidgetItem *> found = columns()->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        const QRect rect = columns()->visualItemRect(found.first());
        QTest::mouseClick(columns()->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(columns()->viewport(), Qt::LeftButton, {}, rect.center());
    }
    QString box(const char *name) { return child<QLineEdit>(name)->text(); }
    void runImport() { child<QPushButton>("BitBtn3")->click(); }

    QString writeDbf() {
        const QString path = dir.filePath(u"names.dbf"_s);
        dbf::write(
            path, {u"KH"_s, u"XM"_s, u"XB"_s, u"DH"_s},
            {{u"01010001"_s, u"张三"_s, u"男"_s, u"139"_s}, {u"01010002"_s, u"李四"_s, u"女"_s, u"138"_s}});
        return path;
    }

    World world;
    ScriptedPrompt prompt;
    QTemporaryDir dir;
    TFormdatainput wizard{nameImportSetup(u"1"_s)};
};

TEST_F(ImportWizardWindow, ColumnsMappedByDoubleClickAreStoredByTheImportButton) {
    insertRow(u"xmk1"_s, named(u"01010002"_s, u"旧名"_s, u"留下"_s));
    open("RadioButton3", writeDbf());
    ASSERT_EQ(prompt.last().kind, u"open"_s);
    EXPECT_EQ(prompt.last().text, u"DBF文件(*.dbf)"_s);
    EXPECT_EQ(prompt.texts(), QStringList()) << "no message on the way";
    ASSERT_EQ(columns()->count(), 4);

    // Each double-click fills the first empty box in the boxes' order.
    doubleClick(u"KH"_s);
    doubleClick(u"XM"_s);
    doubleClick(u"XB"_s);
    EXPECT_EQ(box("Editkh"), u"KH"_s);
    EXPECT_EQ(box("Editxm"), u"XM"_s);
    EXPECT_EQ(box("EDbz"), u"XB"_s);
    // A double-click on a box empties it; the next column goes there.
    QTest::mouseDClick(child<QLineEdit>("EDbz"), Qt::LeftButton);
    EXPECT_EQ(box("EDbz"), QString());
    doubleClick(u"DH"_s);
    EXPECT_EQ(box("EDbz"), u"DH"_s);
    EXPECT_EQ(box("Editxb"), QString());

    runImport();
    EXPECT_EQ(prompt.texts(),
              QStringList{u"数据导入成功！\n新增 1 行，更新 1 行，跳过 0 行（考号为空）。"_s});
    EXPECT_FALSE(wizard.isVisible()) << "the wizard closes after a successful import";
    Row first = named(u"01010001"_s, u"张三"_s, u"139"_s);
    Row second = named(u"01010002"_s, u"李四"_s, u"138"_s);
    EXPECT_EQ(tableRows(u"xmk1"_s), (QList<Row>{first, second}));
}

TEST_F(ImportWizardWindow, AWorkbookSheetIsReadAtNextAndItsRowsStored) {
    const QString path = dir.filePath(u"names.xlsx"_s);
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Sheet1");
    worksheet_write_string(sheet, 0, 0, "考号", nullptr);
    worksheet_write_string(sheet, 0, 1, "姓名", nullptr);
    worksheet_write_number(sheet, 1, 0, 2024010101.0, nullptr);
    worksheet_write_string(sheet, 1, 1, "王五", nullptr);
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);

    open("RadioButton2", path);
    ASSERT_EQ(columns()->count(), 2);
    doubleClick(u"考号"_s);
    doubleClick(u"姓名"_s);
    runImport();
    EXPECT_EQ(prompt.texts(),
              QStringList{u"数据导入成功！\n新增 1 行，更新 0 行，跳过 0 行（考号为空）。"_s});
    EXPECT_EQ(tableRows(u"xmk1"_s), QList<Row>{named(u"2024010101"_s, u"王五"_s)});
}

TEST_F(ImportWizardWindow, WithoutTheExamNumberAndNameNothingIsImported) {
    open("RadioButton3", writeDbf());
    doubleClick(u"KH"_s);
    runImport();
    EXPECT_EQ(prompt.texts(), QStringList{u"请选择导入姓名库必须的考号与姓名字段！"_s});
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_TRUE(tableRows(u"xmk1"_s).isEmpty());
}

TEST_F(ImportWizardWindow, ARefusedRowIsReportedAndNothingOfTheImportIsStored) {
    const QString path = dir.filePath(u"long.dbf"_s);
    dbf::write(path, {u"KH"_s, u"XM"_s}, {{u"1"_s, u"甲"_s}, {u"2"_s, QString(21, u'长')}});
    open("RadioButton3", path);
    doubleClick(u"KH"_s);
    doubleClick(u"XM"_s);
    runImport();
    EXPECT_EQ(prompt.texts(), QStringList{u"姓名库不能正确导入！\n第2行（考号2）：“姓名”超过20个字符："_s +
                                          QString(21, u'长')});
    EXPECT_TRUE(wizard.isVisible()) << "the wizard stays open to try again";
    EXPECT_TRUE(tableRows(u"xmk1"_s).isEmpty());
}

// A table whose header gives the exam number a width of 0 (its descriptor's byte 16; descriptors
// start at byte 32) would read every exam number empty and every later field from the wrong bytes:
// it is refused when it is opened, and nothing can be imported from it.
TEST_F(ImportWizardWindow, ATableWhoseFieldWidthsDoNotFillItsRecordsIsRefusedAtOpening) {
    const QString path = writeDbf();
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(32 + 16));
        ASSERT_TRUE(f.putChar(0));
    }
    open("RadioButton3", path);
    ASSERT_FALSE(prompt.texts().isEmpty());
    const QString message = prompt.texts().first();
    EXPECT_TRUE(message.startsWith(u"数据表连接异常！\nDBF文件“"_s)) << message.toStdString();
    EXPECT_TRUE(message.contains(u"字段“KH”的宽度为0"_s)) << message.toStdString();
    EXPECT_EQ(prompt.texts().value(1), u"请先打开DBF数据库！"_s);
    EXPECT_EQ(columns()->count(), 0);
    EXPECT_TRUE(tableRows(u"xmk1"_s).isEmpty());
}

// An import in which every row was skipped stored nothing: it is not reported as a success, and the
// wizard stays open for another choice of columns.
TEST_F(ImportWizardWindow, AnImportThatSkipsEveryRowIsNoSuccess) {
    const QString path = dir.filePath(u"blank.dbf"_s);
    dbf::write(path, {u"KH"_s, u"XM"_s, u"ZKZH"_s},
               {{QVariant(), u"张三"_s, u"01010001"_s}, {QVariant(), u"李四"_s, u"01010002"_s}});
    open("RadioButton3", path);
    doubleClick(u"KH"_s);
    doubleClick(u"XM"_s);
    runImport();
    EXPECT_EQ(
        prompt.texts(),
        QStringList{
            u"姓名库不能正确导入！\n没有导入任何数据：源表的2行考号都为空，已全部跳过。请检查所选的考号字段。"_s});
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_TRUE(tableRows(u"xmk1"_s).isEmpty());
}

// The steps and their buttons: back, next and import are usable only where they lead somewhere, the
// file must be opened before the mapping step.
TEST_F(ImportWizardWindow, StepsEnableOnlyTheButtonsThatLeadSomewhere) {
    QStackedWidget *steps = wizard.findChild<QStackedWidget *>();
    ASSERT_NE(steps, nullptr);
    auto buttons = [&] {
        return QList<bool>{child<QPushButton>("BitBtn1")->isEnabled(),
                           child<QPushButton>("BitBtn2")->isEnabled(),
                           child<QPushButton>("BitBtn3")->isEnabled()};
    };
    EXPECT_EQ(buttons(), (QList<bool>{false, true, false}));
    child<QRadioButton>("RadioButton3")->click();
    child<QPushButton>("BitBtn2")->click();
    EXPECT_EQ(steps->currentWidget()->objectName(), u"Panel4"_s);
    EXPECT_EQ(child<QToolButton>("SpeedButton1")->text(), u"打开DBF表(&O)"_s);
    EXPECT_EQ(buttons(), (QList<bool>{true, true, false}));
    child<QPushButton>("BitBtn2")->click();
    EXPECT_EQ(prompt.texts(), QStringList{u"请先打开DBF数据库！"_s});
    EXPECT_EQ(steps->currentWidget()->objectName(), u"Panel4"_s) << "no step without a file";
    prompt.answer(writeDbf());
    child<QToolButton>("SpeedButton1")->click();
    child<QPushButton>("BitBtn2")->click();
    EXPECT_EQ(steps->currentWidget()->objectName(), u"Panel5"_s);
    EXPECT_EQ(buttons(), (QList<bool>{true, false, true}));
    child<QPushButton>("BitBtn1")->click();
    EXPECT_EQ(buttons(), (QList<bool>{true, true, false}));
    child<QPushButton>("BitBtn1")->click();
    EXPECT_EQ(steps->currentWidget()->objectName(), u"Panel3"_s);
    EXPECT_EQ(buttons(), (QList<bool>{false, true, false}));
    child<QPushButton>("BitBtn4")->click();
    EXPECT_FALSE(wizard.isVisible());
}

// The .xls reading program crashes on a damaged workbook at "下一步" (a stand-in that kills itself
// here): the wizard says so in Chinese, naming the file, and stays on its step; the program goes on.
TEST_F(ImportWizardWindow, AWorkbookThatCrashesItsReaderIsReportedAndTheWizardStays) {
    QFile crashing(dir.filePath(u"xlsread"_s));
    ASSERT_TRUE(crashing.open(QIODevice::WriteOnly));
    crashing.write("#!/bin/sh\nkill -SEGV $$\n");
    crashing.close();
    crashing.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const EnvironmentScope bin("TESSARINE_BINDIR", QFile::encodeName(dir.path()));
    QStackedWidget *steps = wizard.findChild<QStackedWidget *>();
    open("RadioButton2", QStringLiteral(TESS_FIXTURES_DIR "/spreadsheets/registrations.xls"));
    ASSERT_EQ(prompt.texts().size(), 1);
    const QString message = prompt.texts().first();
    EXPECT_TRUE(message.startsWith(u"Excel工作簿不能正常打开!请更改您Excel工作簿为系统名称：sheet1 。\n"_s));
    EXPECT_TRUE(message.contains(u"“registrations.xls”"_s)) << message.toStdString();
    EXPECT_TRUE(message.contains(u"已损坏"_s)) << message.toStdString();
    EXPECT_EQ(steps->currentWidget()->objectName(), u"Panel4"_s);
    EXPECT_EQ(columns()->count(), 0);
}

} // namespace
