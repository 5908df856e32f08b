// The import wizard window over a grade's name table: opening a DBF table or a workbook through the
// file dialog, mapping source columns onto the target boxes by double-click, and the import run by
// the wizard's button with its messages.
#include "registration_fixture.h"

#include "admin/name_transfer.h"
#include "platform/files/dbf_file.h"
#include "platform/ui/window_run.h"
#include "tests/support/environment_scope.h"
#include "tests/support/named_child.h"
#include "tests/support/scripted_prompt.h"
#include "transfer/import_wizard_dialog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <xlsxwriter.h>
#include <zip.h>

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

TEST_F(ImportWizardWindow, TheOpenedFilesNameIsShownBesideItsButton) {
    child<QRadioButton>("RadioButton3")->click();
    child<QPushButton>("BitBtn2")->click();
    QLabel *name = child<QLabel>("LabelFile");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->text().isEmpty());
    prompt.answer(writeDbf());
    child<QToolButton>("SpeedButton1")->click();
    EXPECT_TRUE(name->isVisible());
    EXPECT_EQ(name->text(), u"names.dbf"_s);
    // A cancelled dialog keeps the file opened before.
    prompt.answer(QString());
    child<QToolButton>("SpeedButton1")->click();
    EXPECT_EQ(name->text(), u"names.dbf"_s);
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

// A stand-in for the .xls reading program in folder that waits `seconds` and then, when `thenRead`,
// reads as the real one does.
void writeSlowReader(const QString &folder, const char *seconds, bool thenRead) {
    QFile program(folder + u"/xlsread"_s);
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write(QByteArray("#!/bin/sh\nsleep ") + seconds + "\n");
    if (thenRead)
        program.write("exec '" TESS_BIN_DIR "/xlsread' \"$@\"\n");
    program.close();
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Watches the wizard while "下一步" reads: counts the ticks of a 10 ms timer (the window's event
// loop runs) while the progress dialog shows, and presses Esc in it (its Cancel) after
// cancelAfterTicks of them. The dialog shows from the read's start, as for a read that has run past
// the dialog's wait.
struct ReadWatch {
    ReadWatch(QWidget &window, int cancelAfterTicks) : wait(ProgressDialogRun::setShowAfter(0)) {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this, &window, cancelAfterTicks] {
            auto *dialog = window.findChild<QProgressDialog *>(u"ProgressDialog"_s);
            if (!dialog || !dialog->isVisible())
                return;
            labels << dialog->windowTitle() + u'|' + dialog->labelText();
            if (++ticks == cancelAfterTicks)
                QTest::keyClick(dialog, Qt::Key_Escape);
        });
        timer.start();
    }
    ~ReadWatch() { ProgressDialogRun::setShowAfter(wait); }
    ReadWatch(const ReadWatch &) = delete;
    ReadWatch &operator=(const ReadWatch &) = delete;
    int wait;
    QTimer timer;
    int ticks = 0;
    QStringList labels;
};

// "下一步" reads the workbook on a worker under a progress dialog; the window's event loop runs the
// while. Esc in the dialog (its Cancel) stops the read (the reading program, which would wait five
// seconds, is ended), says nothing, and leaves the wizard on its step with no columns: nothing can
// be imported.
TEST_F(ImportWizardWindow, CancelInTheProgressDialogStopsTheReadAndImportsNothing) {
    writeSlowReader(dir.path(), "5", false);
    const EnvironmentScope bin("TESSARINE_BINDIR", QFile::encodeName(dir.path()));
    ReadWatch watch(wizard, 5);
    QElapsedTimer clock;
    clock.start();
    open("RadioButton2", QStringLiteral(TESS_FIXTURES_DIR "/spreadsheets/registrations.xls"));
    EXPECT_LT(clock.elapsed(), 3000) << "the read ends soon after Cancel";
    EXPECT_EQ(watch.ticks, 5) << "the event loop ran while the dialog showed, until Cancel";
    ASSERT_FALSE(watch.labels.isEmpty());
    EXPECT_EQ(watch.labels.first(), u"数据导入|正在读取Excel工作簿，请稍候..."_s);
    EXPECT_EQ(prompt.texts(), QStringList()) << "a stop says nothing";
    EXPECT_EQ(wizard.findChild<QStackedWidget *>()->currentWidget()->objectName(), u"Panel4"_s);
    EXPECT_EQ(columns()->count(), 0);
    EXPECT_FALSE(child<QPushButton>("BitBtn3")->isEnabled());
    EXPECT_EQ(wizard.findChild<QProgressDialog *>(u"ProgressDialog"_s), nullptr) << "the dialog is gone";
    EXPECT_TRUE(tableRows(u"xmk1"_s).isEmpty());
}

// A read that takes a while shows the dialog, keeps the event loop running, and once done leads to
// the mapping step with the sheet's columns, whose rows the import then stores.
TEST_F(ImportWizardWindow, ASlowReadShowsTheProgressDialogAndThenTheColumns) {
    writeSlowReader(dir.path(), "0.5", true);
    const EnvironmentScope bin("TESSARINE_BINDIR", QFile::encodeName(dir.path()));
    ReadWatch watch(wizard, -1);
    open("RadioButton2", QStringLiteral(TESS_FIXTURES_DIR "/spreadsheets/registrations.xls"));
    EXPECT_GE(watch.ticks, 10) << "the event loop ran during the read";
    EXPECT_EQ(wizard.findChild<QStackedWidget *>()->currentWidget()->objectName(), u"Panel5"_s);
    ASSERT_EQ(columns()->count(), 5);
    doubleClick(u"考号"_s);
    doubleClick(u"姓名"_s);
    runImport();
    EXPECT_EQ(prompt.texts(),
              QStringList{u"数据导入成功！\n新增 3 行，更新 0 行，跳过 1 行（考号为空）。"_s});
    EXPECT_EQ(tableRows(u"xmk1"_s).size(), 3);
}

// The workbook: scores.xlsx as LibreOffice saves it, copied with its parts stored without
// compression, then one digit of a score changed (85.5 reads 35.5, the XML stays well formed). The
// part fails its checksum: "下一步" refuses the workbook as damaged, naming it, and nothing is read.
TEST_F(ImportWizardWindow, AWorkbookWhosePartFailsItsChecksumIsRefusedAtNext) {
    const QString path = dir.filePath(u"成绩.xlsx"_s);
    ASSERT_TRUE(QFile::copy(QStringLiteral(TESS_FIXTURES_DIR "/spreadsheets/scores.xlsx"), path));
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), 0, &error);
    ASSERT_NE(z, nullptr);
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i)
        ASSERT_EQ(zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_STORE, 0), 0);
    ASSERT_EQ(zip_close(z), 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qsizetype at = file.readAll().indexOf("<v>85.5</v>");
    ASSERT_GT(at, 0);
    file.seek(at + 3);
    file.write("3");
    file.close();

    open("RadioButton2", path);
    ASSERT_EQ(prompt.texts().size(), 1);
    const QString message = prompt.texts().first();
    EXPECT_TRUE(message.contains(u"“成绩.xlsx”：文件已损坏"_s)) << message.toStdString();
    EXPECT_EQ(wizard.findChild<QStackedWidget *>()->currentWidget()->objectName(), u"Panel4"_s);
    EXPECT_EQ(columns()->count(), 0);
    EXPECT_TRUE(tableRows(u"xmk1"_s).isEmpty());
}

} // namespace

namespace {

// 取消 and "下一步" pressed while "下一步" reads, before the progress dialog shows and blocks the
// wizard. The windows open the wizard with WA_DeleteOnClose: a close then deleted it under its read
// and the program crashed once the read ended. Neither is taken now: the read ends on the mapping
// step, and 取消 closes the wizard after it.
TEST(ImportWizardWindowDuringRead, TheWizardTakesNoCloseAndNoSecondReadWhileItReads) {
    World world;
    ScriptedPrompt prompt;
    QTemporaryDir dir;
    writeSlowReader(dir.path(), "1", true);
    const EnvironmentScope bin("TESSARINE_BINDIR", QFile::encodeName(dir.path()));
    auto *wizard = new TFormdatainput(nameImportSetup(u"1"_s));
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TFormdatainput> alive(wizard);
    wizard->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard));
    namedChild<QRadioButton>(*wizard, "RadioButton2")->click();
    namedChild<QPushButton>(*wizard, "BitBtn2")->click();
    prompt.answer(QStringLiteral(TESS_FIXTURES_DIR "/spreadsheets/registrations.xls"));
    namedChild<QToolButton>(*wizard, "SpeedButton1")->click();
    bool reading = true;
    bool destroyedWhileReading = false;
    QObject::connect(wizard, &QObject::destroyed, [&] { destroyedWhileReading = reading; });
    int pressed = 0;
    QTimer::singleShot(100, wizard, [wizard, &pressed] {
        QTest::mouseClick(namedChild<QPushButton>(*wizard, "BitBtn2"), Qt::LeftButton);
        QTest::mouseClick(namedChild<QPushButton>(*wizard, "BitBtn4"), Qt::LeftButton);
        ++pressed;
    });
    namedChild<QPushButton>(*wizard, "BitBtn2")->click();
    reading = false;
    ASSERT_EQ(pressed, 1) << "the buttons were pressed during the read";
    ASSERT_FALSE(destroyedWhileReading);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(alive.isNull());
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(wizard->findChild<QStackedWidget *>()->currentWidget()->objectName(), u"Panel5"_s);
    EXPECT_EQ(namedChild<QListWidget>(*wizard, "ListBox1")->count(), 5) << "read once";
    EXPECT_EQ(prompt.texts(), QStringList());
    namedChild<QPushButton>(*wizard, "BitBtn4")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull()) << "取消 closes the wizard once the read has ended";
}

} // namespace
