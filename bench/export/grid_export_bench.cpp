// Exporting a score table to CSV and to an .xlsx workbook through the grid export, set against
// reading the same rows from the database. The export fetches the SQL model whole and writes every
// cell; reading steps a query through the rows and takes every value. Each figure is the best of
// five runs; the ratio export / read should stay at most 2.
//
// bench_grid_export [rows]   (default 50000 rows of 8 columns)
#include "bench/support/bench.h"
#include "platform/files/grid_export.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

const QString selection = u"SELECT kh, xm, bjdm, kgf, zgf, zcj, bjmc, njmc FROM cj0 ORDER BY kh"_s;

bool fill(QSqlDatabase &db, int rows) {
    QSqlQuery q(db);
    if (!q.exec(u"CREATE TABLE cj0 (kh TEXT, xm TEXT, bjdm TEXT, kgf REAL, zgf REAL, zcj REAL, bjmc INTEGER, "
                "njmc INTEGER)"_s))
        return false;
    db.transaction();
    q.prepare(u"INSERT INTO cj0 VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s);
    for (int i = 0; i < rows; ++i) {
        q.addBindValue(u"2024%1"_s.arg(i, 8, 10, QLatin1Char('0')));
        q.addBindValue(u"考生%1"_s.arg(i));
        q.addBindValue(u"%1"_s.arg(i % 12 + 1, 2, 10, QLatin1Char('0')));
        q.addBindValue(40.0 + i % 60 * 0.5);
        q.addBindValue(30.0 + i % 41);
        q.addBindValue(70.0 + i % 60 * 0.5 + i % 41);
        q.addBindValue(i % 50 + 1);
        q.addBindValue(i + 1);
        if (!q.exec()) {
            std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
            return false;
        }
    }
    return db.commit();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int rows = bench::rowsArgument(argc, argv, 50000);
    QTemporaryDir dir;
    QSqlDatabase db = bench::openDatabase(dir.filePath(u"grade.db"_s));
    if (!db.isOpen() || !fill(db, rows))
        return 1;

    qint64 cells = 0;
    const double read = bench::bestOfFive([&] {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.exec(selection);
        while (q.next())
            for (int c = 0; c < 8; ++c)
                cells += q.value(c).isValid() ? 1 : 0;
    });
    const QList<int> columns{0, 1, 2, 3, 4, 5, 6, 7};
    auto exportTo = [&](gridexport::Format format, const QString &name) {
        return bench::bestOfFive([&] {
            QSqlQueryModel model;
            model.setQuery(selection, db);
            gridexport::write(model, columns, format, dir.filePath(name));
        });
    };
    const double csv = exportTo(gridexport::Format::Csv, u"out.csv"_s);
    const double xlsx = exportTo(gridexport::Format::Xlsx, u"out.xlsx"_s);

    // The same cells written by libxlsxwriter alone from rows already in memory: what the workbook
    // costs whoever writes it.
    QList<QVariantList> values;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.exec(selection);
        while (q.next()) {
            QVariantList row;
            for (int c = 0; c < 8; ++c)
                row.append(q.value(c));
            values.append(row);
        }
    }
    const QByteArray alonePath = QFile::encodeName(dir.filePath(u"alone.xlsx"_s));
    const double alone = bench::bestOfFive([&] {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook *book = workbook_new_opt(alonePath.constData(), &options);
        lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
        for (qsizetype r = 0; r < values.size(); ++r)
            for (int c = 0; c < 8; ++c) {
                const QVariant &v = values.at(r).at(c);
                if (v.metaType().id() == QMetaType::QString)
                    worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c),
                                           v.toString().toUtf8().constData(), nullptr);
                else
                    worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), v.toDouble(), nullptr);
            }
        workbook_close(book);
    });

    std::printf("rows: %d x 8 columns (%lld cells read)\n", rows, static_cast<long long>(cells / 5));
    std::printf("read from the database: %8.1f ms\n", read);
    std::printf("export to CSV:          %8.1f ms  ratio %.2f\n", csv, csv / read);
    std::printf("export to .xlsx:        %8.1f ms  ratio %.2f\n", xlsx, xlsx / read);
    std::printf("libxlsxwriter alone:    %8.1f ms  ratio %.2f (export / alone %.2f)\n", alone, alone / read,
                xlsx / alone);
    return 0;
}
