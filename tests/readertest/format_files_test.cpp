#include "tests/readertest/kvomr_fixture.h"

#include "platform/ini_file.h"
#include "readertest/format_table.h"
#include "tests/support/full_device.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include <shapefil.h>
#include <sys/stat.h>

namespace {

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

ino_t inodeOf(const QString &path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// A dBase format table with a text column F of the given width, one row per line.
QString writeTable(const QString &path, const QList<QByteArray> &rows, int width = 20) {
    // shapelib names what it creates ".dbf"; the table is renamed to the name asked for.
    const QString created = path.chopped(4) + QStringLiteral(".dbf");
    DBFHandle h = DBFCreate(QFile::encodeName(created).constData());
    EXPECT_NE(h, nullptr);
    const int field = DBFAddField(h, "F", FTString, width, 0);
    for (int r = 0; r < rows.size(); ++r)
        DBFWriteStringAttribute(h, r, field, rows[r].constData());
    DBFClose(h);
    if (created != path) {
        EXPECT_TRUE(QFile::rename(created, path));
    }
    return path;
}

// "卡" in code page 936.
const QByteArray card936("\xbf\xa8");

class KvomrFormats : public KvomrTest {
protected:
    QString writeBytes(const QString &name, const QByteArray &bytes) {
        const QString path = file(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QPlainTextEdit *memo() { return child<QPlainTextEdit>(QStringLiteral("Memo1")); }
    QTableWidget *grid() { return child<QTableWidget>(QStringLiteral("DBGrid1")); }
};

// Reading a test with a code page 936 file with CR-LF line ends leaves the file untouched.
TEST_F(KvomrFormats, ReadingWithoutEditsNeverRewritesTheFormatFile) {
    const QByteArray bytes = "\"B/\"\r\n; " + card936 + "\r\n\"F 1 2/\"";
    const QString path = writeBytes(QStringLiteral("gb.txt"), bytes);
    link->reader().loadDeck({"A"});
    makeWindow();
    form->loadFormatFile(path);
    EXPECT_EQ(memo()->toPlainText(), QStringLiteral("\"B/\"\n; 卡\n\"F 1 2/\""));
    const ino_t before = inodeOf(path);
    form->Button6Click();
    form->reject();
    EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(readAll(path), bytes);
    EXPECT_EQ(inodeOf(path), before) << "the file was written again";
}

// The open dialog offers the format files by kind, each pattern shown once, and loads the chosen one.
TEST_F(KvomrFormats, OpenedThroughTheDialogOfFormatFiles) {
    const QString path = writeBytes(QStringLiteral("gb.txt"), "\"B/\"\r\n");
    makeWindow();
    prompt.answer(path);
    form->Button5Click();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown()[0].text,
              QStringLiteral("格式文件(*.TXT);;格式文件(*.dbf);;格式文件(*.fom);;All File(*.*)"));
    EXPECT_EQ(memo()->toPlainText(), QStringLiteral("\"B/\""));
    form->reject();
}

TEST_F(KvomrFormats, AnEditIsSavedInTheFilesEncodingAndLineEnds) {
    const QString path = writeBytes(QStringLiteral("gb.txt"), "\"B/\"\r\n; " + card936 + "\r\n");
    makeWindow();
    form->loadFormatFile(path);
    memo()->setPlainText(memo()->toPlainText() + QStringLiteral("\n\"F 卡/\""));
    form->reject();
    EXPECT_EQ(readAll(path), "\"B/\"\r\n; " + card936 + "\r\n\"F " + card936 + "/\"\r\n");
}

TEST_F(KvomrFormats, AFileThatCouldNotBeLoadedAtStartIsNeverOverwritten) {
    const QString path = file(QStringLiteral("gone.txt"));
    IniFile::write(places.programFolder + QStringLiteral("inifile.ini"), QStringLiteral("路径"),
                   QStringLiteral("path"), path);
    makeWindow();
    prompt.setAcceptAll(true);
    form->show(); // the missing file is reported
    const QByteArray later("\"B/\"\n\"X/\"\n");
    writeBytes(QStringLiteral("gone.txt"), later); // put back while the window is open
    form->reject();
    EXPECT_EQ(readAll(path), later);
    EXPECT_EQ(form->currentFormatFile(), path);
}

TEST_F(KvomrFormats, SaveOnAFullDeviceIsReportedAndKeepsTheOldFile) {
    const QByteArray bytes("\"B/\"\r\n\"F 1 2/\"\r\n");
    const QString path = writeBytes(QStringLiteral("fmt.txt"), bytes);
    makeWindow();
    form->loadFormatFile(path);
    memo()->setPlainText(QStringLiteral("\"B/\"\n") + QString(6000, QLatin1Char('x')));
    const auto outcome = saveOnFullDevice([&] {
        child<QPushButton>(QStringLiteral("Button6"))->click();
        // Reported: the error box, and nothing was sent to the reader.
        const bool reported = !prompt.shown().isEmpty() && prompt.last().icon == Prompt::Icon::Error &&
                              link->reader().hostBytes().empty();
        return !reported;
    });
    EXPECT_EQ(outcome, FullDeviceOutcome::ReportedFailure);
    EXPECT_EQ(readAll(path), bytes);
}

// A format file whose name holds a line break cannot be stored in "inifile.ini": the close says
// so and the settings file keeps what it held.
TEST_F(KvomrFormats, FormatPathWithALineBreakIsNotStored) {
    const QString ini = places.programFolder + QStringLiteral("inifile.ini");
    ASSERT_TRUE(
        IniFile::write(ini, QStringLiteral("路径"), QStringLiteral("path"), QStringLiteral("/old.txt")));
    const QString path = writeBytes(QStringLiteral("a\n[KVtest]\nfile=x.txt"), "\"B/\"\n");
    makeWindow();
    form->loadFormatFile(path);
    ASSERT_EQ(form->currentFormatFile(), path);
    form->reject();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Error);
    EXPECT_EQ(readAll(ini), QByteArray("[路径]\npath=/old.txt\n"));
}

// A header claiming 2^31 - 1 or 2^31 records is believed only as far as the file goes.
TEST_F(KvomrFormats, TableRecordCountIsBoundedByTheFileSize) {
    for (const quint32 claim : {0x7fffffffu, 0x80000000u, 0xffffffffu}) {
        const QString path = writeTable(file(QStringLiteral("big.dbf")), {"\"B/\""}, 78);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.seek(4);
            const char count[4] = {char(claim & 0xff), char((claim >> 8) & 0xff), char((claim >> 16) & 0xff),
                                   char(claim >> 24)};
            f.write(count, 4);
        }
        const auto table = readFormatTable(path);
        ASSERT_TRUE(table.has_value());
        EXPECT_EQ(table->lines, QStringList{QStringLiteral("\"B/\"")});
    }
    const QString path = file(QStringLiteral("big.dbf"));
    makeWindow();
    form->loadFormatFile(path);
    EXPECT_EQ(grid()->rowCount(), 1);
}

// The reader receives the table's rows, not the table's bytes as text.
TEST_F(KvomrFormats, TableFormatReachesTheReader) {
    const QString path =
        writeTable(file(QStringLiteral("card.DBF")), {"\"B/\"", "\"F 1 2/\"", "\"X " + card936 + "/\""});
    link->reader().loadDeck({"A1"});
    makeWindow();
    form->loadFormatFile(path);
    form->Button6Click();
    EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(link->reader().settle());
    EXPECT_EQ(link->reader().formatLines(),
              (std::vector<std::string>{"B/", "F 1 2/", "X " + card936.toStdString() + "/"}));
    EXPECT_EQ(link->reader().cardsFed(), 1);
}

TEST_F(KvomrFormats, TableThatCannotBeReadIsToldAndNothingIsRead) {
    const QString path = writeTable(file(QStringLiteral("card.dbf")), {"\"B/\""});
    link->reader().loadDeck({"A1"});
    makeWindow();
    form->loadFormatFile(path);
    QFile::remove(path);
    form->Button6Click();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_TRUE(prompt.last().text.contains(QStringLiteral("格式没有传给阅读机")))
        << prompt.last().text.toStdString();
    EXPECT_EQ(link->reader().cardsFed(), 0);
    EXPECT_TRUE(link->reader().hostBytes().empty());
}

// Grid edits are written into their records when the format is saved, and reach the reader.
TEST_F(KvomrFormats, GridEditsAreSavedIntoTheTable) {
    const QString path = writeTable(file(QStringLiteral("card.dbf")), {"\"B/\"", "\"F 1 2/\"", "\"G/\""});
    // A deleted record is not shown and keeps its bytes.
    {
        DBFHandle h = DBFOpen(QFile::encodeName(path).constData(), "rb+");
        DBFMarkRecordDeleted(h, 2, 1);
        DBFClose(h);
    }
    const QByteArray before = readAll(path);
    link->reader().loadDeck({"A1"});
    makeWindow();
    form->loadFormatFile(path);
    ASSERT_EQ(grid()->rowCount(), 2);
    form->Button6Click(); // no edit: nothing written
    EXPECT_EQ(readAll(path), before);

    grid()->item(1, 0)->setText(QStringLiteral("\"F 卡/\""));
    link->reader().loadDeck({"A2"});
    form->Button6Click();
    EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
    const auto table = readFormatTable(path);
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->lines, (QStringList{QStringLiteral("\"B/\""), QStringLiteral("\"F 卡/\"")}));
    const QByteArray after = readAll(path);
    ASSERT_EQ(after.size(), before.size());
    const QByteArray f936 = "\"F " + card936 + "/\"";
    const qsizetype at = after.indexOf(f936);
    ASSERT_GT(at, 0);
    // Only that field changed.
    EXPECT_EQ(after.left(at), before.left(at));
    EXPECT_EQ(after.mid(at + 20), before.mid(at + 20));
    ASSERT_TRUE(link->reader().settle());
    EXPECT_EQ(link->reader().formatLines().back(), "F " + card936.toStdString() + "/");
}

TEST_F(KvomrFormats, GridLineTooLongForTheColumnIsRefusedAndTheTableKept) {
    const QString path = writeTable(file(QStringLiteral("card.dbf")), {"\"B/\""}, 10);
    const QByteArray before = readAll(path);
    makeWindow();
    form->loadFormatFile(path);
    grid()->item(0, 0)->setText(QStringLiteral("\"B/\" and far too long"));
    child<QPushButton>(QStringLiteral("Button6"))->click();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Error);
    EXPECT_EQ(readAll(path), before);
    EXPECT_TRUE(link->reader().hostBytes().empty());
}

} // namespace
