// Importing registrations from an .xls sheet, an .xlsx sheet and a DBF table into a grade's name
// table: the upsert over the whole table, skipped and repeated exam numbers, mapped columns only,
// and a refused row that leaves the table as it was.
#include "registration_fixture.h"

#include "admin/name_transfer.h"
#include "data/tdm.h"
#include "platform/app_error.h"
#include "platform/files/dbf_file.h"
#include "transfer/import_wizard.h"

#include <QFile>
#include <QTemporaryDir>

#include <shapefil.h>
#include <xlsxwriter.h>

#include <gtest/gtest.h>

using namespace registration_fixture;
using namespace Qt::StringLiterals;

namespace {

QString fixture(const QString &name) {
    return QStringLiteral(TESS_FIXTURES_DIR "/spreadsheets/") + name;
}

// A workbook whose first sheet, "Sheet1", holds these cells; numbers are written as numbers.
QString writeXlsx(const QString &path, const QList<QVariantList> &rows) {
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Sheet1");
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            const QVariant &v = rows[r][c];
            const auto row = lxw_row_t(r);
            const auto col = lxw_col_t(c);
            if (v.typeId() == QMetaType::QString)
                worksheet_write_string(sheet, row, col, v.toString().toUtf8().constData(), nullptr);
            else if (v.isValid())
                worksheet_write_number(sheet, row, col, v.toDouble(), nullptr);
        }
    }
    EXPECT_EQ(workbook_close(book), LXW_NO_ERROR);
    return path;
}

// Maps source columns onto the boxes 考号, 姓名, 备注, 性别, ... in their order.
QStringList mapping(std::initializer_list<QString> sources) {
    return QStringList(sources);
}

class NameImport : public ::testing::Test {
protected:
    int import(const SourceTable &source, const QStringList &mapped) {
        return importNames(world.dm().sysdb(), u"1"_s, source, mapped).stored();
    }
    World world;
    QTemporaryDir dir;
};

TEST_F(NameImport, FromAnXlsSheetWithNumbersAsTextAndBlankExamNumbersSkipped) {
    Row old = named(u"2024010102"_s, u"旧名"_s, u"留下"_s);
    old.xb = u"女"_s;
    old.lxdh = u"123"_s;
    insertRow(u"xmk1"_s, old);
    const SourceTable source = readExcelSource(fixture(u"registrations.xls"_s));
    EXPECT_EQ(source.columns, (QStringList{u"考号"_s, u"姓名"_s, u"性别"_s, u"成绩"_s, u"出生年月"_s}));
    // Two new exam numbers, the held one updated; the sheet's rows without an exam number skipped.
    const ImportCounts counts =
        importNames(world.dm().sysdb(), u"1"_s, source, mapping({u"考号"_s, u"姓名"_s, {}, u"性别"_s}));
    EXPECT_EQ(counts.added, 2);
    EXPECT_EQ(counts.updated, 1);
    EXPECT_GE(counts.skipped, 1);

    const QList<Row> rows = tableRows(u"xmk1"_s); // 202401010001, 202401010004, 2024010102
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2].kh, u"2024010102"_s) << "a number cell as its digits";
    EXPECT_EQ(rows[2].ksname, u"李四"_s);
    EXPECT_EQ(rows[2].xb, QString()) << "a mapped column takes the empty cell";
    EXPECT_EQ(rows[2].BZ, u"留下"_s) << "unmapped columns keep their values";
    EXPECT_EQ(rows[2].lxdh, u"123"_s);
    EXPECT_EQ(rows[0].kh, u"202401010001"_s);
    EXPECT_EQ(rows[0].xb, u"男"_s);
    EXPECT_EQ(rows[1].ksname, u"赵六"_s) << "trimmed";
    EXPECT_EQ(rows[1].xb, u"1"_s) << "codes are not translated";
}

// Registrations in .xls files LibreOffice wrote (tests/fixtures/spreadsheets/README.md): formula
// cells store their results and an error result stores empty and is counted in the end message; a
// cell of empty text, which FreeXL cannot open, imports as empty.
TEST_F(NameImport, FromXlsSheetsOfFormulasAndOfEmptyText) {
    const SourceTable formulas = readExcelSource(fixture(u"formula-results.xls"_s));
    // 备注 from the text formula, 性别 from the one that is =1/0.
    const ImportCounts counts = importNames(world.dm().sysdb(), u"1"_s, formulas,
                                            mapping({u"考号"_s, u"姓名"_s, u"文本"_s, u"错误"_s}));
    EXPECT_EQ(counts, (ImportCounts{1, 0, 0, 1}));
    EXPECT_EQ(importDoneMessage(counts), u"数据导入成功！\n新增 1 行，更新 0 行，跳过 0 行（考号为空）。\n"
                                         u"1 个单元格的公式结果是错误值（如 #DIV/0!），已按空值导入。"_s);
    QList<Row> rows = tableRows(u"xmk1"_s);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].BZ, u"张三同学"_s);
    EXPECT_EQ(rows[0].xb, QString());

    const SourceTable empty = readExcelSource(fixture(u"empty-text.xls"_s));
    EXPECT_EQ(importNames(world.dm().sysdb(), u"1"_s, empty, mapping({u"考号"_s, u"姓名"_s, u"备注"_s})),
              (ImportCounts{1, 1, 0}));
    rows = tableRows(u"xmk1"_s);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].BZ, QString()) << "the empty text";
    EXPECT_EQ(rows[1].kh, u"202401010002"_s);
    EXPECT_EQ(rows[1].BZ, u"走读"_s);
}

// An exam number from a formula whose stored result is no text (LibreOffice 7.4 stored the text
// as 0) is refused naming the cell, and nothing of the import is stored.
TEST_F(NameImport, AnExamNumberAFormulaStoredAsANumberIsRefused) {
    const SourceTable source = readExcelSource(fixture(u"text-zero.xls"_s));
    try {
        importNames(world.dm().sysdb(), u"1"_s, source, mapping({u"考号"_s, u"姓名"_s}));
        ADD_FAILURE() << "imported";
    } catch (const AppError &e) {
        EXPECT_TRUE(e.message().startsWith(u"第2行：考号单元格 A2 是公式，文件中存的结果“0”不是文本"_s))
            << e.message().toStdString();
    }
    EXPECT_TRUE(tableRows(u"xmk1"_s).isEmpty());
}

TEST_F(NameImport, FromAnXlsxSheetTheLaterOfTwoRowsWins) {
    const QString path =
        writeXlsx(dir.filePath(u"names.xlsx"_s), {{u"考号"_s, u"名字"_s, u"电话"_s, u"备注"_s},
                                                  {20240101.0, u"张三"_s, 13912345678.0, u"甲"_s},
                                                  {u"20240102"_s, u"李四"_s, {}, {}},
                                                  {20240101.0, u"张三丰"_s, {}, u"乙"_s}});
    const SourceTable source = readExcelSource(path);
    EXPECT_EQ(source.firstRowNumber, 2);
    import(source, mapping({u"考号"_s, u"名字"_s, u"备注"_s, {}, {}, {}, {}, {}, u"电话"_s}));
    const QList<Row> rows = tableRows(u"xmk1"_s);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].kh, u"20240101"_s);
    EXPECT_EQ(rows[0].ksname, u"张三丰"_s);
    EXPECT_EQ(rows[0].BZ, u"乙"_s);
    EXPECT_EQ(rows[0].lxdh, QString()) << "the later row's empty cell";
    EXPECT_EQ(rows[1].ksname, u"李四"_s);
}

TEST_F(NameImport, FromADbfTableWithADeletedRecordInCodePage936) {
    const QString path = dir.filePath(u"names.dbf"_s);
    dbf::write(path, {u"KH"_s, u"XM"_s, u"XB"_s},
               {{u"01010001"_s, u"张三"_s, u"男"_s},
                {u"01010002"_s, u"删除"_s, u"女"_s},
                {u"01010003"_s, u"欧阳修"_s, u"男"_s}});
    DBFHandle h = DBFOpen(QFile::encodeName(path).constData(), "rb+");
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(DBFMarkRecordDeleted(h, 1, 1));
    DBFClose(h);

    const SourceTable source = readDbfSource(path);
    EXPECT_EQ(source.columns, (QStringList{u"KH"_s, u"XM"_s, u"XB"_s}));
    import(source, mapping({u"KH"_s, u"XM"_s, {}, u"XB"_s}));
    const QList<Row> rows = tableRows(u"xmk1"_s);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].ksname, u"张三"_s);
    EXPECT_EQ(rows[1].kh, u"01010003"_s);
    EXPECT_EQ(rows[1].ksname, u"欧阳修"_s);
}

TEST_F(NameImport, ARefusedRowEndsTheImportAndNothingOfItIsStored) {
    insertRow(u"xmk1"_s, named(u"1"_s, u"原有"_s));
    SourceTable source;
    source.columns = {u"kh"_s, u"xm"_s};
    source.rows = {{u"1"_s, u"改名"_s}, {u"2"_s, u"新人"_s}, {u"3"_s, QString(21, u'长')}};
    source.firstRowNumber = 2;
    try {
        import(source, mapping({u"kh"_s, u"xm"_s}));
        FAIL() << "a name too long for its column was stored";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), u"第4行（考号3）：“姓名”超过20个字符："_s + QString(21, u'长'));
    }
    EXPECT_EQ(tableRows(u"xmk1"_s), QList<Row>{named(u"1"_s, u"原有"_s)});
}

TEST_F(NameImport, TheExamNumberAndNameMustBeMapped) {
    SourceTable source;
    source.columns = {u"kh"_s};
    source.rows = {{u"1"_s}};
    EXPECT_THROW(import(source, mapping({u"kh"_s})), AppError);
    EXPECT_TRUE(tableRows(u"xmk1"_s).isEmpty());
}

TEST_F(NameImport, SourcesThatCannotBeRead) {
    QFile junk(dir.filePath(u"junk.dbf"_s));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a table");
    junk.close();
    EXPECT_THROW(readDbfSource(junk.fileName()), AppError);
    const QString path = writeXlsx(dir.filePath(u"other.xlsx"_s), {{u"考号"_s}});
    EXPECT_NO_THROW(readExcelSource(path));
    EXPECT_THROW(readExcelSource(path, u"Sheet2"_s), AppError);
}

} // namespace
