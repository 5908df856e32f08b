// Moving registrations in and out of a grade's name table, set against the libraries doing the file
// work alone:
// - importing from an .xlsx sheet (the import's reader, then the upsert into the table) beside the
//   project's .xlsx reader alone on the same file;
// - importing from a DBF table beside shapelib reading every field of the same file;
// - exporting to a DBF table (the export wizard's query and writer) beside shapelib writing the same
//   rows from memory;
// - exporting to an .xlsx workbook (the grid export of the table's rows) beside libxlsxwriter
//   writing the same cells from memory.
// Each import runs into an emptied table, so every row is appended. Each figure is the best of five
// runs; the ratio of each import or export to its library alone should stay at most 2.
//
// bench_registration_transfer [rows]   (default 50000 registrations of 9 columns)
#include "admin/name_transfer.h"
#include "bench/support/bench.h"
#include "platform/files/codepage.h"
#include "platform/files/dbf_file.h"
#include "platform/files/grid_export.h"
#include "platform/files/spreadsheet_reader.h"
#include "transfer/export_wizard.h"
#include "transfer/import_wizard.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTemporaryDir>

#include <shapefil.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The name table of grade 1 with its columns and sizes.
const QString createTable =
    u"CREATE TABLE xmk1 (kh varchar(20) primary key not null, ksname varchar(20), "
    "BZ varchar(50), xb varchar(4), mz varchar(10), zzmm varchar(10), kslb varchar(6), "
    "csny varchar(16), lxdh varchar(20))"_s;
const QStringList headings{u"考号"_s,     u"姓名"_s,     u"备注"_s,     u"性别"_s,    u"民族"_s,
                           u"政治面貌"_s, u"考生类别"_s, u"出生年月"_s, u"联系电话"_s};

// Registration i as the nine texts of a source row.
QStringList registration(int i) {
    static const QStringList nations{u"汉族"_s, u"回族"_s, u"壮族"_s, u"满族"_s};
    return {u"2024%1"_s.arg(i, 6, 10, QLatin1Char('0')),
            u"考生%1"_s.arg(i),
            i % 7 == 0 ? u"转入"_s : QString(),
            i % 2 == 0 ? u"男"_s : u"女"_s,
            nations.at(i % 4),
            i % 3 == 0 ? u"团员"_s : u"群众"_s,
            i % 5 == 0 ? u"往届"_s : u"应届"_s,
            u"2008-%1-%2"_s.arg(i % 12 + 1, 2, 10, QLatin1Char('0')).arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
            u"139%1"_s.arg(i, 8, 10, QLatin1Char('0'))};
}

// A workbook as people bring them: a heading row, exam and phone numbers as number cells, the rest
// as text.
bool writeSourceWorkbook(const QString &path, int rows) {
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Sheet1");
    for (int c = 0; c < headings.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), headings.at(c).toUtf8().constData(), nullptr);
    for (int i = 0; i < rows; ++i) {
        const QStringList row = registration(i);
        const auto r = lxw_row_t(i + 1);
        for (int c = 0; c < row.size(); ++c) {
            if (c == 0 || c == 8)
                worksheet_write_number(sheet, r, lxw_col_t(c), row.at(c).toDouble(), nullptr);
            else if (!row.at(c).isEmpty())
                worksheet_write_string(sheet, r, lxw_col_t(c), row.at(c).toUtf8().constData(), nullptr);
        }
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

void writeSourceTable(const QString &path, int rows) {
    QList<QVariantList> values;
    values.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        QVariantList row;
        for (const QString &v : registration(i))
            row << v;
        values << row;
    }
    dbf::write(path, headings, values);
}

// Every field of every record that is not deleted, read by shapelib alone.
qint64 readWithShapelib(const QByteArray &path) {
    DBFHandle h = DBFOpen(path.constData(), "rb");
    if (!h)
        return -1;
    const int fields = DBFGetFieldCount(h);
    const int records = DBFGetRecordCount(h);
    QList<QList<QByteArray>> rows;
    rows.reserve(records);
    for (int r = 0; r < records; ++r) {
        if (DBFIsRecordDeleted(h, r))
            continue;
        QList<QByteArray> row;
        row.reserve(fields);
        for (int f = 0; f < fields; ++f)
            row << QByteArray(DBFReadStringAttribute(h, r, f));
        rows << row;
    }
    DBFClose(h);
    return rows.size();
}

void report(const char *what, double ms, const char *alone, double aloneMs) {
    std::printf("%-34s %8.1f ms   %-34s %8.1f ms   ratio %.2f\n", what, ms, alone, aloneMs, ms / aloneMs);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int rows = bench::rowsArgument(argc, argv, 50000);
    QTemporaryDir dir;
    QSqlDatabase db = bench::openDatabase(dir.filePath(u"system.db"_s));
    if (!db.isOpen())
        return 1;
    QSqlQuery q(db);
    if (!q.exec(createTable)) {
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        return 1;
    }
    const QString workbook = dir.filePath(u"registrations.xlsx"_s);
    const QString table = dir.filePath(u"registrations.dbf"_s);
    if (!writeSourceWorkbook(workbook, rows)) {
        std::fprintf(stderr, "cannot write the source workbook\n");
        return 1;
    }
    writeSourceTable(table, rows);
    const QStringList mapped = headings; // every column onto the box of the same caption
    auto empty = [&] { QSqlQuery(u"DELETE FROM xmk1"_s, db).exec(); };
    int stored = 0;

    // Imports.
    const double xlsxReader = bench::bestOfFive([&] { spreadsheet::readXlsx(workbook); });
    const double xlsxSource = bench::bestOfFive([&] { readExcelSource(workbook); });
    const double xlsxImport = bench::bestOfFive(
        empty, [&] { stored = importNames(db, u"1"_s, readExcelSource(workbook), mapped).stored(); });
    if (stored != rows) {
        std::fprintf(stderr, "the workbook import stored %d rows\n", stored);
        return 1;
    }
    const QByteArray tablePath = QFile::encodeName(table);
    qint64 shapelibRows = 0;
    const double dbfShapelib = bench::bestOfFive([&] { shapelibRows = readWithShapelib(tablePath); });
    const double dbfSource = bench::bestOfFive([&] { readDbfSource(table); });
    const double dbfImport = bench::bestOfFive(
        empty, [&] { stored = importNames(db, u"1"_s, readDbfSource(table), mapped).stored(); });
    if (stored != rows || shapelibRows != rows) {
        std::fprintf(stderr, "the DBF import stored %d rows, shapelib read %lld\n", stored,
                     static_cast<long long>(shapelibRows));
        return 1;
    }

    // Exports of the table as the import left it, in exam number order.
    const QString sourceSql = u"select * from xmk1 order by kh"_s;
    const QList<ExportField> &fields = nameExportFields();
    const QString selection = dbfSelection(fields, QList<bool>(fields.size(), true), sourceSql);
    const QString dbfOut = dir.filePath(u"out.dbf"_s);
    const double dbfExport = bench::bestOfFive([&] { writeDbfExport(db, selection, {}, dbfOut); });

    QList<int> sections;
    for (const ExportField &f : fields)
        sections << f.section;
    const QString xlsxOut = dir.filePath(u"out.xlsx"_s);
    const double xlsxExport = bench::bestOfFive([&] {
        QSqlQueryModel model;
        model.setQuery(sourceSql, db);
        gridexport::write(model, sections, gridexport::Format::Xlsx, xlsxOut);
    });

    // The same rows in memory, for the libraries alone: as code page 936 bytes for shapelib, as
    // texts for libxlsxwriter.
    QList<QStringList> texts;
    {
        QSqlQuery all(db);
        all.setForwardOnly(true);
        all.exec(selection);
        while (all.next()) {
            QStringList row;
            for (int c = 0; c < fields.size(); ++c)
                row << all.value(c).toString();
            texts << row;
        }
    }
    QList<QList<QByteArray>> bytes;
    QList<int> widths(fields.size(), 1);
    for (const QStringList &row : std::as_const(texts)) {
        QList<QByteArray> encoded;
        for (int c = 0; c < row.size(); ++c) {
            encoded << codepage936::encode(row.at(c)).value_or(QByteArray());
            widths[c] = std::max(widths[c], int(encoded.last().size()));
        }
        bytes << encoded;
    }
    const QByteArray aloneDbf = QFile::encodeName(dir.filePath(u"alone.dbf"_s));
    const QStringList names = dbf::fieldNames(headings.mid(0, 2) + headings.mid(3));
    const double dbfAlone = bench::bestOfFive([&] {
        DBFHandle h = DBFCreateEx(aloneDbf.constData(), "LDID/122");
        for (int c = 0; c < names.size(); ++c)
            DBFAddField(h, codepage936::encode(names.at(c)).value_or(QByteArray()).constData(), FTString,
                        widths.at(c), 0);
        for (qsizetype r = 0; r < bytes.size(); ++r)
            for (int c = 0; c < names.size(); ++c)
                DBFWriteStringAttribute(h, int(r), c, bytes.at(r).at(c).constData());
        DBFClose(h);
    });
    const QByteArray aloneXlsx = QFile::encodeName(dir.filePath(u"alone.xlsx"_s));
    const double xlsxAlone = bench::bestOfFive([&] {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook *book = workbook_new_opt(aloneXlsx.constData(), &options);
        lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
        for (int c = 0; c < names.size(); ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c),
                                   headings.at(c < 2 ? c : c + 1).toUtf8().constData(), nullptr);
        for (qsizetype r = 0; r < texts.size(); ++r)
            for (int c = 0; c < names.size(); ++c)
                worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c),
                                       texts.at(r).at(c).toUtf8().constData(), nullptr);
        workbook_close(book);
    });

    std::printf("registrations: %d x 9 columns (exports: 8 columns)\n", rows);
    report("import from .xlsx:", xlsxImport, "the .xlsx reader alone:", xlsxReader);
    std::printf("  of which reading the sheet:      %8.1f ms\n", xlsxSource);
    report("import from DBF:", dbfImport, "shapelib reading alone:", dbfShapelib);
    std::printf("  of which reading the table:      %8.1f ms\n", dbfSource);
    report("export to DBF:", dbfExport, "shapelib writing alone:", dbfAlone);
    report("export to .xlsx:", xlsxExport, "libxlsxwriter alone:", xlsxAlone);
    return 0;
}
