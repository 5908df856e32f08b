/*
 * Drives the code look-up window through its own widgets, found by object name, and then reads the
 * log file to see what was really written. An entry reaches the log either from the look-up
 * itself, while the automatic saving box is ticked, or from the save button when it is not.
 * Message boxes and the opening of files go to a scripted prompt, which the tests ask for what
 * would have been shown.
 */
#include "admin/char_code_window.h"

#include "admin_fixture.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

class CharCodeWindow : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the home folder and the prompt
    // exist before the window and outlive it.
    TestHome home{false};
    ScriptedPrompt prompt;
    TFormQWM window{nullptr};

    QLineEdit *edit(const char *name) { return window.findChild<QLineEdit *>(QString::fromLatin1(name)); }
    QPushButton *button(const char *name) {
        return window.findChild<QPushButton *>(QString::fromLatin1(name));
    }
    QCheckBox *autoSave() { return window.findChild<QCheckBox *>(QStringLiteral("CheckBox1")); }
    QString logPath() const { return home.path(QStringLiteral("区位码记录.txt")); }
    // A missing log reads as empty here; tests that need to know the file was never created ask
    // QFile::exists instead.
    QByteArray log() const {
        QFile f(logPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void lookUp(const QString &text) {
        edit("Edit1")->setText(text);
        button("Button1")->click();
    }
};

// The line that closes each entry in the log.
const QByteArray kRule = QByteArray(42, '=') + "\r\n";

TEST_F(CharCodeWindow, WidgetsAndStartState) {
    EXPECT_EQ(window.objectName(), QStringLiteral("FormQWM"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("汉字转区位码"));
    EXPECT_EQ(button("Button1")->text(), QStringLiteral("查看(&C)"));
    EXPECT_EQ(button("Button2")->text(), QStringLiteral("保存(&S)"));
    EXPECT_EQ(button("Button3")->text(), QStringLiteral("打开文件(&O)"));
    EXPECT_EQ(autoSave()->text(), QStringLiteral("自动保存文件(&A)"));
    EXPECT_TRUE(autoSave()->isChecked());
    // The save button is enabled just when automatic saving is off, since a ticked box already
    // logs each look-up.
    EXPECT_FALSE(button("Button2")->isEnabled());
    ASSERT_NE(edit("Edit1"), nullptr);
    ASSERT_NE(edit("Edit2"), nullptr);
}

TEST_F(CharCodeWindow, EveryLookUpIsShownAndLoggedWhileAutoSaveIsTicked) {
    lookUp(QStringLiteral("啊阿"));
    EXPECT_EQ(edit("Edit2")->text(), QStringLiteral("1601 1602 "));
    lookUp(QStringLiteral("啊"));
    EXPECT_EQ(edit("Edit2")->text(), QStringLiteral("1601 "));
    // The second look-up replaces the codes in the window but is added after the first in the log.
    EXPECT_EQ(log(), QByteArray("\xB0\xA1\xB0\xA2 1601 1602 \r\n") + kRule +
                         QByteArray("\xB0\xA1 1601 \r\n") + kRule);
    EXPECT_TRUE(prompt.shown().isEmpty());
}

TEST_F(CharCodeWindow, EnterInTheTextLooksUpOnce) {
    edit("Edit1")->setText(QStringLiteral("啊"));
    // Return in a dialog can reach both the edit and a default button. A look-up run twice would
    // show the same codes, so it is the single log entry that proves it ran once.
    QTest::keyClick(edit("Edit1"), Qt::Key_Return);
    EXPECT_EQ(edit("Edit2")->text(), QStringLiteral("1601 "));
    EXPECT_EQ(log(), QByteArray("\xB0\xA1 1601 \r\n") + kRule);
}

TEST_F(CharCodeWindow, TextWithLatinLetterIsRefusedAndChangesNothing) {
    lookUp(QStringLiteral("啊"));
    const QByteArray before = log();
    lookUp(QStringLiteral("啊b"));
    EXPECT_EQ(prompt.texts(), QStringList{QStringLiteral("请输入汉字！")});
    // The codes of the last accepted text stay, although Edit1 now holds the refused one.
    EXPECT_EQ(edit("Edit2")->text(), QStringLiteral("1601 "));
    EXPECT_EQ(log(), before);
}

TEST_F(CharCodeWindow, EmptyTextClearsTheCodesAndLogsNothing) {
    // Planted so that clearing the field can be told from never having filled it.
    edit("Edit2")->setText(QStringLiteral("old"));
    lookUp(QString());
    EXPECT_EQ(edit("Edit2")->text(), QString());
    EXPECT_FALSE(QFile::exists(logPath()));
    EXPECT_TRUE(prompt.shown().isEmpty());
}

TEST_F(CharCodeWindow, WithoutAutoSaveOnlyTheSaveButtonLogs) {
    autoSave()->setChecked(false);
    EXPECT_TRUE(button("Button2")->isEnabled());
    lookUp(QStringLiteral("啊"));
    EXPECT_EQ(edit("Edit2")->text(), QStringLiteral("1601 "));
    EXPECT_FALSE(QFile::exists(logPath()));
    // Saving writes the look-up already shown; one entry in the log confirms that the look-up
    // itself added none.
    button("Button2")->click();
    EXPECT_EQ(log(), QByteArray("\xB0\xA1 1601 \r\n") + kRule);
    autoSave()->setChecked(true);
    EXPECT_FALSE(button("Button2")->isEnabled());
}

TEST_F(CharCodeWindow, OpenFileHandsTheLogToTheDesktop) {
    // Scripts the result of handing over the document. No look-up comes first, so the path is
    // passed on without one.
    prompt.answer(true);
    button("Button3")->click();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().kind, QStringLiteral("document"));
    EXPECT_EQ(prompt.last().text, logPath());
}

TEST_F(CharCodeWindow, LogThatCannotBeWrittenIsReportedAfterTheCodesAreShown) {
    // A folder under the log's name makes every write to it fail.
    ASSERT_TRUE(QDir(home.home()).mkdir(QStringLiteral("区位码记录.txt")));
    lookUp(QStringLiteral("啊"));
    // The codes appear even though logging fails, so a log problem does not cost the user the
    // answer.
    EXPECT_EQ(edit("Edit2")->text(), QStringLiteral("1601 "));
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Error);
    EXPECT_TRUE(prompt.last().text.contains(QStringLiteral("区位码记录.txt")));
}

TEST_F(CharCodeWindow, EscapeInTheTextClosesTheWindow) {
    // The window must be visible first, or the check that it is hidden afterwards would hold
    // without the key doing anything.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::keyClick(edit("Edit1"), Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Rejected);
}

} // namespace
