/*
 * Runs the format file editor on a file in a test home and compares the bytes on disk after each
 * way of saving, importing and leaving. The window starts read-only; SpeedButton1 begins editing,
 * which enables saving with SpeedButton2 and importing with BitBtn1. A save ends the editing
 * again. While saving is enabled, each way out of the window asks first, and prompt supplies the
 * answer that a test has queued.
 */
#include "admin/format_file_dialog.h"

#include "admin_fixture.h"
#include "tests/support/full_device.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

namespace {

class FormatFileWindow : public ::testing::Test {
protected:
    TestHome home;
    ScriptedPrompt prompt;
    // Declared after home because its initializer calls it.
    QString file = home.path(QStringLiteral("formatfile/card.txt"));

    // The file need not exist: several tests open the window without one and let the save create
    // it. The third argument is the type name that the window shows.
    std::unique_ptr<TFormEditFormatFile> open() {
        return std::make_unique<TFormEditFormatFile>(nullptr, QStringLiteral("1"), QStringLiteral("A卡"),
                                                     file);
    }
    static QPushButton *button(TFormEditFormatFile &w, const char *name) {
        return w.findChild<QPushButton *>(QString::fromLatin1(name));
    }
    static QPlainTextEdit *memo(TFormEditFormatFile &w) {
        return w.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
    }
    // A missing file gives the same empty result as an empty one. Tests that need to tell them
    // apart ask QFile::exists().
    QByteArray bytes() {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(FormatFileWindow, StartsReadOnlyWithTheFileAndTypeShown) {
    home.writeFile(QStringLiteral("formatfile/card.txt"), "\"B/\"\r\nS 1\r\n");
    auto w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("答题卡类型定义"));
    EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("Label2"))->text(), QStringLiteral("A卡"));
    EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("Label6"))->text(), file);
    // The last line end is not shown as an empty line; it is kept aside and written back on
    // saving.
    EXPECT_EQ(memo(*w)->toPlainText(), QStringLiteral("\"B/\"\nS 1"));
    EXPECT_TRUE(memo(*w)->isReadOnly());
    EXPECT_FALSE(button(*w, "SpeedButton2")->isEnabled());
    EXPECT_FALSE(button(*w, "BitBtn1")->isEnabled());
}

TEST_F(FormatFileWindow, EditAndSaveCreatesTheFolderAndKeepsTheLineEnds) {
    QDir(home.path(QStringLiteral("formatfile"))).removeRecursively();
    auto w = open();
    button(*w, "SpeedButton1")->click();
    EXPECT_FALSE(memo(*w)->isReadOnly());
    EXPECT_EQ(w->findChild<QStatusBar *>()->currentMessage(), QStringLiteral("编辑状态"));
    memo(*w)->setPlainText(QStringLiteral("\"B/\"\nS 2"));
    button(*w, "SpeedButton2")->click();
    // There was no file to take line ends from, so a new one gets \r\n, also after its last line.
    EXPECT_EQ(bytes(), QByteArray("\"B/\"\r\nS 2\r\n"));
    EXPECT_EQ(w->findChild<QStatusBar *>()->currentMessage(), QStringLiteral("格式文件成功保存!"));
    EXPECT_FALSE(button(*w, "SpeedButton2")->isEnabled());
    EXPECT_TRUE(memo(*w)->isReadOnly());
}

TEST_F(FormatFileWindow, CodePage936FileIsShownAsChineseAndSavedInCodePage936) {
    home.writeFile(QStringLiteral("formatfile/card.txt"), "\"B/\"\r\n; \xbf\xa8\xb8\xf1\xca\xbd\r\n");
    auto w = open();
    EXPECT_EQ(memo(*w)->toPlainText(), QStringLiteral("\"B/\"\n; 卡格式"));
    button(*w, "SpeedButton1")->click();
    memo(*w)->setPlainText(memo(*w)->toPlainText() + QStringLiteral("\n; 新"));
    button(*w, "SpeedButton2")->click();
    // The old bytes are unchanged and the added 新 is written as d0 c2, its code in code page 936,
    // not as UTF-8.
    EXPECT_EQ(bytes(), QByteArray("\"B/\"\r\n; \xbf\xa8\xb8\xf1\xca\xbd\r\n; \xd0\xc2\r\n"));
}

TEST_F(FormatFileWindow, SaveOnAFullDeviceKeepsTheWindowOpenAndTheOldFile) {
    home.writeFile(QStringLiteral("formatfile/card.txt"), "\"B/\"\r\nS 1\r\n");
    auto w = open();
    button(*w, "SpeedButton1")->click();
    // Long enough that the save has to write several thousand bytes.
    memo(*w)->setPlainText(QStringLiteral("\"B/\"\n") + QString(6000, QLatin1Char('x')));
    const auto outcome = saveOnFullDevice([&] {
        button(*w, "SpeedButton2")->click();
        // Reported: the failure was shown with the error icon and the window stayed in editing.
        const bool reported = !prompt.shown().isEmpty() && prompt.last().icon == Prompt::Icon::Error &&
                              button(*w, "SpeedButton2")->isEnabled();
        // True stands for a save that passed as a success, so a failure that was shown to the user
        // has to give false.
        return !reported;
    });
    EXPECT_EQ(outcome, FullDeviceOutcome::ReportedFailure);
    EXPECT_EQ(bytes(), QByteArray("\"B/\"\r\nS 1\r\n"));
}

TEST_F(FormatFileWindow, ImportedFileIsSavedUnderTheTypesNameWithItsBytes) {
    const QString source = home.writeFile(QStringLiteral("in/other.fom"), "\"B/\"\nS 9\n");
    auto w = open();
    button(*w, "SpeedButton1")->click();
    prompt.answer(source);
    button(*w, "BitBtn1")->click();
    EXPECT_EQ(memo(*w)->toPlainText(), QStringLiteral("\"B/\"\nS 9"));
    EXPECT_FALSE(QFile::exists(file)); // only shown until saved
    button(*w, "SpeedButton2")->click();
    // The imported file's \n line ends are kept, not the \r\n that a new file would get.
    EXPECT_EQ(bytes(), QByteArray("\"B/\"\nS 9\n"));
}

TEST_F(FormatFileWindow, ImportRefusals) {
    home.writeFile(QStringLiteral("formatfile/card.txt"), "\"B/\"\r\nown\r\n");
    auto w = open();
    button(*w, "SpeedButton1")->click();
    // The first line is right, so the refusal is about the ending .Txt alone.
    prompt.answer(home.writeFile(QStringLiteral("in/a.Txt"), "\"B/\"\n"));
    button(*w, "BitBtn1")->click();
    EXPECT_EQ(prompt.last().text, QStringLiteral("请选择文本型格式文件或fom格式的格式文件！"));
    // Typed text that is not saved, to show what a refused import does to the editor: the type's
    // own file is loaded again and the typing is gone.
    memo(*w)->setPlainText(QStringLiteral("typed"));
    prompt.answer(home.writeFile(QStringLiteral("in/b.txt"), "B/\nS\n"));
    button(*w, "BitBtn1")->click();
    EXPECT_EQ(prompt.last().text, QStringLiteral("您选择的是非格式文件！"));
    EXPECT_EQ(memo(*w)->toPlainText(), QStringLiteral("\"B/\"\nown")); // the type's own file again
    EXPECT_TRUE(button(*w, "SpeedButton2")->isEnabled());
    prompt.answer(QString()); // cancelled dialog: nothing happens
    button(*w, "BitBtn1")->click();
    // The last entry is still the file question itself, so no message came after it.
    EXPECT_EQ(prompt.last().kind, QStringLiteral("open"));
}

TEST_F(FormatFileWindow, LeavingAsksWhileSaveIsEnabled) {
    auto w = open();
    // Shown because the checks below read isVisible(), which is false for a window that was never
    // shown.
    w->show();
    button(*w, "SpeedButton1")->click();
    memo(*w)->setPlainText(QStringLiteral("\"B/\"\nX"));
    prompt.answer(Prompt::Cancel);
    button(*w, "Close_BitBtn")->click();
    EXPECT_EQ(prompt.last().text, QStringLiteral("格式文件尚未保存！请确定是否保存？"));
    EXPECT_EQ(prompt.last().buttons, Prompt::Buttons(Prompt::Yes | Prompt::No | Prompt::Cancel));
    EXPECT_TRUE(w->isVisible());
    // Yes saves first and then closes, so the file must be there once the window is gone.
    prompt.answer(Prompt::Yes);
    button(*w, "Close_BitBtn")->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(bytes(), QByteArray("\"B/\"\r\nX\r\n"));
}

TEST_F(FormatFileWindow, LeavingWithoutEditingDoesNotAsk) {
    auto w = open();
    w->show();
    button(*w, "Close_BitBtn")->click();
    EXPECT_TRUE(prompt.shown().isEmpty());
    EXPECT_FALSE(w->isVisible());

    auto w2 = open();
    w2->show();
    // The key goes to the memo, where the cursor normally is, and still has to reach the window
    // and close it.
    QTest::keyClick(memo(*w2), Qt::Key_Escape);
    EXPECT_TRUE(prompt.shown().isEmpty());
    EXPECT_FALSE(w2->isVisible());
}

// Esc and the close box ask before unsaved edits are dropped, as "退出(&Q)" does.
TEST_F(FormatFileWindow, EscAndTheCloseBoxAskBeforeDroppingEdits) {
    auto w = open();
    w->show();
    button(*w, "SpeedButton1")->click();
    memo(*w)->setPlainText(QStringLiteral("\"B/\"\nY"));
    prompt.answer(Prompt::Cancel);
    QTest::keyClick(memo(*w), Qt::Key_Escape);
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().text, QStringLiteral("格式文件尚未保存！请确定是否保存？"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(memo(*w)->toPlainText(), QStringLiteral("\"B/\"\nY"));

    prompt.answer(Prompt::Cancel);
    // Closing by the window itself takes the same path as Esc, and Cancel must hold it back too.
    w->close();
    EXPECT_TRUE(w->isVisible());

    prompt.answer(Prompt::No);
    QTest::keyClick(memo(*w), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    // No drops the edit without creating the file.
    EXPECT_FALSE(QFile::exists(file));
    // One question for each of the three attempts: a way out that asked twice would raise the
    // count.
    EXPECT_EQ(prompt.shown().size(), 3);
}

TEST_F(FormatFileWindow, EscAnsweredYesSavesAndCloses) {
    auto w = open();
    w->show();
    button(*w, "SpeedButton1")->click();
    memo(*w)->setPlainText(QStringLiteral("\"B/\"\nZ"));
    prompt.answer(Prompt::Yes);
    QTest::keyClick(memo(*w), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    // As in a save by button, the new file gets \r\n line ends.
    EXPECT_EQ(bytes(), QByteArray("\"B/\"\r\nZ\r\n"));
}

} // namespace
