// Moving registrations in and out of a grade's name table, each beside a reference that does the
// same work without our code, with the results compared by readers of the bench's own:
// - importing from an .xlsx sheet (written by libxlsxwriter) beside libzip and Qt's XML reader
//   alone reading the sheet and one prepared insert a row (the stored tables compared row by row);
// - importing from a DBF table (written by shapelib, texts in GBK by iconv) beside a plain reading
//   of the DBF bytes decoded with iconv and the same inserts (compared);
// - exporting to a DBF table beside shapelib writing the rows of one plain query, encoded with
//   iconv (both files read back by that plain reading and compared);
// - exporting to an .xlsx workbook beside libxlsxwriter writing the cells of the same plain query
//   (both workbooks read back with libzip and Qt's XML reader and compared).
// Each import runs into an emptied table. Goal: each at most 2 times its reference (median of at
// least five runs taken in turn, the load beside it). Exits 1 when a result differs or a goal is
// missed.
//
// bench_registration_transfer [rows] [runs]   (defaults 50000 registrations of 9 columns, 5)
#include "admin/name_transfer.h"
#include "bench/support/bench.h"
#include "platform/files/grid_export.h"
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

#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// A text converted by iconv alone (one conversion descriptor a direction, opened once); empty when
// it cannot be.
QByteArray convert(iconv_t cd, const QByteArray &in) {
    if (cd == iconv_t(-1))
        return {};
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    QByteArray out(in.size() * 2 + 4, Qt::Uninitialized);
    char *source = const_cast<char *>(in.constData());
    std::size_t left = std::size_t(in.size()), room = std::size_t(out.size());
    char *target = out.data();
    if (iconv(cd, &source, &left, &target, &room) == std::size_t(-1))
        return {};
    out.resize(out.size() - qsizetype(room));
    return out;
}

QByteArray toGbk(const QString &text) {
    static const iconv_t cd = iconv_open("GBK", "UTF-8");
    return convert(cd, text.toUtf8());
}

QString fromGbk(const QByteArray &bytes) {
    static const iconv_t cd = iconv_open("UTF-8", "GBK");
    return QString::fromUtf8(convert(cd, bytes));
}

// Writes rows of GBK texts as a DBF table with shapelib, each field as wide as its widest value
// (code page 936 in the header).
void writeGbkTable(const QByteArray &path, const QList<QByteArray> &names,
                   const QList<QList<QByteArray>> &rows) {
    QList<int> widths(names.size(), 1);
    for (const QList<QByteArray> &row : rows)
        for (qsizetype c = 0; c < names.size(); ++c)
            widths[c] = std::max(widths[c], int(row.at(c).size()));
    DBFHandle h = DBFCreateEx(path.constData(), "LDID/122");
    for (qsizetype c = 0; c < names.size(); ++c)
        DBFAddField(h, names.at(c).constData(), FTString, widths.at(c), 0);
    for (qsizetype r = 0; r < rows.size(); ++r)
        for (qsizetype c = 0; c < names.size(); ++c)
            DBFWriteStringAttribute(h, int(r), int(c), rows.at(r).at(c).constData());
    DBFClose(h);
}

// The source DBF table as other programs write one: shapelib, texts in GBK.
void writeSourceTable(const QString &path, int rows) {
    QList<QList<QByteArray>> values;
    values.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        QList<QByteArray> row;
        for (const QString &v : registration(i))
            row << toGbk(v);
        values << row;
    }
    QList<QByteArray> names;
    for (const QString &h : headings)
        names << toGbk(h);
    writeGbkTable(QFile::encodeName(path), names, values);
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

// The first sheet's rows as texts (`columns` of them a row; a row or cell the sheet leaves out is
// empty), shared and inline strings alike, with libzip and QXmlStreamReader alone.
QList<QStringList> readXlsxPlain(const QString &path, int columns) {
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
    qsizetype row = -1;
    int column = 0;
    bool isShared = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"row") {
            // Rows are numbered from 1; one without a number follows the one before it.
            const qsizetype r = xml.attributes().value(QLatin1StringView("r")).toInt();
            row = r > row + 1 ? r - 1 : row + 1;
            while (rows.size() <= row)
                rows << QStringList(columns);
        } else if (xml.name() == u"c") {
            const QStringView ref = xml.attributes().value(QLatin1StringView("r"));
            column = 0;
            for (const QChar ch : ref) {
                if (!ch.isLetter())
                    break;
                column = column * 26 + (ch.unicode() - u'A' + 1);
            }
            --column;
            isShared = xml.attributes().value(QLatin1StringView("t")) == u"s";
        } else if (row >= 0 && column >= 0 && column < columns &&
                   (xml.name() == u"v" || xml.name() == u"t")) {
            // <v> holds a number or a shared string's index; <is><t> an inline string.
            const bool value = xml.name() == u"v";
            const QString v = xml.readElementText();
            rows[row][column] += value && isShared ? shared.value(v.toInt()) : v;
        }
    }
    zip_close(zip);
    return rows;
}

// Every field of every record that is not deleted, read from the DBF bytes as the format lays
// them out (record count at 4, header size at 8, record size at 10, a 32-byte descriptor a field
// from 32 up to the 0x0D that ends them, its width at 16; each record a deletion flag and then its
// fields), decoded from GBK with iconv and trimmed.
QList<QStringList> readDbfPlain(const QString &path) {
    QList<QStringList> rows;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    const QByteArray bytes = file.readAll();
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    if (bytes.size() < 32)
        return rows;
    const quint32 records = b[4] | b[5] << 8 | b[6] << 16 | quint32(b[7]) << 24;
    const int headerSize = b[8] | b[9] << 8, recordSize = b[10] | b[11] << 8;
    QList<int> widths;
    for (int at = 32; at + 32 <= headerSize && b[at] != 0x0D; at += 32)
        widths << b[at + 16];
    rows.reserve(records);
    for (quint32 r = 0; r < records; ++r) {
        const qsizetype start = headerSize + qsizetype(r) * recordSize;
        if (start + recordSize > bytes.size())
            break;
        if (b[start] == '*')
            continue;
        QStringList row;
        qsizetype at = start + 1;
        for (const int w : widths) {
            row << fromGbk(bytes.mid(at, w)).trimmed();
            at += w;
        }
        rows << row;
    }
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
    const int runs = bench::runsArgument(argc, argv, 2);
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
        [&] { insertPlain(db, readXlsxPlain(workbook, 9).mid(1)); });
    ok &= bench::same("import from .xlsx: tables", tableDifferences(db));
    ok &= bench::goal("import from .xlsx", xlsxImport, Goal);

    const auto dbfImport = bench::inTurn(
        runs, empty, [&] { importNames(db, u"1"_s, readDbfSource(table), mapped); }, emptyRef,
        [&] { insertPlain(db, readDbfPlain(table)); });
    ok &= bench::same("import from DBF: tables", tableDifferences(db));
    ok &= bench::goal("import from DBF", dbfImport, Goal);

    // Exports of the table as the import left it, in exam number order: ours through the export
    // wizard's selection of the name fields, the reference from one plain query of the same columns.
    const QString sourceSql = u"select * from xmk1 order by kh"_s;
    const QString plainSelection =
        u"select kh, ksname, xb, mz, zzmm, kslb, csny, lxdh from xmk1 order by kh"_s;
    const QList<ExportField> &fields = nameExportFields();
    const QString selection = dbfSelection(fields, QList<bool>(fields.size(), true), sourceSql);
    const QString dbfOut = dir.filePath(u"out.dbf"_s);
    const QString aloneDbf = dir.filePath(u"alone.dbf"_s);
    QList<QByteArray> names;
    for (const QString &h : headings.mid(0, 2) + headings.mid(3))
        names << toGbk(h);
    const auto dbfExport = bench::inTurn(
        runs, [] {}, [&] { writeDbfExport(db, selection, {}, dbfOut); },
        [&] {
            // The query's rows in GBK.
            QList<QList<QByteArray>> bytes;
            QSqlQuery all(db);
            all.setForwardOnly(true);
            all.exec(plainSelection);
            while (all.next()) {
                QList<QByteArray> encoded;
                for (int c = 0; c < names.size(); ++c)
                    encoded << toGbk(all.value(c).toString());
                bytes << encoded;
            }
            writeGbkTable(QFile::encodeName(aloneDbf), names, bytes);
        });
    ok &= bench::same("export to DBF: records", rowDifferences(readDbfPlain(dbfOut), readDbfPlain(aloneDbf)));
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
            all.exec(plainSelection);
            const QSqlRecord record = all.record();
            for (int c = 0; c < record.count(); ++c)
                worksheet_write_string(sheet, 0, lxw_col_t(c), record.fieldName(c).toUtf8().constData(),
                                       nullptr);
            lxw_row_t r = 1;
            while (all.next()) {
                for (int c = 0; c < record.count(); ++c) {
                    const QVariant v = all.value(c);
                    if (!v.isNull() && !v.toString().isEmpty())
                        worksheet_write_string(sheet, r, lxw_col_t(c), v.toString().toUtf8().constData(),
                                               nullptr);
                }
                ++r;
            }
            workbook_close(book);
        });
    // The titles differ (captions against field names): the rows below them are compared.
    ok &= bench::same("export to .xlsx: cells",
                      rowDifferences(readXlsxPlain(xlsxOut, 8).mid(1), readXlsxPlain(aloneXlsx, 8).mid(1)));
    ok &= bench::goal("export to .xlsx", xlsxExport, Goal);
    bench::printLoad();
    return ok ? 0 : 1;
}
