#include "platform/app_error.h"
#include "platform/files/spreadsheet_reader.h"
#include "platform/long_run.h"
#include "tests/support/environment_scope.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <chrono>
#include <functional>
#include <stop_token>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

using spreadsheet::Table;

QString fixture(const QString &name) {
    return QStringLiteral(TESS_FIXTURES_DIR "/spreadsheets/") + name;
}

// Writes a workbook with libxlsxwriter: the shared-string table in the usual mode, inline strings
// in its constant-memory mode. Two sheets, the second named "成绩".
QString writeXlsx(const QString &path, bool constantMemory) {
    lxw_workbook_options options{};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Sheet1");
    worksheet_write_string(sheet, 0, 0, "考号", nullptr);
    worksheet_write_string(sheet, 0, 1, "姓名", nullptr);
    worksheet_write_string(sheet, 0, 2, "成绩", nullptr);
    worksheet_write_string(sheet, 0, 4, "合格", nullptr);
    worksheet_write_string(sheet, 1, 0, "202401010001", nullptr);
    worksheet_write_string(sheet, 1, 1, "张三, \"小三\"", nullptr);
    worksheet_write_number(sheet, 1, 2, 85.5, nullptr);
    worksheet_write_boolean(sheet, 1, 4, 1, nullptr);
    worksheet_write_number(sheet, 2, 0, 2024010102, nullptr);
    worksheet_write_string(sheet, 2, 1, "李四", nullptr);
    worksheet_write_number(sheet, 2, 2, 0.1 + 0.2, nullptr);
    worksheet_write_boolean(sheet, 2, 4, 0, nullptr);
    // Row 4 holds only a formatted blank: it is no text and makes no row.
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    worksheet_write_blank(sheet, 4, 6, bold);
    lxw_worksheet *second = workbook_add_worksheet(book, "成绩");
    worksheet_write_string(second, 0, 0, "科目", nullptr);
    worksheet_write_string(second, 2, 3, "语文", nullptr);
    EXPECT_EQ(workbook_close(book), LXW_NO_ERROR);
    return path;
}

const Table firstSheet{
    {u"考号"_s, u"姓名"_s, u"成绩"_s, QString(), u"合格"_s},
    {u"202401010001"_s, u"张三, \"小三\""_s, u"85.5"_s, QString(), u"TRUE"_s},
    {u"2024010102"_s, u"李四"_s, u"0.3"_s, QString(), u"FALSE"_s},
};
const Table secondSheet{
    {u"科目"_s, QString(), QString(), QString()},
    {QString(), QString(), QString(), QString()},
    {QString(), QString(), QString(), u"语文"_s},
};

TEST(XlsxReader, ReadsSharedAndInlineStringsNumbersAndBooleansAsShown) {
    QTemporaryDir dir;
    for (const bool constantMemory : {false, true}) {
        const QString path = writeXlsx(dir.filePath(u"book%1.xlsx"_s.arg(constantMemory)), constantMemory);
        EXPECT_EQ(spreadsheet::readSheet(path), firstSheet) << "constant memory " << constantMemory;
        EXPECT_EQ(spreadsheet::readSheet(path, u"成绩"_s), secondSheet);
        EXPECT_EQ(spreadsheet::readSheet(path, u"sheet1"_s), firstSheet); // names compared without case
        EXPECT_EQ(spreadsheet::sheetNames(path), (QStringList{u"Sheet1"_s, u"成绩"_s}));
    }
}

// Numbers in date and time formats read as FreeXL shows those of an .xls workbook; other formats,
// also those with date letters inside quoted text, keep the number.
TEST(XlsxReader, DateFormattedNumbersReadAsDates) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"dates.xlsx"_s);
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    auto format = [&](const char *code, uint8_t builtIn) {
        lxw_format *f = workbook_add_format(book);
        if (code)
            format_set_num_format(f, code);
        else
            format_set_num_format_index(f, builtIn);
        return f;
    };
    const struct {
        double serial;
        lxw_format *format;
        const char *expected;
    } cases[] = {
        {39569, format("yyyy\\-mm\\-dd", 0), "2008-05-01"},
        {39569, format(nullptr, 14), "2008-05-01"},
        {1, format(nullptr, 14), "1900-01-01"},
        {61, format(nullptr, 14), "1900-03-01"},
        {39569.3541666667, format("yyyy/mm/dd hh:mm", 0), "2008-05-01 08:30:00"},
        {0.75, format("[$-409]h:mm:ss AM/PM", 0), "18:00:00"},
        {85.5, format("0.00", 0), "85.5"},
        {12, format("0 \"days\"", 0), "12"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        worksheet_write_number(sheet, lxw_row_t(i), 0, cases[i].serial, cases[i].format);
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);

    const Table table = spreadsheet::readXlsx(path);
    ASSERT_EQ(table.size(), qsizetype(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(table.at(qsizetype(i)).at(0), QString::fromLatin1(cases[i].expected)) << i;
}

// A package put together by hand: rich-text runs with a phonetic guide, Excel's escapes for control
// characters, cells and rows without references, a relationship target from the package root.
TEST(XlsxReader, ReadsRichTextEscapesAndCellsWithoutReferences) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"hand.xlsx"_s);
    const QList<std::pair<const char *, QByteArray>> parts{
        {"xl/workbook.xml",
         R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"
 xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
 <sheets><sheet name="数据" sheetId="7" r:id="rId3"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
 <Relationship Id="rId3" Type="worksheet" Target="/xl/worksheets/data.xml"/></Relationships>)"},
        {"xl/sharedStrings.xml",
         R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
 <si><r><t>张</t></r><r><rPr><b/></rPr><t xml:space="preserve">三 </t></r><rPh sb="0" eb="1"><t>ZHANG</t></rPh></si>
 <si><t>a_x000D_b</t></si></sst>)"},
        {"xl/worksheets/data.xml",
         R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
 <row><c t="s"><v>0</v></c><c t="s"><v>1</v></c><c t="str"><v>=x</v></c></row>
 <row r="3"><c r="B3"><v>1E-3</v></c><c><v>-12</v></c><c t="e"><v>#DIV/0!</v></c></row>
 </sheetData></worksheet>)"},
    };
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const auto &[name, content] : parts) {
        zip_source_t *s = zip_source_buffer(z, content.constData(), zip_uint64_t(content.size()), 0);
        ASSERT_GE(zip_file_add(z, name, s, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(z), 0);

    const Table expected{
        {u"张三 "_s, u"a\rb"_s, u"=x"_s, QString()},
        {QString(), QString(), QString(), QString()},
        {QString(), u"0.001"_s, u"-12"_s, u"#DIV/0!"_s},
    };
    EXPECT_EQ(spreadsheet::readSheet(path), expected);
    EXPECT_EQ(spreadsheet::readSheet(path, u"数据"_s), expected);
}

TEST(XlsReader, ReadsTheFirstOrTheNamedSheetThroughFreeXl) {
    const QString path = fixture(u"registrations.xls"_s);
    EXPECT_EQ(spreadsheet::sheetNames(path), (QStringList{u"Sheet1"_s, u"成绩"_s}));
    const Table expected{
        {u"考号"_s, u"姓名"_s, u"性别"_s, u"成绩"_s, u"出生年月"_s},
        {u"202401010001"_s, u"张三"_s, u"男"_s, u"85.5"_s, u"2008-05-01"_s},
        {u"2024010102"_s, u"李四"_s, QString(), u"90"_s, QString()},
        {QString(), u"王五"_s, u"女"_s, u"0.3"_s, QString()},
        {u"202401010004"_s, u" 赵六 "_s, u"1"_s, u"-3"_s, QString()},
    };
    EXPECT_EQ(spreadsheet::readSheet(path), expected);
    EXPECT_EQ(spreadsheet::readSheet(path, u"成绩"_s), secondSheet);
}

// The names the reader's messages and the import's give to columns, at each change of length.
TEST(SpreadsheetReader, ColumnsAreNamedAsTheSheetNamesThem) {
    const QList<std::pair<int, const char *>> cases{{0, "A"},   {25, "Z"},   {26, "AA"},   {51, "AZ"},
                                                    {52, "BA"}, {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"}};
    for (const auto &[column, name] : cases)
        EXPECT_EQ(spreadsheet::columnName(column), QString::fromLatin1(name)) << column;
}

TEST(SpreadsheetReader, NumbersShowAsAUserSeesThem) {
    const QList<std::pair<double, const char *>> cases{
        {85.5, "85.5"},
        {90.0, "90"},
        {0.1 + 0.2, "0.3"},
        {-3.0, "-3"},
        {2024010102.0, "2024010102"},
        {1e-3, "0.001"},
        {123456789012345.0, "123456789012345"},
        {1.0 / 3, "0.333333333333333"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(spreadsheet::numberText(value), QString::fromLatin1(text)) << value;
}

// Files that are not what they claim: a clear error naming the file, never a crash or a silent
// empty table.
TEST(SpreadsheetReader, UnreadableFilesRaiseAClearError) {
    QTemporaryDir dir;
    const QString good = writeXlsx(dir.filePath(u"good.xlsx"_s), false);
    QFile in(good);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    auto write = [&](const QString &name, const QByteArray &content) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return f.fileName();
    };
    const struct {
        QString path;
        QString sheet;
        QString says;
    } cases[] = {
        {dir.filePath(u"missing.xlsx"_s), {}, u"不存在"_s},
        {dir.filePath(u"missing.xls"_s), {}, u"不存在"_s},
        {write(u"text.xlsx"_s, "kh,name\n1,a\n"), {}, u"不是 Excel 工作簿"_s},
        {write(u"text.xls"_s, "kh,name\n1,a\n"), {}, u"不是 Excel 97-2003"_s},
        {write(u"cut.xlsx"_s, bytes.left(bytes.size() / 2)), {}, u"cut.xlsx"_s},
        {good, u"Sheet9"_s, u"没有名为“Sheet9”的工作表"_s},
        {fixture(u"registrations.xls"_s), u"Sheet9"_s, u"没有名为“Sheet9”的工作表"_s},
    };
    for (const auto &c : cases) {
        try {
            spreadsheet::readSheet(c.path, c.sheet);
            ADD_FAILURE() << "no error for " << c.path.toStdString();
        } catch (const AppError &e) {
            EXPECT_TRUE(e.message().contains(c.says)) << e.message().toStdString();
        }
    }
}

// A crafted cell reference far beyond the largest sheet is refused instead of allocating for it.
TEST(XlsxReader, RefusesCellsBeyondTheLargestSheet) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"huge.xlsx"_s);
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    const QByteArray workbook =
        R"(<workbook><sheets><sheet name="S" r:id="r1" xmlns:r="urn:r"/></sheets></workbook>)";
    const QByteArray rels = R"(<Relationships><Relationship Id="r1" Target="s.xml"/></Relationships>)";
    const QByteArray sheet =
        R"(<worksheet><sheetData><row r="1"><c r="ZZZZZ1"><v>1</v></c></row></sheetData></worksheet>)";
    zip_file_add(z, "xl/workbook.xml",
                 zip_source_buffer(z, workbook.constData(), zip_uint64_t(workbook.size()), 0), 0);
    zip_file_add(z, "xl/_rels/workbook.xml.rels",
                 zip_source_buffer(z, rels.constData(), zip_uint64_t(rels.size()), 0), 0);
    zip_file_add(z, "xl/s.xml", zip_source_buffer(z, sheet.constData(), zip_uint64_t(sheet.size()), 0), 0);
    ASSERT_EQ(zip_close(z), 0);
    EXPECT_THROW(spreadsheet::readSheet(path), AppError);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool underAddressSanitizer = true;
#else
constexpr bool underAddressSanitizer = false;
#endif

// What a refused read may add to the peak: the sanitizer's redzones and quarantine of freed memory
// take several times what the reader holds (the fault this guards against took gigabytes).
constexpr long refusalMegabytes = underAddressSanitizer ? 1024 : 100;

// The process's peak resident memory so far, in megabytes.
long peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// The message of the AppError that read raises; fails the test when it raises none or another kind.
QString refusal(const std::function<void()> &read) {
    try {
        read();
    } catch (const AppError &e) {
        return e.message();
    } catch (const std::exception &e) {
        ADD_FAILURE() << "not an AppError: " << e.what();
        return {};
    }
    ADD_FAILURE() << "no error";
    return {};
}

// A message a user can read: Chinese, naming the file, with no exception text of the library.
void expectChineseNaming(const QString &message, const QString &fileName) {
    EXPECT_TRUE(message.contains(fileName)) << message.toStdString();
    EXPECT_TRUE(message.contains(QRegularExpression(u"[\\x{4e00}-\\x{9fff}]"_s))) << message.toStdString();
    for (const char *english : {"std::", "bad_alloc", "exception", "error", "Error"})
        EXPECT_FALSE(message.contains(QLatin1String(english))) << message.toStdString();
}

struct Cell {
    lxw_row_t row;
    lxw_col_t column;
};

QString writeCells(const QString &path, const QList<Cell> &cells, int filledRows = 0) {
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    for (int r = 0; r < filledRows; ++r)
        worksheet_write_number(sheet, lxw_row_t(r), 0, r, nullptr);
    for (const Cell &c : cells)
        worksheet_write_number(sheet, c.row, c.column, 7, nullptr);
    EXPECT_EQ(workbook_close(book), LXW_NO_ERROR);
    return path;
}

// A few cells far apart span a rectangle of billions of cells: the sheet is refused at once, by the
// stated limit, without allocating for the rectangle.
TEST(XlsxReader, AUsedAreaBeyondTheLimitIsRefusedQuicklyInLittleMemory) {
    QTemporaryDir dir;
    const struct {
        const char *label;
        QList<Cell> cells;
        int filledRows;
    } cases[] = {
        {"XFD1048576", {{0, 0}, {1048575, 16383}}, 0},
        {"A1048576 and Z1", {{1048575, 0}, {0, 25}}, 0},
        {"100001 rows and XFD", {{100000, 16383}}, 100001},
    };
    for (const auto &c : cases) {
        const QString path =
            writeCells(dir.filePath(QString::fromLatin1(c.label) + u".xlsx"_s), c.cells, c.filledRows);
        const long before = peakMegabytes();
        QElapsedTimer clock;
        clock.start();
        const QString message = refusal([&] { spreadsheet::readSheet(path); });
        EXPECT_LT(clock.elapsed(), 5000) << c.label;
        EXPECT_LT(peakMegabytes() - before, refusalMegabytes) << c.label;
        expectChineseNaming(message, QFileInfo(path).fileName());
        EXPECT_TRUE(message.contains(u"%1 个单元格的上限"_s.arg(spreadsheet::maxCells)))
            << message.toStdString();
    }
}

// A sheet of few cells whose rectangle is within the limit is read, padded only when handed out.
TEST(XlsxReader, ASparseSheetWithinTheLimitIsRead) {
    QTemporaryDir dir;
    const int rows = spreadsheet::maxCells / 20;
    const QString path = writeCells(dir.filePath(u"sparse.xlsx"_s), {{lxw_row_t(rows - 1), 0}, {0, 19}});
    const spreadsheet::Table table = spreadsheet::readSheet(path);
    ASSERT_EQ(table.size(), rows);
    EXPECT_EQ(table.first().size(), 20);
    EXPECT_EQ(table.last().size(), 20);
    EXPECT_EQ(table.first().at(19), u"7"_s);
    EXPECT_EQ(table.last().at(0), u"7"_s);
    EXPECT_EQ(table.at(1), QStringList(20));
}

// Numbers in a format of zeros keep the zeros the sheet shows; other formats keep the number.
TEST(XlsxReader, ZeroPaddedNumbersReadAsTheSheetShowsThem) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"padded.xlsx"_s);
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    auto format = [&](const char *code) {
        lxw_format *f = workbook_add_format(book);
        format_set_num_format(f, code);
        return f;
    };
    const struct {
        double value;
        const char *code;
        const char *expected;
    } cases[] = {
        {201001, "0000000", "0201001"},
        {201001, "000000000000", "000000201001"},
        {-42, "0000", "-0042"},
        {12345678, "0000", "12345678"},
        {85.5, "0000", "85.5"}, // the number is kept, never rounded to the format
        {201001, "\"K\"0000000", "201001"},
        {201001, "0", "201001"},
        {201001, "0000000;-0000000", "0201001"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        worksheet_write_number(sheet, lxw_row_t(i), 0, cases[i].value, format(cases[i].code));
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    const spreadsheet::Table table = spreadsheet::readXlsx(path);
    ASSERT_EQ(table.size(), qsizetype(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(table.at(qsizetype(i)).at(0), QString::fromLatin1(cases[i].expected)) << cases[i].code;
}

// The same for an .xls workbook, whose formats FreeXL does not give.
TEST(XlsReader, ZeroPaddedNumbersReadAsTheSheetShowsThem) {
    const Table expected{
        {u"考号"_s, u"姓名"_s, u"成绩"_s},
        {u"0201001"_s, u"张三"_s, u"85.5"_s},
        {u"0201002"_s, u"李四"_s, u"90"_s},
        {u"002024010102"_s, u"王五"_s, u"0000007"_s},
    };
    EXPECT_EQ(spreadsheet::readSheet(fixture(u"padded.xls"_s)), expected);
}

QByteArray fixtureBytes(const QString &name) {
    QFile f(fixture(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// The fixture with the record of the given type at the given offset changed by change.
QByteArray patched(qsizetype at, quint16 type, const std::function<void(QByteArray &)> &change) {
    QByteArray bytes = fixtureBytes(u"registrations.xls"_s);
    EXPECT_EQ(quint8(bytes.at(at)) | quint8(bytes.at(at + 1)) << 8, type) << "fixture changed";
    change(bytes);
    return bytes;
}

QString writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// Damaged and crafted workbooks: a PROTECT record whose length is cut by three bytes (2 - 3, read as
// 65,535), a DIMENSION record claiming 4 billion rows, a file cut short. Each is read or refused
// with a message naming the file, in bounded time and memory, and the test process goes on.
TEST(XlsReader, DamagedWorkbooksEndOnlyTheirRead) {
    QTemporaryDir dir;
    const struct {
        const char *label;
        QByteArray bytes;
        const char *says; // empty when the library reads something
    } cases[] = {
        {"protect.xls", patched(696, 0x0012, [](QByteArray &b) { b[698] = '\xff', b[699] = '\xff'; }), ""},
        {"protect-sheet.xls",
         patched(1916, 0x0012, [](QByteArray &b) { b[1918] = '\xff', b[1919] = '\xff'; }), ""},
        {"dimension.xls",
         patched(1752, 0x0200,
                 [](QByteArray &b) {
                     b.replace(1756, 12, QByteArray("\0\0\0\0\xff\xff\xff\xff\0\0\xff\xff", 12));
                 }),
         ""},
        {"cut.xls", fixtureBytes(u"registrations.xls"_s).left(3000), ""},
    };
    for (const auto &c : cases) {
        const QString path = writeFile(dir.filePath(QString::fromLatin1(c.label)), c.bytes);
        const long before = peakMegabytes();
        QElapsedTimer clock;
        clock.start();
        try {
            spreadsheet::readSheet(path);
            EXPECT_STREQ(c.says, "") << c.label << " was read";
        } catch (const AppError &e) {
            expectChineseNaming(e.message(), QString::fromLatin1(c.label));
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.says))) << e.message().toStdString();
        }
        EXPECT_LT(clock.elapsed(), 20000) << c.label;
        EXPECT_LT(peakMegabytes() - before, refusalMegabytes) << c.label;
    }
}

// A compound file of about 1 MB whose "Workbook" stream lies in the mini stream (the header's
// cutoff is the largest there is), with mini sectors of 4096 bytes and a mini table of 2,100
// sectors whose every entry leads back to the mini sector itself. Following the loop for as long as
// the table is long made the reading program ask for more than a gigabyte, from a megabyte of file;
// a chain is now no longer than its source, and the file is read as the little it holds.
QByteArray loopedMiniStreamFile() {
    constexpr quint32 end = 0xFFFFFFFE, free = 0xFFFFFFFF;
    constexpr int miniTable = 2100;
    int fatSectors = 1;
    while ((fatSectors + 9 + miniTable + 127) / 128 > fatSectors)
        ++fatSectors;
    const quint32 directory = quint32(fatSectors), miniStream = directory + 1, miniFat = miniStream + 8;
    auto put = [](QByteArray &b, qsizetype at, quint32 v) { qToLittleEndian(v, b.data() + at); };
    QByteArray header(512, '\0');
    header.replace(0, 8, QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"));
    qToLittleEndian<quint16>(0x3E, header.data() + 0x18);
    qToLittleEndian<quint16>(3, header.data() + 0x1A);
    qToLittleEndian<quint16>(0xFFFE, header.data() + 0x1C);
    qToLittleEndian<quint16>(9, header.data() + 0x1E);  // sectors of 512 bytes
    qToLittleEndian<quint16>(12, header.data() + 0x20); // mini sectors of 4096 bytes
    put(header, 0x2C, quint32(fatSectors));
    put(header, 0x30, directory);
    put(header, 0x38, 0xFFFFFFFF); // every stream below this size is in the mini stream
    put(header, 0x3C, miniFat);
    put(header, 0x40, miniTable);
    put(header, 0x44, end);
    for (int i = 0; i < 109; ++i)
        put(header, 0x4C + 4 * i, i < fatSectors ? quint32(i) : free);
    QByteArray fat(fatSectors * 512, '\xFF');
    for (int i = 0; i < fatSectors; ++i)
        put(fat, 4 * i, 0xFFFFFFFD);
    put(fat, 4 * directory, end);
    for (quint32 s = miniStream; s < miniFat; ++s)
        put(fat, 4 * s, s + 1 < miniFat ? s + 1 : end);
    for (quint32 s = miniFat; s < miniFat + miniTable; ++s)
        put(fat, 4 * s, s + 1 < miniFat + miniTable ? s + 1 : end);
    QByteArray entries(512, '\0');
    auto entry = [&](qsizetype at, const QString &name, char type, quint32 start, quint32 size) {
        const QString named = name + QChar(0);
        entries.replace(at, named.size() * 2,
                        QByteArray(reinterpret_cast<const char *>(named.utf16()), named.size() * 2));
        qToLittleEndian<quint16>(quint16(named.size() * 2), entries.data() + at + 0x40);
        entries[at + 0x42] = type;
        for (int i = 0; i < 3; ++i)
            put(entries, at + 0x44 + 4 * i, free);
        put(entries, at + 0x74, start);
        put(entries, at + 0x78, size);
    };
    entry(0, u"Root Entry"_s, 5, miniStream, 4096);
    entry(128, u"Workbook"_s, 2, 0, 0xFFFFFFF0); // mini sector 0, whose table entry is 0: itself
    return header + fat + entries + QByteArray(512 * (8 + miniTable), '\0');
}

TEST(XlsReader, ALoopInTheMiniStreamsTableIsReadNoLongerThanTheFile) {
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath(u"loop.xls"_s), loopedMiniStreamFile());
    try {
        spreadsheet::readSheet(path);
        ADD_FAILURE() << "a file without a sheet was read";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), u"不能读取工作簿“loop.xls”：没有工作表"_s) << e.message().toStdString();
    }
}

// Whatever the reading program does, the program goes on and the user reads why in Chinese: here
// stand-ins that crash, print what is no cell record, stop halfway, end without a word, or are
// missing.
TEST(XlsReader, AReadingProgramThatFailsIsReportedInChinese) {
    QTemporaryDir dir;
    const QString book = fixture(u"registrations.xls"_s);
    const struct {
        const char *label;
        const char *script; // nullptr: no program at all
        const char *says;
    } cases[] = {
        {"crash", "kill -SEGV $$", "已损坏"},
        {"blowUp", "head -c 3000000000 /dev/zero | tail -n 1", "已损坏"},
        {"garbage", "printf 'Zjunk'", "已损坏"},
        {"halfway", "printf 'N\\006\\000\\000\\000She'", "已损坏"},
        {"silent", "exit 0", "已损坏"},
        {"missing", nullptr, "不能启动"},
    };
    for (const auto &c : cases) {
        if (underAddressSanitizer && QByteArray(c.label) == "blowUp")
            continue; // the memory limit is AddressSanitizer's own there, which holds only programs built
                      // with it
        const QString folder = dir.filePath(QString::fromLatin1(c.label));
        QDir().mkpath(folder);
        if (c.script) {
            QFile program(folder + u"/xlsread"_s);
            ASSERT_TRUE(program.open(QIODevice::WriteOnly));
            program.write(QByteArray("#!/bin/sh\n") + c.script + "\n");
            program.close();
            program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const EnvironmentScope bin("TESSARINE_BINDIR", QFile::encodeName(folder));
        const long before = peakMegabytes();
        const QString message = refusal([&] { spreadsheet::readSheet(book); });
        EXPECT_LT(peakMegabytes() - before, refusalMegabytes) << c.label;
        expectChineseNaming(message, u"registrations.xls"_s);
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.says))) << c.label << ": " << message.toStdString();
    }
}

// Formula cells of an .xls saved by LibreOffice (tests/fixtures/spreadsheets/README.md) read as the
// results the file stores, which FreeXL gives as empty: numbers in full, texts, booleans as 1/0 like
// FreeXL's, an empty text and an error as empty. The cells whose result is no text are told apart.
TEST(XlsReader, FormulaCellsReadAsTheirStoredResults) {
    spreadsheet::FormulaCells formulas;
    const Table results = spreadsheet::readSheet(fixture(u"formula-results.xls"_s), {}, {}, &formulas);
    EXPECT_EQ(results, (Table{{u"考号"_s, u"姓名"_s, u"差"_s, u"和"_s, u"文本"_s, u"错误"_s, u"真"_s, u"假"_s,
                               u"空文本"_s},
                              {u"202401010001"_s, u"张三"_s, u"90"_s, u"0.3"_s, u"张三同学"_s, QString(),
                               u"1"_s, u"0"_s, QString()}}));
    EXPECT_EQ(formulas.numbers, (QSet<std::pair<int, int>>{{1, 2}, {1, 3}, {1, 6}, {1, 7}}));
    EXPECT_EQ(formulas.errors, (QSet<std::pair<int, int>>{{1, 5}}));

    const Table scores = spreadsheet::readSheet(fixture(u"formula-scores.xls"_s), {}, {}, &formulas);
    ASSERT_EQ(scores.size(), 5);
    QStringList column;
    for (const QStringList &row : scores)
        column << row.at(0) + u'|' + row.at(5);
    EXPECT_EQ(column, QStringList({u"考号|成绩"_s, u"202401010001|85.5"_s, u"202401010002|82"_s,
                                   u"202401010003|90"_s, u"202401010004|75"_s}));
    EXPECT_EQ(formulas.numbers, (QSet<std::pair<int, int>>{{1, 5}, {2, 5}, {3, 5}, {4, 5}}));
    EXPECT_TRUE(formulas.errors.isEmpty());

    // LibreOffice 7.4 saved the exam numbers' text results as 0: read as such, and told apart.
    spreadsheet::readSheet(fixture(u"text-zero.xls"_s), {}, {}, &formulas);
    EXPECT_TRUE(formulas.numbers.contains({1, 0}));
}

// A formula whose result says text but is followed by no STRING record (its type changed here)
// refuses the file, naming the sheet and the cell, instead of reading as empty.
TEST(XlsReader, AFormulaResultThatCannotBeReadRefusesTheFileNamingSheetAndCell) {
    QTemporaryDir dir;
    QByteArray bytes = fixtureBytes(u"formula-results.xls"_s);
    const qsizetype string = bytes.indexOf(QByteArrayLiteral("\x07\x02\x0b\x00\x04\x00\x01"));
    ASSERT_GT(string, 0) << "fixture changed";
    bytes[string] = '\x34';
    bytes[string + 1] = '\x12';
    const QString message =
        refusal([&] { spreadsheet::readSheet(writeFile(dir.filePath(u"lost.xls"_s), bytes)); });
    expectChineseNaming(message, u"lost.xls"_s);
    EXPECT_TRUE(message.contains(u"工作表“Sheet1”的单元格 E2 的值不能读取"_s)) << message.toStdString();
}

// FreeXL opens a workbook with a shared string that is empty, or one continued over several
// records, without handing back a handle: such a workbook is read from its own records.
TEST(XlsReader, WorkbooksFreeXlOpensWithoutAHandleAreReadFromTheirRecords) {
    EXPECT_EQ(spreadsheet::readSheet(fixture(u"empty-text.xls"_s)),
              (Table{{u"考号"_s, u"姓名"_s, u"备注"_s},
                     {u"202401010001"_s, u"张三"_s, QString()},
                     {u"202401010002"_s, u"李四"_s, u"走读"_s}}));
    EXPECT_EQ(spreadsheet::sheetNames(fixture(u"empty-text.xls"_s)), QStringList{u"Sheet1"_s});
    EXPECT_EQ(spreadsheet::readSheet(fixture(u"long-text.xls"_s)),
              (Table{{u"考号"_s, u"姓名"_s, u"备注"_s},
                     {u"202401010001"_s, u"张三"_s, QString(32767, u'a')},
                     {u"202401010002"_s, u"李四"_s, u"走读"_s}}));

    // One that neither reading can read (its sheet's records moved out of the file) is refused
    // with what to do, not called damaged.
    QTemporaryDir dir;
    QByteArray bytes = fixtureBytes(u"empty-text.xls"_s);
    const qsizetype sheet = bytes.indexOf(QByteArrayLiteral("\x85\x00\x0e\x00"));
    ASSERT_GT(sheet, 0) << "fixture changed";
    bytes.replace(sheet + 4, 4, QByteArrayLiteral("\x00\xff\xff\x00"));
    const QString message =
        refusal([&] { spreadsheet::readSheet(writeFile(dir.filePath(u"moved.xls"_s), bytes)); });
    expectChineseNaming(message, u"moved.xls"_s);
    EXPECT_TRUE(message.contains(u"另存为 Excel 工作簿（.xlsx）"_s)) << message.toStdString();
    EXPECT_FALSE(message.contains(u"损坏"_s)) << message.toStdString();
}

// ---- damaged and oversized .xlsx packages, and stopping a read ----

// scores.xlsx as LibreOffice saves it (see make_xlsx.sh): four examinees.
const Table scores{
    {u"考号"_s, u"姓名"_s, u"成绩"_s, u"出生日期"_s},
    {u"0201001"_s, u"张三"_s, u"85.5"_s, u"2008-05-01"_s},
    {u"0201002"_s, u"李四"_s, u"82"_s, u"2008-11-23"_s},
    {u"0201003"_s, u"王五"_s, u"90"_s, u"2009-02-14"_s},
    {u"0201004"_s, u"赵六"_s, u"75"_s, u"2008-07-30"_s},
};

// The same workbook with every part stored as it is, without compression, as some programs and
// zip tools write packages: a changed byte in a part changes a value, not the compressed stream.
QByteArray storedScores(const QString &folder) {
    const QString path = folder + u"/stored-source.xlsx"_s;
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(fixture(u"scores.xlsx"_s), path));
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), 0, &error);
    EXPECT_NE(z, nullptr);
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i)
        EXPECT_EQ(zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_STORE, 0), 0);
    EXPECT_EQ(zip_close(z), 0);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Where the data of the entry named name lies in the package's bytes: its central directory record
// gives its stored (compressed) size and its local header, which the data follows. (LibreOffice
// leaves the sizes in the local header empty.)
std::pair<qsizetype, qsizetype> entryData(const QByteArray &bytes, const QByteArray &name) {
    auto u16 = [&](qsizetype at) { return qsizetype(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8); };
    auto u32 = [&](qsizetype at) { return qsizetype(u16(at) | u16(at + 2) << 16); };
    for (qsizetype at = bytes.indexOf("PK\1\2"); at >= 0; at = bytes.indexOf("PK\1\2", at + 4)) {
        if (bytes.mid(at + 46, u16(at + 28)) != name)
            continue;
        const qsizetype local = u32(at + 42);
        return {local + 30 + u16(local + 26) + u16(local + 28), u32(at + 20)};
    }
    ADD_FAILURE() << "no entry " << name.toStdString();
    return {0, 0};
}

// The issue's case: one digit of a stored sheet changed (85.5 becomes 35.5). The XML is as well
// formed as before, but the part fails its checksum: the workbook is refused as damaged.
TEST(XlsxReader, AStoredSheetWithAChangedDigitIsRefusedAsDamaged) {
    QTemporaryDir dir;
    QByteArray stored = storedScores(dir.path());
    const QString intact = writeFile(dir.filePath(u"intact.xlsx"_s), stored);
    EXPECT_EQ(spreadsheet::readSheet(intact), scores);
    const qsizetype at = stored.indexOf("<v>85.5</v>");
    ASSERT_GT(at, 0);
    stored[at + 3] = '3';
    const QString damaged = writeFile(dir.filePath(u"成绩.xlsx"_s), stored);
    const QString message = refusal([&] { spreadsheet::readSheet(damaged); });
    expectChineseNaming(message, u"成绩.xlsx"_s);
    EXPECT_TRUE(message.contains(u"已损坏"_s)) << message.toStdString();
    EXPECT_TRUE(message.contains(u"xl/worksheets/sheet1.xml 的数据与校验和不符"_s)) << message.toStdString();
}

// Single bytes of the sheet and its shared strings changed in turn: in the workbook as LibreOffice
// compresses it every byte of their data, in its stored copy every byte of element content (the
// values, where a change keeps the XML well formed). Each variant is refused or reads exactly the
// cells of the intact workbook, never other values.
TEST(XlsxReader, NoDamagedVariantOfAWorkbookReadsOtherValues) {
    QTemporaryDir dir;
    const QList<std::pair<const char *, QByteArray>> workbooks{{"compressed", fixtureBytes(u"scores.xlsx"_s)},
                                                               {"stored", storedScores(dir.path())}};
    const QString path = dir.filePath(u"variant.xlsx"_s);
    for (const auto &[label, bytes] : workbooks) {
        const bool stored = QByteArray(label) == "stored";
        // Each byte is changed in place and put back: a file truncated and written again would be
        // flushed to the disk at every close.
        QFile file(writeFile(path, bytes));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
        auto put = [&](qsizetype at, char byte) {
            ASSERT_TRUE(file.seek(at));
            ASSERT_EQ(file.write(&byte, 1), 1);
        };
        int variants = 0, refused = 0;
        QStringList changed;
        for (const QByteArray part : {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml"}) {
            const auto [start, size] = entryData(bytes, part);
            ASSERT_GT(size, 0) << label << " " << part.toStdString();
            bool inContent = false;
            for (qsizetype i = start; i < start + size; ++i) {
                if (stored) {
                    inContent = bytes[i] == '>' || (inContent && bytes[i] != '<');
                    if (bytes[i] == '>' || !inContent)
                        continue;
                }
                put(i, char(bytes[i] ^ 0x01)); // a digit becomes another digit
                ++variants;
                try {
                    if (spreadsheet::readSheet(path) != scores && changed.size() < 5)
                        changed << QString::fromLatin1(part) + u" byte "_s + QString::number(i - start);
                } catch (const AppError &) {
                    ++refused;
                }
                put(i, bytes[i]);
            }
        }
        EXPECT_TRUE(changed.isEmpty())
            << label << ": variants read with other values: " << changed.join(u"; "_s).toStdString();
        EXPECT_GT(variants, 100) << label;
        EXPECT_GT(refused, variants * 9 / 10) << label;
    }
}

// Writes a package of the given parts, compressed.
QString writePackage(const QString &path, const QList<std::pair<const char *, QByteArray>> &parts) {
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(z, nullptr);
    for (const auto &[name, content] : parts)
        EXPECT_GE(zip_file_add(z, name,
                               zip_source_buffer(z, content.constData(), zip_uint64_t(content.size()), 0),
                               ZIP_FL_ENC_UTF_8),
                  0);
    EXPECT_EQ(zip_close(z), 0);
    return path;
}

const QByteArray smallWorkbook =
    R"(<workbook><sheets><sheet name="Sheet1" r:id="r1" xmlns:r="urn:r"/></sheets></workbook>)";
const QByteArray smallRelationships =
    R"(<Relationships><Relationship Id="r1" Target="worksheets/sheet1.xml"/></Relationships>)";

// A part of `bytes` blanks inside its root element: well formed, and a few hundred kilobytes
// compressed.
QByteArray paddedPart(const QByteArray &open, qsizetype bytes, const QByteArray &close) {
    return open + QByteArray(bytes, ' ') + close;
}

// A crafted package of less than a megabyte whose parts unpack to 100 MB each: each is within the
// limit of a part, together they exceed the package's, and the read is refused before anything is
// unpacked.
TEST(XlsxReader, APackageThatUnpacksBeyondItsBudgetIsRefusedAtOnce) {
    QTemporaryDir dir;
    const qsizetype part = 100LL * 1024 * 1024;
    ASSERT_LT(part, spreadsheet::maxPartBytes);
    ASSERT_GT(3 * part, spreadsheet::maxPackageBytes);
    const QString path = writePackage(
        dir.filePath(u"crafted.xlsx"_s),
        {{"xl/workbook.xml", smallWorkbook},
         {"xl/_rels/workbook.xml.rels", smallRelationships},
         {"xl/sharedStrings.xml", paddedPart("<sst><si><t>x</t></si>", part, "</sst>")},
         {"xl/styles.xml", paddedPart("<styleSheet>", part, "</styleSheet>")},
         {"xl/worksheets/sheet1.xml",
          paddedPart(R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData>)",
                     part, "</worksheet>")}});
    ASSERT_LT(QFileInfo(path).size(), 1024 * 1024);
    QElapsedTimer clock;
    clock.start();
    const QString message = refusal([&] { spreadsheet::readSheet(path); });
    EXPECT_LT(clock.elapsed(), 1000);
    expectChineseNaming(message, u"crafted.xlsx"_s);
    EXPECT_TRUE(message.contains(u"解压后超过 256 MB"_s)) << message.toStdString();
}

// A stop asked for from another thread ends a long read soon, with RunStopped and no table: an
// .xlsx package at its next chunk, an .xls workbook by killing its reading program (here a
// stand-in that would take ten seconds).
TEST(SpreadsheetReader, AStopEndsALongReadSoon) {
    QTemporaryDir dir;
    const QString xlsx = writePackage(
        dir.filePath(u"long.xlsx"_s),
        {{"xl/workbook.xml", smallWorkbook},
         {"xl/_rels/workbook.xml.rels", smallRelationships},
         {"xl/worksheets/sheet1.xml",
          paddedPart(R"(<worksheet><sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>)",
                     spreadsheet::maxPartBytes - 1024, "</worksheet>")}});
    QFile program(dir.filePath(u"xlsread"_s));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\nexec sleep 10\n");
    program.close();
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const EnvironmentScope bin("TESSARINE_BINDIR", QFile::encodeName(dir.path()));
    for (const QString &path : {xlsx, fixture(u"registrations.xls"_s)}) {
        std::stop_source stop;
        std::jthread stopper([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            stop.request_stop();
        });
        QElapsedTimer clock;
        clock.start();
        EXPECT_THROW(spreadsheet::readSheet(path, {}, stop.get_token()), RunStopped) << path.toStdString();
        EXPECT_LT(clock.elapsed(), 1500) << path.toStdString();
    }
}

} // namespace
