/*
 * Checks the small files the test program keeps: its log, its settings and the hand-over entry.
 * Each test works on a path of its own, and the results are read back as raw bytes or through
 * IniFile, so the layout on disk is tested and not just the round trip. For the log, start() has
 * to succeed before lines can be written.
 */
#include "readertest/test_files.h"

#include "platform/files/codepage.h"
#include "platform/ini_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(TestLog, LineColumnsArePaddedInCodePage936Bytes) {
    const QByteArray line =
        TestLog::line(QStringLiteral("12"), QStringLiteral("双张错"), QStringLiteral("10:00:01"), 1);
    // A blank, "12" to 6 bytes, three Chinese characters (6 bytes) to 16, the time to 15, the count to 10.
    EXPECT_EQ(line.size(), 1 + 6 + 16 + 15 + 10);
    EXPECT_EQ(line.left(7), QByteArray(" 12    "));
    EXPECT_EQ(codepage936::decode(line.mid(7, 16)).value(), QStringLiteral("双张错          "));
    EXPECT_EQ(line.mid(23, 15), QByteArray("10:00:01       "));
    EXPECT_EQ(line.mid(38), QByteArray("1         "));
}

// The widths are minimums. A card number of seven characters overruns its six-byte column and the
// next value follows directly, with no blank between them; nothing is cut off.
TEST(TestLog, LongerValueIsWrittenWhole) {
    const QByteArray line =
        TestLog::line(QStringLiteral("1234567"), QStringLiteral("x"), QStringLiteral("t"), 2);
    EXPECT_TRUE(line.startsWith(" 1234567x"));
}

TEST(TestLog, StartEmptiesTheFileAndWritesTheHeader) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logfile.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old contents\n");
    f.close();
    TestLog log(path);
    // start() must discard what an earlier run left, or old errors would be mixed with the new
    // ones below the header.
    ASSERT_TRUE(log.start());
    log.writelog(QStringLiteral("3"), QStringLiteral("双张错"), QStringLiteral("10:00:00"), 1);
    const QByteArray text = readAll(path);
    EXPECT_FALSE(text.contains("old"));
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(codepage936::decode(lines[0].trimmed()).value(),
              QStringLiteral("张数      错误           时间      累计次数"));
    EXPECT_TRUE(lines[1].startsWith(" 3     "));
}

// start() reports the failure by its return value, but writing a line afterwards throws, so a
// caller that ignores the result has to expect an exception later.
TEST(TestLog, StartFailsInAMissingFolder) {
    TestLog log(QStringLiteral("/nonexistent-folder/logfile.txt"));
    EXPECT_FALSE(log.start());
    EXPECT_ANY_THROW(log.writelog(QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("t"), 1));
}

TEST(TestSettings, BlankCalibrationPointKeepsTheStoredOneAndPathIsAlwaysWritten) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("inifile.ini"));
    EXPECT_FALSE(TestSettings::exists(ini));
    ASSERT_TRUE(TestSettings::write(ini, QStringLiteral("/f/a.txt"), QStringLiteral(" 005 ")));
    // The two values are treated differently: the empty path replaces the stored one, while the
    // blank point is skipped, so the "005" stored (and trimmed) by the first write survives.
    ASSERT_TRUE(TestSettings::write(ini, QString(), QStringLiteral("  ")));
    const TestSettings s = TestSettings::read(ini);
    EXPECT_EQ(s.formatFile, QString());
    EXPECT_EQ(s.calibrationPoint, QStringLiteral("005"));
    // The fallback "none" would come back if the key were missing, so an empty answer proves that
    // the key was written with an empty value.
    EXPECT_TRUE(
        IniFile::read(ini, QStringLiteral("路径"), QStringLiteral("path"), QStringLiteral("none")).isEmpty());
}

// Taking the entry clears its value but leaves the key in the file, so a second call returns
// nothing. A file that does not exist yet gives the same empty answer.
TEST(HandOver, ProgramIsTakenOnceAndTheKeyStays) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("KVtest.ini"));
    EXPECT_TRUE(takeHandOver(ini).isEmpty());
    ASSERT_TRUE(IniFile::write(ini, QStringLiteral("KVtest"), QStringLiteral("file"),
                               QStringLiteral("/opt/t/Tessarine")));
    EXPECT_EQ(takeHandOver(ini), QStringLiteral("/opt/t/Tessarine"));
    EXPECT_TRUE(takeHandOver(ini).isEmpty());
    IniFile f(ini);
    ASSERT_TRUE(f.load());
    EXPECT_TRUE(f.contains(QStringLiteral("KVtest"), QStringLiteral("file")));
}
