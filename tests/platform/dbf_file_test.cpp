#include "platform/app_error.h"
#include "platform/files/codepage.h"
#include "platform/files/dbf_file.h"
#include "tests/support/forked_child.h"
#include "tests/support/full_device.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>
#include <iconv.h>
#include <shapefil.h>

#include <optional>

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

// The bytes as a strict GBK reader decodes them (iconv's "GBK": no four-byte GB18030 sequences and
// no user-defined area); nullopt where such a reader fails.
std::optional<QString> strictGbk(QByteArray bytes) {
    iconv_t cd = iconv_open("UTF-8", "GBK");
    QByteArray out(bytes.size() * 3 + 4, '\0');
    char *in = bytes.data();
    char *to = out.data();
    std::size_t inLeft = std::size_t(bytes.size()), outLeft = std::size_t(out.size());
    const bool ok = iconv(cd, &in, &inLeft, &to, &outLeft) != std::size_t(-1) && inLeft == 0;
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    out.truncate(out.size() - qsizetype(outLeft));
    return QString::fromUtf8(out);
}

// Names outside GBK (a character of CJK extension A, one beyond the Basic Multilingual Plane, a lone
// surrogate, the euro sign) are written with "?" in their place, so every code page 936 reader
// reads the whole table; write() counts the rows where that happened.
TEST(Dbf, CharactersOutsideGbkAreWrittenAsQuestionMarksAndCounted) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"names.dbf"_s);
    const QString lone = QString(QChar(char16_t(0xD800)));
    const QList<QVariantList> written{
        {u"0101"_s, u"刘䶮"_s},        {u"0102"_s, u"王𠀀"_s}, {u"0103"_s, u"张三"_s},
        {u"0104"_s, u"欧阳"_s + lone}, {u"0105"_s, u"€5"_s},   {u"0106"_s, u"李·四"_s},
    };
    EXPECT_EQ(dbf::write(path, {u"kh"_s, u"xm䶮"_s}, written), 4);

    DBFHandle h = DBFOpen(QFile::encodeName(path).constData(), "rb");
    ASSERT_NE(h, nullptr);
    char name[XBASE_FLDNAME_LEN_READ + 1] = {};
    DBFGetFieldInfo(h, 1, name, nullptr, nullptr);
    EXPECT_EQ(strictGbk(name), u"xm_"_s);
    QStringList names;
    for (int r = 0; r < DBFGetRecordCount(h); ++r) {
        const std::optional<QString> text = strictGbk(DBFReadStringAttribute(h, r, 1));
        ASSERT_TRUE(text) << "record " << r;
        names << *text;
    }
    DBFClose(h);
    EXPECT_EQ(names, (QStringList{u"刘?"_s, u"王?"_s, u"张三"_s, u"欧阳?"_s, u"?5"_s, u"李·四"_s}));
}

// Writes a Visual FoxPro table (version byte 0x30) of the fields KH (text), BZ (memo, a 4-byte block
// number), CSRQ (date), RS (4-byte integer) and GX (date-time) with the given memo block numbers, and
// beside it an .fpt memo file of 64-byte blocks holding the memos from block 8 on.
QString foxProTable(const QTemporaryDir &dir, const QList<quint32> &blocks, const QList<QByteArray> &memos,
                    bool withMemoFile = true) {
    const QString path = dir.filePath(u"考生.dbf"_s);
    DBFHandle h = DBFCreateEx(QFile::encodeName(path).constData(), "LDID/122");
    DBFAddNativeFieldType(h, "KH", 'C', 4, 0);
    DBFAddNativeFieldType(h, "BZ", 'M', 4, 0);
    DBFAddNativeFieldType(h, "CSRQ", 'D', 8, 0);
    DBFAddNativeFieldType(h, "RS", 'I', 4, 0);
    DBFAddNativeFieldType(h, "GX", 'T', 8, 0);
    for (int r = 0; r < blocks.size(); ++r) {
        QByteArray record = " " + QByteArray::number(r + 1).leftJustified(4, ' ');
        record += QByteArray(4, '\0');
        qToLittleEndian<quint32>(blocks.at(r), record.data() + 5);
        record += r == 0 ? QByteArray("20080501") : QByteArray("        ");
        record += QByteArray(4, '\0');
        qToLittleEndian<qint32>(r == 0 ? 42 : -7, record.data() + 17);
        record += QByteArray(8, '\0');
        qToLittleEndian<qint32>(r == 0 ? 2454588 : 0, record.data() + 21); // 2008-05-01
        qToLittleEndian<qint32>(r == 0 ? (8 * 3600 + 30 * 60) * 1000 : 0, record.data() + 25);
        DBFWriteTuple(h, r, record.data());
    }
    DBFClose(h);
    QFile table(path);
    EXPECT_TRUE(table.open(QIODevice::ReadWrite));
    table.write("\x30", 1);
    table.close();
    if (withMemoFile) {
        QByteArray memo(512, '\0');
        qToBigEndian<quint16>(64, memo.data() + 6);
        for (const QByteArray &text : memos) {
            QByteArray block(8, '\0');
            qToBigEndian<quint32>(1, block.data());
            qToBigEndian<quint32>(quint32(text.size()), block.data() + 4);
            block += text;
            block.resize((block.size() + 63) / 64 * 64, '\0');
            memo += block;
        }
        QFile f(dir.filePath(u"考生.FPT"_s));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(memo);
    }
    return path;
}

// A memo column reads its text from the memo file, never the block number's bytes; dates read as
// workbook dates do; binary numbers and date-times read as numbers and dates.
TEST(Dbf, AVisualFoxProTableReadsMemosDatesAndBinaryFields) {
    QTemporaryDir dir;
    const QByteArray transferred = *codepage936::encode(u"转入，原校一中"_s);
    const QString path = foxProTable(dir, {8, 0}, {transferred});
    const dbf::Table table = dbf::read(path);
    EXPECT_EQ(names(table), (QStringList{u"KH"_s, u"BZ"_s, u"CSRQ"_s, u"RS"_s, u"GX"_s}));
    const QList<QStringList> expected{
        {u"1"_s, u"转入，原校一中"_s, u"2008-05-01"_s, u"42"_s, u"2008-05-01 08:30:00"_s},
        {u"2"_s, QString(), QString(), u"-7"_s, QString()},
    };
    EXPECT_EQ(table.rows, expected);
}

// A dBase III table keeps its memo's block number as ten digits and its memos in the .dbt file, in
// 512-byte blocks, each text ending at 0x1A.
TEST(Dbf, ADBaseTableReadsItsMemosFromItsDbtFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"names.dbf"_s);
    DBFHandle h = DBFCreateEx(QFile::encodeName(path).constData(), "LDID/122");
    DBFAddNativeFieldType(h, "KH", 'C', 4, 0);
    DBFAddNativeFieldType(h, "BZ", 'M', 10, 0);
    for (const auto &[r, record] :
         {std::pair{0, QByteArray(" 0001         2")}, {1, QByteArray(" 0002          ")}})
        DBFWriteTuple(h, r, QByteArray(record).data());
    DBFClose(h);
    QByteArray memo(1024, '\0');
    memo += *codepage936::encode(u"转入"_s) + "\x1A\x1A";
    QFile f(dir.filePath(u"names.dbt"_s));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(memo);
    f.close();
    EXPECT_EQ(dbf::read(path).rows, (QList<QStringList>{{u"0001"_s, u"转入"_s}, {u"0002"_s, QString()}}));
}

// The registration table as the export writes it (through shapelib).
QString registrationTable(const QTemporaryDir &dir, const QString &name) {
    const QString path = dir.filePath(name);
    dbf::write(path, {u"考号"_s, u"姓名"_s, u"性别"_s},
               {{u"01010001"_s, u"张三"_s, u"男"_s}, {u"01010002"_s, u"李四"_s, u"女"_s}});
    return path;
}

// That table with one byte of its header changed, as a damaged copy has it.
QString damagedTable(const QTemporaryDir &dir, const QString &name, qint64 at, char value) {
    const QString path = registrationTable(dir, name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    EXPECT_TRUE(f.seek(at));
    f.write(&value, 1);
    return path;
}

// Fields are found by adding up the widths before them: a header whose widths do not add up to its
// record length would read every later field from the wrong bytes, so it is refused, naming a field
// of width 0. Field descriptors start at byte 32, 32 bytes each; the width is their byte 16.
TEST(Dbf, AHeaderWhoseWidthsDoNotAddUpToTheRecordLengthIsRefused) {
    QTemporaryDir dir;
    const QString good = registrationTable(dir, u"good.dbf"_s);
    ASSERT_EQ(dbf::read(good).rows.at(1), (QStringList{u"01010002"_s, u"李四"_s, u"女"_s}));
    const struct {
        const char *label;
        qint64 at;
        char width;
        QString says;
    } cases[] = {
        {"exam number of width 0", 32 + 16, 0, u"字段“考号”的宽度为0"_s},
        {"name one byte narrower", 64 + 16, 3, u"各字段的宽度加删除标记却共"_s},
    };
    for (const auto &c : cases) {
        const QString path = damagedTable(dir, QString::fromLatin1(c.label) + u".dbf"_s, c.at, c.width);
        try {
            const dbf::Table table = dbf::read(path);
            ADD_FAILURE() << c.label << ": read as " << table.rows.value(0).join(u'|').toStdString();
        } catch (const AppError &e) {
            EXPECT_TRUE(e.message().contains(u"已损坏：文件头中的记录长度为"_s)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(c.says)) << c.label << ": " << e.message().toStdString();
        }
    }
}

// A field name whose bytes are no code page 936 text is named by its place among the fields: it is
// in the header, not in a record.
TEST(Dbf, AFieldNameThatIsNoGbkTextIsNamedByItsPlace) {
    QTemporaryDir dir;
    // The second field's name "姓名" (D0 D5 C3 FB) with its first byte changed to FF.
    const QString path = damagedTable(dir, u"name.dbf"_s, 64, char(0xFF));
    try {
        dbf::read(path);
        ADD_FAILURE() << "no error";
    } catch (const AppError &e) {
        EXPECT_TRUE(e.message().contains(u"第2个字段的字段名不是中文编码（GBK）文本（字节 FF D5 C3 FB）"_s))
            << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(u"记录"_s)) << e.message().toStdString();
    }
}

// A dBase III table (written by shapelib) with its memos in a .dbt file as dBase III writes it:
// 512-byte blocks, block 0 the header with the next free block, each text ending with 1A 1A and its
// last block padded. memos[i] is the text of record i's memo (empty: none); each starts a block.
QString dBase3MemoTable(const QTemporaryDir &dir, const QList<QByteArray> &memos) {
    const QString path = dir.filePath(u"memos.dbf"_s);
    DBFHandle h = DBFCreateEx(QFile::encodeName(path).constData(), "LDID/122");
    DBFAddNativeFieldType(h, "KH", 'C', 4, 0);
    DBFAddNativeFieldType(h, "BZ", 'M', 10, 0);
    QByteArray dbt(512, '\0');
    for (int r = 0; r < memos.size(); ++r) {
        QByteArray record = " " + QByteArray::number(r + 1).rightJustified(4, '0');
        if (memos.at(r).isEmpty()) {
            record += QByteArray(10, ' ');
        } else {
            record += QByteArray::number(dbt.size() / 512).rightJustified(10, ' ');
            QByteArray block = memos.at(r) + "\x1A\x1A";
            block.resize((block.size() + 511) / 512 * 512, '\0');
            dbt += block;
        }
        DBFWriteTuple(h, r, record.data());
    }
    DBFClose(h);
    qToLittleEndian<quint32>(quint32(dbt.size() / 512), dbt.data());
    QFile f(dir.filePath(u"memos.dbt"_s));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(dbt);
    return path;
}

// Takes the end mark of the memo that starts at block out of the .dbt beside path, as a copy that
// lost it has it: the two bytes become blanks.
void dropEndMark(const QString &path, int block) {
    QFile f(QString(path).replace(u".dbf"_s, u".dbt"_s));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const qsizetype mark = bytes.indexOf("\x1A\x1A", block * 512);
    ASSERT_GE(mark, 0);
    bytes.replace(mark, 2, "  ");
    ASSERT_TRUE(f.seek(0));
    f.write(bytes);
}

// A dBase III memo runs to its end mark, over as many blocks as it takes; one that lost its mark
// would run over its padding into the next memo's text: the table is refused, naming the record and
// the field, whether a memo follows or the file ends.
TEST(Dbf, ADBase3MemoIsReadUpToItsEndMarkAndNoFurther) {
    const QByteArray transferred = *codepage936::encode(u"转入，原校一中"_s);
    const QByteArray longMemo = *codepage936::encode(QString(400, u'长'));
    {
        QTemporaryDir dir;
        const QString path = dBase3MemoTable(dir, {transferred, longMemo, {}, "x"});
        EXPECT_EQ(dbf::read(path).rows, (QList<QStringList>{{u"0001"_s, u"转入，原校一中"_s},
                                                            {u"0002"_s, QString(400, u'长')},
                                                            {u"0003"_s, QString()},
                                                            {u"0004"_s, u"x"_s}}));
    }
    const struct {
        const char *label;
        int record; // whose memo lost its mark, from 1
        int block;  // where that memo starts
    } cases[] = {
        {"a memo before another", 1, 1},
        {"a memo over two blocks before another", 2, 2},
        {"the last memo", 4, 4},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString path = dBase3MemoTable(dir, {transferred, longMemo, {}, "x"});
        dropEndMark(path, c.block);
        try {
            const dbf::Table table = dbf::read(path);
            ADD_FAILURE() << c.label << ": read as " << table.rows.value(c.record - 1).value(1).toStdString();
        } catch (const AppError &e) {
            EXPECT_TRUE(e.message().contains(u"第%1条记录的备注字段“BZ”"_s.arg(c.record)))
                << c.label << ": " << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(u"备注没有结束标记"_s))
                << c.label << ": " << e.message().toStdString();
        }
    }
}

// Without its memo file, or with a block number beyond it, the table is refused with a message
// naming the memo field and the file.
TEST(Dbf, AMemoThatCannotBeReadRefusesTheTable) {
    const struct {
        const char *label;
        QList<quint32> blocks;
        bool withMemoFile;
        QString says;
    } cases[] = {
        {"noMemoFile", {8}, false, u"找不到备注文件“"_s},
        {"blockBeyondTheFile", {8, 500}, true, u"第2条记录的备注字段“BZ”"_s},
        {"blockInsideAnotherMemo", {8, 7}, true, u"已损坏"_s},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString path = foxProTable(dir, c.blocks, {"ab"}, c.withMemoFile);
        try {
            dbf::read(path);
            ADD_FAILURE() << c.label << ": no error";
        } catch (const AppError &e) {
            EXPECT_TRUE(e.message().contains(c.says)) << c.label << ": " << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(u"考生"_s)) << c.label << ": " << e.message().toStdString();
        }
    }
}

// The peak of the process's address space (VmPeak), in kilobytes; -1 when it cannot be read.
long addressSpacePeakKb() {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmPeak:"))
            return line.mid(7).trimmed().split(' ').value(0).toLong();
    return -1;
}

// What one read did in a child process: how far it raised the child's address-space peak and the
// message it was refused with.
struct ChildRead {
    long peakRiseKb = -1;
    QString message;
};

// Reads path in a forked child, so that the peak measured is that of the read alone (the test
// program's own peak is long past) and a reservation the read never touches still counts: an
// untouched reservation leaves the resident size as it is but not the address space.
ChildRead readInChild(const QString &path) {
    const std::optional<QByteArray> got = outputOfChild([&] {
        const long before = addressSpacePeakKb();
        QString message = u"no error"_s;
        try {
            dbf::read(path);
        } catch (const AppError &e) {
            message = e.message();
        } catch (const std::exception &e) {
            message = QString::fromLocal8Bit(e.what());
        }
        return QByteArray::number(addressSpacePeakKb() - before) + '\n' + message.toUtf8();
    });
    const qsizetype line = got ? got->indexOf('\n') : -1;
    if (line < 0)
        return {};
    return {got->left(line).toLong(), QString::fromUtf8(got->mid(line + 1))};
}

// A header claiming twenty million records in a file of a few: refused as incomplete, at once,
// without reserving room for the claimed records (which would take some 480 MB of address space).
TEST(Dbf, ARecordCountBeyondTheFileIsBoundByItsSize) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"claims.dbf"_s);
    dbf::write(path, columns, rows);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(4));
        char count[4];
        qToLittleEndian<qint32>(20'000'000, count);
        f.write(count, 4);
    }
    const ChildRead read = readInChild(path);
    EXPECT_TRUE(read.message.contains(u"第5条记录"_s)) << read.message.toStdString();
    ASSERT_GE(read.peakRiseKb, 0) << "the child reported nothing";
    EXPECT_LT(read.peakRiseKb, 64 * 1024) << "kilobytes of address space";
}

} // namespace
