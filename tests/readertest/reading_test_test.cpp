/*
 * Drives the real window over a simulated reader and checks what a user would see, plus the files
 * the window leaves behind. A typical test loads a deck or writes an ini file, builds the window,
 * calls a click handler directly and then reads the controls, the recorded prompts and the log.
 * Controls are looked up by object name, so those names are part of what is tested. Whatever the
 * window reads while it is created or shown has to be in place before makeWindow() or show().
 */
#include "tests/readertest/kvomr_fixture.h"

#include "platform/files/codepage.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "reader/driver_transport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <shapefil.h>

namespace {

// Strips the trailing blanks of a line but keeps its first character, so "A-ABC123   " becomes
// "A-ABC123" while a line of blanks becomes a single blank and can still be told from an empty
// one. An empty memo gives one empty line, not an empty list.
QStringList memoLines(QPlainTextEdit *memo) {
    QStringList lines = memo->toPlainText().split(QLatin1Char('\n'));
    for (QString &l : lines)
        while (l.size() > 1 && l.endsWith(QLatin1Char(' ')))
            l.chop(1);
    return lines;
}

// Removing the empty entries drops the one that split() leaves after the final line end, so the
// size of the list is the number of written lines. A file that cannot be opened gives an empty
// list, the same as an empty file.
QList<QByteArray> logLines(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = f.readAll().split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

} // namespace

// Renaming or dropping one of these objects breaks the lookups by name in the other tests, so this
// test fails first and names the missing one.
TEST_F(KvomrTest, WindowCarriesEveryNamedControl) {
    makeWindow();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("KV-OMR System Test"));
    auto *pages = child<QTabWidget>(QStringLiteral("page"));
    ASSERT_EQ(pages->count(), 4);
    EXPECT_EQ(pages->tabText(0), QStringLiteral("参数设定"));
    EXPECT_EQ(pages->tabText(3), QStringLiteral("综合测试"));
    EXPECT_EQ(pages->currentIndex(), 0);
    for (int i = 1; i <= 76; ++i)
        EXPECT_NE(form->findChild<QWidget *>(QStringLiteral("Gauge%1").arg(i)), nullptr) << i;
    for (const char *name :
         {"ComboBox1",   "ComboBox2",   "Button1",     "Button2",     "Button3",   "Button4",
          "Button5",     "Button6",     "CheckBox1",   "CheckBox2",   "CheckBox3", "CheckBox4",
          "CheckBox5",   "Edit1",       "Edit2",       "Edit3",       "Edit4",     "Memo1",
          "Memo2",       "DBGrid1",     "Panel1",      "Panel2",      "Splitter1", "SpeedButton1",
          "StringGrid1", "StringGrid2", "RadioGroup1", "RadioGroup2", "BitBtn1",   "BitBtn2",
          "Timer1",      "Timer2",      "MediaPlayer1"})
        EXPECT_NE(form->findChild<QObject *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_FALSE(child<QPushButton>(QStringLiteral("Button3"))->isEnabled());
    EXPECT_FALSE(child<QWidget>(QStringLiteral("Edit1"))->isEnabled());
    EXPECT_EQ(child<QComboBox>(QStringLiteral("ComboBox2"))->currentText(), QStringLiteral("最末行"));
    EXPECT_EQ(child<QComboBox>(QStringLiteral("ComboBox1"))->currentText(), QStringLiteral("65"));
    // The log is emptied and started at creation, beside the program and not in the current folder.
    EXPECT_EQ(logLines(places.programFolder + QStringLiteral("logfile.txt")).size(), 1);
    EXPECT_FALSE(QFile::exists(places.currentFolder + QStringLiteral("logfile.txt")));
    // Edit1 follows CheckBox1: it starts disabled and is enabled once the box is ticked.
    child<QCheckBox>(QStringLiteral("CheckBox1"))->setChecked(true);
    EXPECT_TRUE(child<QWidget>(QStringLiteral("Edit1"))->isEnabled());
}

// The missing format file is noticed before the reader is asked for a card, so the count of fed
// cards stays 0.
TEST_F(KvomrTest, WithoutFormatFileReadingAsksForOne) {
    makeWindow();
    form->Button6Click();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().text, QStringLiteral("请选择格式文件！"));
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Information);
    EXPECT_EQ(link->reader().cardsFed(), 0);
}

TEST_F(KvomrTest, ReadingTestShowsEveryCardString) {
    link->reader().loadDeck({"ABC123", "AH+."});
    makeWindow();
    form->loadFormatFile(writeFormat());
    // Edit3 carries a running total that the user may preset, and Edit2 counts the present run.
    // Two cards on a preset of 10 give 2 and 12.
    child<QLineEdit>(QStringLiteral("Edit3"))->setText(QStringLiteral("10"));
    form->Button6Click();
    EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(memoLines(child<QPlainTextEdit>(QStringLiteral("Memo2"))),
              (QStringList{QStringLiteral("A-ABC123"), QStringLiteral("A-AH+.")}));
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("Edit2"))->text(), QStringLiteral("2"));
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("Edit3"))->text(), QStringLiteral("12"));
    // The format reached the reader, and the panel closed for the card strings.
    link->reader().settle();
    EXPECT_FALSE(link->reader().formatLines().empty());
    EXPECT_EQ(child<QToolButton>(QStringLiteral("SpeedButton1"))->text(), QStringLiteral(">"));
}

// With CheckBox4 ticked the marks are written out as letters parted by dashes: after the side
// prefix "A-", the code A stays A, H opens to AB and the dot stays a dot. The card is followed by
// a line with one blank, which memoLines() keeps.
TEST_F(KvomrTest, ConversionShowsLettersAndABlankLine) {
    link->reader().loadDeck({"AH+."});
    makeWindow();
    form->loadFormatFile(writeFormat());
    child<QCheckBox>(QStringLiteral("CheckBox4"))->setChecked(true);
    form->Button6Click();
    EXPECT_EQ(memoLines(child<QPlainTextEdit>(QStringLiteral("Memo2"))),
              (QStringList{QStringLiteral("A-A-AB--ABCDE-."), QStringLiteral(" ")}));
}

TEST_F(KvomrTest, ReaderErrorsAreShownCountedAndLogged) {
    link->reader().loadDeck({"R1", "R2"});
    // Two cards are read and a double feed is reported after each, until "16" ends the run without
    // a prompt. An error such as "03" is shown and counted but does not stop the reading.
    link->reader().setStatusScript({"OK", "03", "OK", "03", "16"});
    makeWindow();
    form->loadFormatFile(writeFormat());
    form->Button6Click();
    EXPECT_EQ(prompt.texts(), (QStringList{QStringLiteral("双张错,确定!"), QStringLiteral("双张错,确定!")}));
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::None);
    EXPECT_EQ(form->readingTest().errorCount(3), 2);
    const auto lines = logLines(places.programFolder + QStringLiteral("logfile.txt"));
    ASSERT_EQ(lines.size(), 3);
    const QString second = codepage936::decode(lines[2]).value();
    // The leading 2 is the card column, padded to six bytes. The last character of the line, once
    // the padding is trimmed, is the running count of this error, also 2.
    EXPECT_TRUE(second.startsWith(QStringLiteral(" 2     双张错"))) << second.toStdString();
    EXPECT_EQ(second.trimmed().right(1), QStringLiteral("2"));
}

// Unlike "03", the status "06" ends the run after its message. One card has been counted by then,
// and the other two stay in the deck.
TEST_F(KvomrTest, EndingStatusStopsTheRun) {
    link->reader().loadDeck({"R1", "R2", "R3"});
    link->reader().setStatusScript({"OK", "06"});
    makeWindow();
    form->loadFormatFile(writeFormat());
    form->Button6Click();
    EXPECT_EQ(prompt.texts(), QStringList{QStringLiteral("命令参数错,确定!")});
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("Edit2"))->text(), QStringLiteral("1"));
    EXPECT_EQ(link->reader().cardsFed(), 1);
}

TEST_F(KvomrTest, FormatFileWithWrongFirstLineIsRefused) {
    makeWindow();
    const QString good = writeFormat();
    form->loadFormatFile(good);
    const QString bad = file(QStringLiteral("bad.txt"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The first line lacks its quotation marks, which is enough for a refusal. The format loaded
    // before stays current, so a failed choice does not leave the window without a format.
    f.write("B/\n\"X/\"\n");
    // Closing writes out the buffered text; the window would otherwise find an empty file.
    f.close();
    form->loadFormatFile(bad);
    EXPECT_EQ(prompt.last().text, QStringLiteral("打开为非格式文件！"));
    EXPECT_EQ(form->currentFormatFile(), good);
    // A file ending in .FOM is accepted without the check of the first line, so even "anything"
    // becomes the current format.
    const QString fom = file(QStringLiteral("card.FOM"));
    QFile g(fom);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("anything\n");
    g.close();
    form->loadFormatFile(fom);
    EXPECT_EQ(form->currentFormatFile(), fom);
    // Shown as the format file editor shows it: the lines, the final line end kept aside.
    EXPECT_EQ(child<QPlainTextEdit>(QStringLiteral("Memo1"))->toPlainText(), QStringLiteral("anything"));
}

TEST_F(KvomrTest, SettingsAreRestoredAtShowAndWrittenAtClose) {
    const QString format = writeFormat();
    // Both entries have to exist before show(), which is where the stored path and calibration
    // point are taken over.
    IniFile::write(places.programFolder + QStringLiteral("inifile.ini"), QStringLiteral("路径"),
                   QStringLiteral("path"), format);
    IniFile::write(places.programFolder + QStringLiteral("inifile.ini"), QStringLiteral("坐标点"),
                   QStringLiteral("key"), QStringLiteral("005"));
    makeWindow();
    form->show();
    EXPECT_EQ(form->currentFormatFile(), format);
    EXPECT_EQ(child<QComboBox>(QStringLiteral("ComboBox2"))->currentText(), QStringLiteral("005"));
    EXPECT_TRUE(
        child<QPlainTextEdit>(QStringLiteral("Memo1"))->toPlainText().startsWith(QStringLiteral("\"B/\"")));
    child<QComboBox>(QStringLiteral("ComboBox2"))->setEditText(QStringLiteral("7"));
    child<QPlainTextEdit>(QStringLiteral("Memo1"))->setPlainText(QStringLiteral("\"B/\"\n\"Y/\""));
    // reject() is the way the window closes. It stores the calibration point and also saves the
    // edited memo back into the format file, where the last line gets the line end that the memo
    // text lacks.
    form->reject();
    EXPECT_EQ(IniFile::read(places.programFolder + QStringLiteral("inifile.ini"), QStringLiteral("坐标点"),
                            QStringLiteral("key")),
              QStringLiteral("7"));
    QFile f(format);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\"B/\"\n\"Y/\"\n"));
    // No hand-over entry: nothing is started.
    EXPECT_TRUE(prompt.shown().isEmpty());
}

// Whatever the hand-over file names, the program started is the main program beside the test
// program: the file only says that the main program waits to be started again.
TEST_F(KvomrTest, ClosingHandsBackToTheMainProgramBesideIt) {
    const QString handOver = places.configFolder + QStringLiteral("KVtest.ini");
    IniFile::write(handOver, QStringLiteral("KVtest"), QStringLiteral("file"),
                   QStringLiteral("/tmp/evil.sh"));
    makeWindow();
    // The answer has to be queued first, because the prompt appears while reject() is still
    // running.
    prompt.answer(true);
    form->reject();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().kind, QStringLiteral("program"));
    EXPECT_EQ(prompt.last().text, places.mainProgram);
    EXPECT_TRUE(prompt.last().arguments.isEmpty());
    // The entry is emptied once it has been used, so a later close does not start the main program
    // again from the same request.
    EXPECT_TRUE(IniFile::read(handOver, QStringLiteral("KVtest"), QStringLiteral("file")).isEmpty());
}

// Esc neither closes the window nor hands control back; the window cannot be resized.
TEST_F(KvomrTest, EscKeepsTheWindowOpenAndItsSizeIsFixed) {
    const QString handOver = places.configFolder + QStringLiteral("KVtest.ini");
    IniFile::write(handOver, QStringLiteral("KVtest"), QStringLiteral("file"),
                   QStringLiteral("/opt/x/Tessarine"));
    makeWindow();
    // Counting the signal catches a dialog that was finished, which the visibility check alone
    // would not tell apart.
    QSignalSpy finished(form.get(), &QDialog::finished);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // A QDialog rejects itself on Esc by default, and a key that a child does not use travels up
    // to its parent. The key is therefore sent to the window itself, to a combo box and to a
    // button.
    for (QWidget *target : {static_cast<QWidget *>(form.get()), child<QWidget>(QStringLiteral("ComboBox1")),
                            child<QWidget>(QStringLiteral("Button2"))}) {
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
    }
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(prompt.shown().isEmpty());
    EXPECT_EQ(IniFile::read(handOver, QStringLiteral("KVtest"), QStringLiteral("file")),
              QStringLiteral("/opt/x/Tessarine"));

    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_EQ(form->size(), form->minimumSize());
}

// The button text shows the state: "<" while the panel is open and ">" while it is closed. The
// panel starts open, so the first click closes it.
TEST_F(KvomrTest, FormatPanelClosesAndOpensAgain) {
    makeWindow();
    auto *button = child<QToolButton>(QStringLiteral("SpeedButton1"));
    form->SpeedButton1Click();
    EXPECT_EQ(button->text(), QStringLiteral(">"));
    form->SpeedButton1Click();
    EXPECT_EQ(button->text(), QStringLiteral("<"));
}

TEST_F(KvomrTest, DbaseFormatIsShownFromItsColumnF) {
    makeWindow();
    const QString path = file(QStringLiteral("card.dbf"));
    {
        // The table library takes the path as bytes, so the name is encoded the way Qt encodes
        // file names for the system.
        DBFHandle h = DBFCreate(QFile::encodeName(path).constData());
        ASSERT_NE(h, nullptr);
        const int field = DBFAddField(h, "F", FTString, 78, 0);
        DBFWriteStringAttribute(h, 0, field, "\"B/\"");
        DBFWriteStringAttribute(h, 1, field, "\"F 1 2/\"");
        // The handle must be closed before the window loads the table, since the library completes
        // the file on closing.
        DBFClose(h);
    }
    form->loadFormatFile(path);
    EXPECT_TRUE(prompt.shown().isEmpty());
    EXPECT_EQ(form->currentFormatFile(), path);
    auto *grid = child<QTableWidget>(QStringLiteral("DBGrid1"));
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->item(1, 0)->text(), QStringLiteral("\"F 1 2/\""));

    // A table without the column F is no format.
    const QString other = file(QStringLiteral("other.DBF"));
    {
        DBFHandle h = DBFCreate(QFile::encodeName(other).constData());
        ASSERT_NE(h, nullptr);
        // The column is added while the arguments are evaluated, so it exists before the write
        // into it begins.
        DBFWriteStringAttribute(h, 0, DBFAddField(h, "G", FTString, 10, 0), "x");
        DBFClose(h);
    }
    form->loadFormatFile(other);
    EXPECT_EQ(prompt.last().text, QStringLiteral("打开为非格式文件！"));
    EXPECT_EQ(form->currentFormatFile(), path);
}
