// Moving registrations in and out of a grade's name table, each beside a reference that does the
// same work without our code, with the results compared:
// - importing from an .xlsx sheet beside libzip and Qt's XML reader alone reading the sheet and one
//   prepared insert a row (the stored tables compared row by row);
// - importing from a DBF table beside shapelib reading every field and the same inserts (compared);
// - exporting to a DBF table beside shapelib writing the rows of the same query (both files read
//   back with shapelib and compared);
// - exporting to an .xlsx workbook beside libxlsxwriter writing the cells of the same query (both
//   workbooks read back and compared).
// Each import runs into an emptied table. Goal: each at most 2 times its reference (median of runs
// taken in turn). Exits 1 when a result differs or a goal is missed.
//
// bench_registration_transfer [rows] [runs]   (defaults 50000 registrations of 9 columns, 5)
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
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <shapefil.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

constexpr double Goal = 2.0;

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

const QString plainInsert = u"INSERT INTO ref (kh, ksname, BZ, xb, mz, zzmm, kslb, csny, lxdh) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s;

// Rows (after the heading) into the reference table, in one transaction with one prepared insert.
void insertPlain(QSqlDatabase &db, const QList<QStringList> &rows) {
    db.transaction();
    QSqlQuery insert(db);
    insert.prepare(plainInsert);
    for (const QStringList &row : rows) {
        for (int c = 0; c < 9; ++c)
            insert.bindValue(c, row.value(c));
        insert.exec();
    }
    db.commit();
}

// One part of a workbook, read whole with libzip.
QByteArray zipPart(zip_t *zip, const char *name) {
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(zip, name, 0, &st) != 0)
        return out;
    zip_file_t *f = zip_fopen(zip, name, 0);
    if (!f)
        return out;
    out.resize(qsizetype(st.size));
    out.resize(qsizetype(std::max<zip_int64_t>(0, zip_fread(f, out.data(), st.size))));
    zip_fclose(f);
    return out;
}

// The first sheet's rows after the heading, as texts, with libzip and QXmlStreamReader alone.
QList<QStringList> readXlsxPlain(const QString &path) {
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    QList<QStringList> rows;
    if (!zip)
        return rows;
    QStringList shared;
    {
        QXmlStreamReader xml(zipPart(zip, "xl/sharedStrings.xml"));
        QString text;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"si")
                text.clear();
            else if (xml.isStartElement() && xml.name() == u"t")
                text += xml.readElementText();
            else if (xml.isEndElement() && xml.name() == u"si")
                shared << text;
        }
    }
    QXmlStreamReader xml(zipPart(zip, "xl/worksheets/sheet1.xml"));
    QStringList row;
    int column = 0;
    bool isShared = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"row") {
            row = QStringList(9);
        } else if (xml.isStartElement() && xml.name() == u"c") {
            const QStringView ref = xml.attributes().value(QLatin1StringView("r"));
            column = 0;
            for (const QChar ch : ref) {
                if (!ch.isLetter())
                    break;
                column = column * 26 + (ch.unicode() - u'A' + 1);
            }
            --column;
            isShared = xml.attributes().value(QLatin1StringView("t")) == u"s";
        } else if (xml.isStartElement() && xml.name() == u"v") {
            const QString v = xml.readElementText();
            if (column >= 0 && column < 9)
                row[column] = isShared ? shared.value(v.toInt()) : v;
        } else if (xml.isEndElement() && xml.name() == u"row") {
            rows << row;
        }
    }
    zip_close(zip);
    if (!rows.isEmpty())
        rows.removeFirst();
    return rows;
}

// Every field of every record that is not deleted, read by shapelib alone and decoded from code
// page 936.
QList<QStringList> readWithShapelib(const QByteArray &path) {
    QList<QStringList> rows;
    DBFHandle h = DBFOpen(path.constData(), "rb");
    if (!h)
        return rows;
    const int fields = DBFGetFieldCount(h);
    const int records = DBFGetRecordCount(h);
    rows.reserve(records);
    for (int r = 0; r < records; ++r) {
        if (DBFIsRecordDeleted(h, r))
            continue;
        QStringList row;
        row.reserve(fields);
        for (int f = 0; f < fields; ++f)
            row << codepage936::decode(QByteArray(DBFReadStringAttribute(h, r, f)))
                       .value_or(QString())
                       .trimmed();
        rows << row;
    }
    DBFClose(h);
    return rows;
}

// Rows where the stored name table and the reference table differ (an empty text and none alike).
qint64 tableDifferences(QSqlDatabase &db) {
    QSqlQuery q(db);
    q.exec(u"SELECT (SELECT count(*) FROM xmk1 a LEFT JOIN ref b ON b.kh = a.kh WHERE b.kh IS NULL OR "
           "coalesce(a.ksname, '') <> coalesce(b.ksname, '') OR coalesce(a.BZ, '') <> coalesce(b.BZ, '') OR "
           "coalesce(a.xb, '') <> coalesce(b.xb, '') OR coalesce(a.mz, '') <> coalesce(b.mz, '') OR "
           "coalesce(a.zzmm, '') <> coalesce(b.zzmm, '') OR coalesce(a.kslb, '') <> coalesce(b.kslb, '') OR "
           "coalesce(a.csny, '') <> coalesce(b.csny, '') OR coalesce(a.lxdh, '') <> coalesce(b.lxdh, '')) + "
           "abs((SELECT count(*) FROM xmk1) - (SELECT count(*) FROM ref))"_s);
    return q.next() ? q.value(0).toLongLong() : -1;
}

qint64 rowDifferences(const QList<QStringList> &a, const QList<QStringList> &b) {
    qint64 n = std::abs(a.size() - b.size());
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        n += a[i] == b[i] ? 0 : 1;
    return n;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rows = bench::rowsArgument(argc, argv, 50000);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    QTemporaryDir dir;
    QSqlDatabase db = bench::openDatabase(dir.filePath(u"system.db"_s));
    if (!db.isOpen())
        return 2;
    QSqlQuery q(db);
    if (!q.exec(createTable) || !q.exec(QString(createTable).replace(u"xmk1"_s, u"ref"_s))) {
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        return 2;
    }
    bench::printLoad();
    const QString workbook = dir.filePath(u"registrations.xlsx"_s);
    const QString table = dir.filePath(u"registrations.dbf"_s);
    if (!writeSourceWorkbook(workbook, rows)) {
        std::fprintf(stderr, "cannot write the source workbook\n");
        return 2;
    }
    writeSourceTable(table, rows);
    const QStringList mapped = headings; // every column onto the box of the same caption
    auto empty = [&] { QSqlQuery(u"DELETE FROM xmk1"_s, db).exec(); };
    bool ok = true;
    std::printf("registrations: %d x 9 columns (exports: 8 columns)\n", rows);

    const auto emptyRef = [&] { QSqlQuery(u"DELETE FROM ref"_s, db).exec(); };
    const auto xlsxImport = bench::inTurn(
        runs, empty, [&] { importNames(db, u"1"_s, readExcelSource(workbook), mapped); }, emptyRef,
        [&] { insertPlain(db, readXlsxPlain(workbook)); });
    ok &= bench::same("import from .xlsx: tables", tableDifferences(db));
    ok &= bench::goal("import from .xlsx", xlsxImport, Goal);

    const QByteArray tablePath = QFile::encodeName(table);
    const auto dbfImport = bench::inTurn(
        runs, empty, [&] { importNames(db, u"1"_s, readDbfSource(table), mapped); }, emptyRef,
        [&] { insertPlain(db, readWithShapelib(tablePath)); });
    ok &= bench::same("import from DBF: tables", tableDifferences(db));
    ok &= bench::goal("import from DBF", dbfImport, Goal);

    // Exports of the table as the import left it, in exam number order.
    const QString sourceSql = u"select * from xmk1 order by kh"_s;
    const QList<ExportField> &fields = nameExportFields();
    const QString selection = dbfSelection(fields, QList<bool>(fields.size(), true), sourceSql);
    const QString dbfOut = dir.filePath(u"out.dbf"_s);
    const QByteArray aloneDbf = QFile::encodeName(dir.filePath(u"alone.dbf"_s));
    const QStringList names = dbf::fieldNames(headings.mid(0, 2) + headings.mid(3));
    const auto dbfExport = bench::inTurn(
        runs, [] {}, [&] { writeDbfExport(db, selection, {}, dbfOut); },
        [&] {
            // The query's rows in code page 936, each field as wide as its widest value.
            QList<QList<QByteArray>> bytes;
            QList<int> widths(fields.size(), 1);
            QSqlQuery all(db);
            all.setForwardOnly(true);
            all.exec(selection);
            while (all.next()) {
                QList<QByteArray> encoded;
                for (int c = 0; c < fields.size(); ++c) {
                    encoded << codepage936::encode(all.value(c).toString()).value_or(QByteArray());
                    widths[c] = std::max(widths[c], int(encoded.last().size()));
                }
                bytes << encoded;
            }
            DBFHandle h = DBFCreateEx(aloneDbf.constData(), "LDID/122");
            for (int c = 0; c < names.size(); ++c)
                DBFAddField(h, codepage936::encode(names.at(c)).value_or(QByteArray()).constData(), FTString,
                            widths.at(c), 0);
            for (qsizetype r = 0; r < bytes.size(); ++r)
                for (int c = 0; c < names.size(); ++c)
                    DBFWriteStringAttribute(h, int(r), c, bytes.at(r).at(c).constData());
            DBFClose(h);
        });
    ok &= bench::same("export to DBF: records", rowDifferences(readWithShapelib(QFile::encodeName(dbfOut)),
                                                               readWithShapelib(aloneDbf)));
    ok &= bench::goal("export to DBF", dbfExport, Goal);

    QList<int> sections;
    for (const ExportField &f : fields)
        sections << f.section;
    const QString xlsxOut = dir.filePath(u"out.xlsx"_s);
    const QString aloneXlsx = dir.filePath(u"alone.xlsx"_s);
    const auto xlsxExport = bench::inTurn(
        runs, [] {},
        [&] {
            QSqlQueryModel model;
            model.setQuery(sourceSql, db);
            gridexport::write(model, sections, gridexport::Format::Xlsx, xlsxOut);
        },
        [&] {
            lxw_workbook_options options{};
            options.constant_memory = LXW_TRUE;
            lxw_workbook *book = workbook_new_opt(QFile::encodeName(aloneXlsx).constData(), &options);
            lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
            QSqlQuery all(db);
            all.setForwardOnly(true);
            all.exec(sourceSql);
            const QSqlRecord record = all.record();
            for (int c = 0; c < sections.size(); ++c)
                worksheet_write_string(sheet, 0, lxw_col_t(c),
                                       record.fieldName(sections.at(c)).toUtf8().constData(), nullptr);
            lxw_row_t r = 1;
            while (all.next()) {
                for (int c = 0; c < sections.size(); ++c) {
                    const QVariant v = all.value(sections.at(c));
                    if (!v.isNull() && !v.toString().isEmpty())
                        worksheet_write_string(sheet, r, lxw_col_t(c), v.toString().toUtf8().constData(),
                                               nullptr);
                }
                ++r;
            }
            workbook_close(book);
        });
    // The titles differ (captions against field names): the rows below them are compared.
    ok &= bench::same("export to .xlsx: cells", rowDifferences(spreadsheet::readXlsx(xlsxOut).mid(1),
                                                               spreadsheet::readXlsx(aloneXlsx).mid(1)));
    ok &= bench::goal("export to .xlsx", xlsxExport, Goal);
    bench::printLoad();
    return ok ? 0 : 1;
}
