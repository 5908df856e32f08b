#include "platform/files/grid_export.h"
#include "platform/ui/save_dialog.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_home.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const savedialog::Kind Pdf{u"pdf"_s, u"PDF 文件 (*.pdf);;所有文件 (*)"_s, {u"pdf"_s, QString()}};
const savedialog::Kind Exports{u"export"_s, u"文本文件(*.txt);;所有文件(*.*)"_s, {u"txt"_s, u"csv"_s}, true};

class SaveDialog : public ::testing::Test {
protected:
    QString folder(const QString &name) const {
        const QString path = home.path(name + u'/');
        QDir().mkpath(path);
        return path;
    }
    void touch(const QString &path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }

    TestHome home;
    ScriptedPrompt prompt;
};

TEST_F(SaveDialog, FirstTimeInDocumentsOrTheExportFolderThenWhereTheLastFileWent) {
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QFileInfo(documents).isDir())
        documents = QDir::homePath();
    const QString reports = folder(u"reports"_s);

    prompt.answer(reports + u"a.pdf"_s);
    ASSERT_TRUE(savedialog::askSave(u"保存为PDF"_s, Pdf, u"/elsewhere/期中.pdf"_s));
    EXPECT_EQ(prompt.shown()[0].arguments, QStringList{documents + u"/期中.pdf"_s})
        << "the proposed name's folder is left out";
    // Another run of the program: the folder comes from the settings file.
    ASSERT_TRUE(QFile::exists(home.config() + u"folders.ini"_s));
    prompt.answer(QString());
    EXPECT_FALSE(savedialog::askSave(u"保存为PDF"_s, Pdf, u"期末.pdf"_s));
    EXPECT_EQ(prompt.last().arguments, QStringList{reports + u"期末.pdf"_s});

    // Each kind keeps its own folder; exports start in "Export" beside the program.
    prompt.answer(QString());
    EXPECT_FALSE(savedialog::askSave(u"另存为"_s, Exports, u"成绩"_s));
    EXPECT_EQ(prompt.last().arguments, QStringList{gridexport::exportFolder() + u"成绩"_s});
    EXPECT_EQ(gridexport::exportFolder(), home.path(u"Export/"_s));

    // The open dialog of a kind starts there too and moves it.
    const QString other = folder(u"other"_s);
    prompt.answer(other + u"x.pdf"_s);
    EXPECT_EQ(savedialog::askOpen(u"打开"_s, Pdf), other + u"x.pdf"_s);
    EXPECT_EQ(prompt.last().kind, u"open"_s);
    EXPECT_EQ(prompt.last().arguments, QStringList{reports});
    EXPECT_EQ(savedialog::startFolder(Pdf), other);
}

TEST_F(SaveDialog, TheExtensionIsAddedBeforeTheReplaceQuestion) {
    const QString reports = folder(u"reports"_s);
    touch(reports + u"期中.pdf"_s);
    // Typed without ".pdf": the question names the file that would be replaced; Cancel is the
    // default and keeps it, and the file dialog comes back on that name, where its own cancel ends
    // the save.
    prompt.answer(reports + u"期中"_s).answer(Prompt::Cancel).answer(QString());
    EXPECT_FALSE(savedialog::askSave(u"保存为PDF"_s, Pdf));
    ASSERT_EQ(prompt.shown().size(), 3);
    EXPECT_EQ(prompt.shown()[1].text, reports + u"期中.pdf 已经存在,是否覆盖？"_s);
    EXPECT_EQ(prompt.shown()[1].buttons, Prompt::Buttons(Prompt::Ok | Prompt::Cancel));
    EXPECT_EQ(prompt.shown()[1].defaultButton, Prompt::Cancel);
    EXPECT_EQ(prompt.shown()[2].kind, u"save"_s);
    EXPECT_EQ(prompt.shown()[2].arguments, QStringList{reports + u"期中.pdf"_s});

    prompt.answer(reports + u"期中"_s).answer(Prompt::Ok);
    const auto replaced = savedialog::askSave(u"保存为PDF"_s, Pdf);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->file, reports + u"期中.pdf"_s);

    // Cancel at the question, then another name in the file dialog: that file is the one chosen,
    // and the existing one is kept.
    prompt.clear();
    prompt.answer(reports + u"期中"_s).answer(Prompt::Cancel).answer(reports + u"期中二"_s);
    const auto other = savedialog::askSave(u"保存为PDF"_s, Pdf);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->file, reports + u"期中二.pdf"_s);
    ASSERT_EQ(prompt.shown().size(), 3);
    EXPECT_EQ(prompt.shown()[2].title, u"保存为PDF"_s);

    // The file type chosen stays chosen when the dialog comes back: a new name typed there is written
    // as that type, not as the first entry's.
    const QString exports = folder(u"exports"_s);
    touch(exports + u"成绩.csv"_s);
    prompt.clear();
    prompt.answer(QStringList{exports + u"成绩"_s, u"所有文件(*.*)"_s})
        .answer(Prompt::Cancel)
        .answer(exports + u"成绩二"_s);
    const auto csv = savedialog::askSave(u"另存为"_s, Exports);
    ASSERT_TRUE(csv);
    EXPECT_EQ(csv->file, exports + u"成绩二.csv"_s);
    EXPECT_EQ(csv->entry, 1);
    ASSERT_EQ(prompt.shown().size(), 3);
    EXPECT_EQ(prompt.shown()[0].filterEntry, -1);
    EXPECT_EQ(prompt.shown()[2].filterEntry, 1);

    // A new name asks nothing.
    prompt.clear();
    prompt.answer(u"新"_s); // relative: in the start folder
    const auto fresh = savedialog::askSave(u"保存为PDF"_s, Pdf);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->file, reports + u"新.pdf"_s);
    EXPECT_EQ(prompt.shown().size(), 1);
}

struct NameCase {
    const char *label;
    QString chosen;
    int entry;
    QString expected;
};

class ExtensionRule : public ::testing::TestWithParam<NameCase> {};

TEST_P(ExtensionRule, AddsTheEntrysExtension) {
    EXPECT_EQ(savedialog::withExtension(Pdf, GetParam().chosen, GetParam().entry), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExtensionRule,
    ::testing::Values(NameCase{"appended", u"/t/a"_s, 0, u"/t/a.pdf"_s},
                      NameCase{"upperCaseKept", u"/t/a.PDF"_s, 0, u"/t/a.PDF"_s},
                      NameCase{"otherSuffixGetsIt", u"/t/a.html"_s, 0, u"/t/a.html.pdf"_s},
                      NameCase{"endingWithoutDotGetsIt", u"/t/mypdf"_s, 0, u"/t/mypdf.pdf"_s},
                      NameCase{"allFilesKeepsASuffix", u"/t/a.bin"_s, 1, u"/t/a.bin"_s},
                      NameCase{"allFilesAddsTheFirstToNone", u"/t/a"_s, 1, u"/t/a.pdf"_s}),
    [](const auto &p) { return std::string(p.param.label); });

TEST(SaveDialogMessages, TheWrittenMessageNamesTheFullPath) {
    EXPECT_EQ(savedialog::writtenMessage(u"数据导出成功！"_s, u"/home/u/成绩.xlsx"_s),
              u"数据导出成功！\n/home/u/成绩.xlsx"_s);
    EXPECT_TRUE(savedialog::noProgramToOpen().contains(u"LibreOffice"_s));
    EXPECT_FALSE(savedialog::noProgramToOpen().contains(u"Microsoft"_s));
}

} // namespace
