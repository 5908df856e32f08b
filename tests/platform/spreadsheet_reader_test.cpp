#include "platform/app_error.h"
#include "platform/files/spreadsheet_reader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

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

} // namespace
