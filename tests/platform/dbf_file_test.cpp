#include "platform/app_error.h"
#include "platform/files/codepage.h"
#include "platform/files/dbf_file.h"
#include "tests/support/full_device.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <shapefil.h>

#include <new>

#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList names(const dbf::Table &table) {
    QStringList out;
    for (const dbf::Field &f : table.fields)
        out.append(f.name);
    return out;
}

struct NameCase {
    const char *label;
    QStringList wanted;
    QStringList expected;
};
void PrintTo(const NameCase &c, std::ostream *os) {
    *os << c.label;
}

class FieldNames : public ::testing::TestWithParam<NameCase> {};

// Ten bytes of code page 936 at most, cut between characters, unique without regard to case.
TEST_P(FieldNames, FitTheFormat) {
    EXPECT_EQ(dbf::fieldNames(GetParam().wanted), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FieldNames,
    ::testing::Values(
        NameCase{"kept", {u"考号"_s, u"kh"_s, u"姓名"_s}, {u"考号"_s, u"kh"_s, u"姓名"_s}},
        NameCase{"chineseCutAtTenBytes", {u"语文成绩名次排序"_s}, {u"语文成绩名"_s}},
        NameCase{"cutBeforeAHalfCharacter", {u"abc语文成绩名次"_s}, {u"abc语文成"_s}},
        NameCase{"asciiCut", {u"abcdefghijkl"_s}, {u"abcdefghij"_s}},
        NameCase{"collisionNumbered",
                 {u"语文成绩名次"_s, u"语文成绩名次排序"_s, u"语文成绩名"_s},
                 {u"语文成绩名"_s, u"语文成绩1"_s, u"语文成绩2"_s}},
        NameCase{"caseInsensitive", {u"KH"_s, u"kh"_s}, {u"KH"_s, u"kh1"_s}},
        NameCase{"blanksAndEmpty", {u" a b "_s, u""_s, u"x\ty"_s}, {u"a_b"_s, u"FIELD2"_s, u"x_y"_s}}),
    [](const auto &p) { return std::string(p.param.label); });

const QStringList columns{u"考号"_s, u"姓名"_s, u"语文成绩名次排序"_s, u"分数"_s, u"名次"_s};
const QList<QVariantList> rows{
    {u"202401010000000001"_s, u"张三"_s, u"一"_s, 85.5, 1},
    {u"202401010000000002"_s, u"欧阳 修"_s, QVariant(), 90.0, 2},
    {u"202401010000000003"_s, QVariant(), u"三"_s, QVariant(), QVariant()},
    {u"202401010000000004"_s, u"李四"_s, u"四"_s, 0.25, 10},
};

TEST(Dbf, RoundTripKeepsNamesTextOrderAndNumbers) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"姓名数据.dbf"_s);
    dbf::write(path, columns, rows);

    const dbf::Table table = dbf::read(path);
    EXPECT_EQ(names(table), (QStringList{u"考号"_s, u"姓名"_s, u"语文成绩名"_s, u"分数"_s, u"名次"_s}));
    EXPECT_EQ(table.fields.at(0).type, dbf::FieldType::Character);
    EXPECT_EQ(table.fields.at(0).width, 18);
    EXPECT_EQ(table.fields.at(3).type, dbf::FieldType::Numeric);
    EXPECT_EQ(table.fields.at(3).decimals, 2);
    EXPECT_EQ(table.fields.at(4).type, dbf::FieldType::Numeric);
    EXPECT_EQ(table.fields.at(4).decimals, 0);
    const QList<QStringList> expected{
        {u"202401010000000001"_s, u"张三"_s, u"一"_s, u"85.5"_s, u"1"_s},
        {u"202401010000000002"_s, u"欧阳 修"_s, QString(), u"90"_s, u"2"_s},
        {u"202401010000000003"_s, QString(), u"三"_s, QString(), QString()},
        {u"202401010000000004"_s, u"李四"_s, u"四"_s, u"0.25"_s, u"10"_s},
    };
    EXPECT_EQ(table.rows, expected);

    // Names and text are code page 936 bytes in the file (the first field name starts at byte 32).
    const QByteArray bytes = readAll(path);
    EXPECT_EQ(bytes.mid(32, 4), *codepage936::encode(u"考号"_s));
    EXPECT_TRUE(bytes.contains(*codepage936::encode(u"欧阳 修"_s)));
    EXPECT_FALSE(bytes.contains(u"张三"_s.toUtf8()));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"姓名数据.dbf"_s});
}

TEST(Dbf, ReadSkipsDeletedRecords) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"t.dbf"_s);
    dbf::write(path, columns, rows);
    DBFHandle h = DBFOpen(QFile::encodeName(path).constData(), "rb+");
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(DBFMarkRecordDeleted(h, 1, 1));
    DBFClose(h);

    const dbf::Table table = dbf::read(path);
    ASSERT_EQ(table.rows.size(), 3);
    EXPECT_EQ(table.rows.at(0).at(1), u"张三"_s);
    EXPECT_EQ(table.rows.at(1).at(0), u"202401010000000003"_s);
    EXPECT_EQ(table.rows.at(2).at(1), u"李四"_s);
}

// A table left behind under the fixed name another program uses, or by an earlier failed export of
// ours, is no obstacle and stays untouched; an existing output file is replaced.
TEST(Dbf, WriteReplacesTheFileWhateverStrayFilesLieInTheFolder) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"out.dbf"_s);
    const QString strayTmp = dir.filePath(u"tmp.dbf"_s);
    const QString strayOurs = dir.filePath(u".tess-abc123.dbf"_s);
    for (const QString &p : {strayTmp, strayOurs, path}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("stray");
    }
    dbf::write(path, columns, rows);
    EXPECT_EQ(dbf::read(path).rows.size(), 4);
    EXPECT_EQ(readAll(strayTmp), "stray");
    EXPECT_EQ(readAll(strayOurs), "stray");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST(Dbf, RefusedWritesSayWhyAndLeaveTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"out.dbf"_s);
    dbf::write(path, columns, rows);
    const QByteArray before = readAll(path);

    const QString lone = QString(QChar(char16_t(0xD800)));
    const struct {
        const char *label;
        QString path;
        QList<dbf::Field> fields;
        QList<QVariantList> rows;
        QString says;
    } cases[] = {
        {"missingFolder",
         dir.filePath(u"nowhere/out.dbf"_s),
         {{u"kh"_s, dbf::FieldType::Character, 4, 0}},
         {},
         u"nowhere"_s},
        {"textTooLong",
         path,
         {{u"kh"_s, dbf::FieldType::Character, 4, 0}},
         {{u"张三丰"_s}},
         u"超出字段宽度"_s},
        {"numberTooWide", path, {{u"cj"_s, dbf::FieldType::Numeric, 4, 1}}, {{123.4}}, u"超出字段宽度"_s},
        {"notANumber", path, {{u"cj"_s, dbf::FieldType::Numeric, 4, 1}}, {{u"缺考"_s}}, u"不是数字"_s},
        {"noCodePage936", path, {{u"xm"_s, dbf::FieldType::Character, 4, 0}}, {{lone}}, u"不能用中文编码"_s},
    };
    for (const auto &c : cases) {
        try {
            dbf::write(c.path, c.fields, c.rows);
            ADD_FAILURE() << c.label << ": no error";
        } catch (const AppError &e) {
            EXPECT_TRUE(e.message().contains(c.says)) << c.label << ": " << e.message().toStdString();
        }
        EXPECT_EQ(readAll(path), before) << c.label;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"out.dbf"_s})
            << c.label;
    }
}

// The disk fills halfway through the table: the export says so and the old file keeps every byte.
TEST(Dbf, FullDeviceReportsFailureAndKeepsTheOldFile) {
    QList<QVariantList> many;
    for (int i = 0; i < 2000; ++i)
        many.append({u"2024%1"_s.arg(i, 8, 10, QLatin1Char('0')), u"考生%1"_s.arg(i), 60.0 + i % 40});
    const QStringList manyColumns{u"kh"_s, u"xm"_s, u"cj"_s};
    for (const qint64 limit : {qint64(0), qint64(100), qint64(4096), qint64(40000)}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"out.dbf"_s);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("old table");
        }
        EXPECT_EQ(saveOnFullDevice(
                      [&] {
                          dbf::write(path, manyColumns, many);
                          return true;
                      },
                      limit),
                  FullDeviceOutcome::ReportedFailure)
            << "limit " << limit;
        EXPECT_EQ(readAll(path), "old table") << "limit " << limit;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"out.dbf"_s});
    }
}

TEST(Dbf, UnreadableTablesRaiseAClearError) {
    QTemporaryDir dir;
    const QString text = dir.filePath(u"text.dbf"_s);
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kh,xm\n");
    }
    // A character field holding a lone lead byte: no code page 936 text.
    const QString broken = dir.filePath(u"broken.dbf"_s);
    DBFHandle h = DBFCreate(QFile::encodeName(broken).constData());
    ASSERT_NE(h, nullptr);
    DBFAddField(h, "xm", FTString, 4, 0);
    DBFWriteStringAttribute(h, 0, 0, "a\x81");
    DBFClose(h);

    const struct {
        QString path;
        QString says;
    } cases[] = {
        {dir.filePath(u"missing.dbf"_s), u"不存在"_s},
        {text, u"不能打开DBF文件"_s},
        {broken, u"第1条记录的字段“xm”"_s},
    };
    for (const auto &c : cases) {
        try {
            dbf::read(c.path);
            ADD_FAILURE() << "no error for " << c.path.toStdString();
        } catch (const AppError &e) {
            EXPECT_TRUE(e.message().contains(c.says)) << e.message().toStdString();
        }
    }
}

// The largest address space this process has had, in bytes.
qint64 peakAddressSpace() {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmPeak:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// A table whose header claims 50,000,000 records in a file of two: read in a child process, it
// ends with a clear error, and without taking the memory for the records claimed (1.2 GB of rows).
TEST(Dbf, ARecordCountBeyondTheFileIsNotBelieved) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"claims.dbf"_s);
    DBFHandle h = DBFCreate(QFile::encodeName(path).constData());
    ASSERT_NE(h, nullptr);
    DBFAddField(h, "xm", FTString, 8, 0);
    DBFWriteStringAttribute(h, 0, 0, "a");
    DBFWriteStringAttribute(h, 1, 0, "b");
    DBFClose(h);
    {
        const quint32 claimed = 50'000'000;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(4));
        const char bytes[4] = {char(claimed & 0xff), char((claimed >> 8) & 0xff),
                               char((claimed >> 16) & 0xff), char(claimed >> 24)};
        ASSERT_EQ(f.write(bytes, 4), 4);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const qint64 before = peakAddressSpace();
        int code = 0;
        try {
            dbf::read(path);
            code = 1; // read as if the records were there
        } catch (const AppError &) {
            code = peakAddressSpace() - before < (64 << 20) ? 0 : 4;
        } catch (const std::bad_alloc &) {
            code = 2;
        } catch (...) {
            code = 3;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the reader ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: read, 2: out of memory, 3: another exception, 4: took the memory of the claim";
}

// Writes a table of the fields A (text, 4 bytes), B (text, 4 bytes) and N (number, 5 bytes) whose
// records are the raw bytes given, as other programs leave them.
QString rawTable(const QTemporaryDir &dir, const QString &name, const QList<QByteArray> &records) {
    const QString path = dir.filePath(name);
    DBFHandle h = DBFCreateEx(QFile::encodeName(path).constData(), "LDID/122");
    DBFAddField(h, "A", FTString, 4, 0);
    DBFAddField(h, "B", FTString, 4, 0);
    DBFAddNativeFieldType(h, "N", 'N', 5, 1);
    for (int r = 0; r < records.size(); ++r) {
        QByteArray record = ' ' + records.at(r);
        record.resize(14, ' ');
        DBFWriteTuple(h, r, record.data());
    }
    DBFClose(h);
    return path;
}

// Each field is its own text: blanks, ideographic spaces and whatever follows a NUL are dropped,
// and a character cut at the end of a field never joins bytes of the next one.
TEST(Dbf, EachFieldOfARecordIsReadAsItsOwnText) {
    QTemporaryDir dir;
    const QByteArray zhangSan("\xd5\xc5\xc8\xfd", 4);
    const QByteArray wideSpaceLi("\xa1\xa1\xc0\xee", 4);
    const QString good = rawTable(dir, u"good.dbf"_s,
                                  {zhangSan + QByteArray("ab\0z", 4) + "  1.5",
                                   wideSpaceLi + "  cd" + "*****", QByteArray("kh1 x      ")});
    const QList<QStringList> expected{
        {u"张三"_s, u"ab"_s, u"1.5"_s},
        {u"李"_s, u"cd"_s, QString()},
        {u"kh1"_s, u"x"_s, QString()},
    };
    EXPECT_EQ(dbf::read(good).rows, expected);

    // "\xd5" ends A and "\xc5" starts B: together they would make a character, apart A is no text.
    const QString cut =
        rawTable(dir, u"cut.dbf"_s, {zhangSan + "ab" + "  1.0", QByteArray("abc\xd5\xc5xy ")});
    try {
        dbf::read(cut);
        ADD_FAILURE() << "a cut character was read";
    } catch (const AppError &e) {
        EXPECT_TRUE(e.message().contains(u"第2条记录的字段“A”"_s)) << e.message().toStdString();
    }
}

} // namespace
