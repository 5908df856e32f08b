// Exporting a score table to CSV and to an .xlsx workbook through the grid export, each beside a
// reference that does the same work without our code: the query stepped and written as text with
// Qt alone, and written cell by cell with libxlsxwriter alone, each put on the disk (fsync) as our
// export puts its file. The files are compared (CSV byte for
// byte, workbooks cell by cell); each export takes at most 2 times its reference (median of runs
// taken in turn). Exits 1 when a goal is missed or the outputs differ. A run takes a fraction of a
// second, so that one slow moment of a busy machine (a disk flush of a parallel build) weighs more:
// it takes 11 runs a side unless told.
//
// bench_grid_export [rows] [runs]   (defaults 50000 rows of 8 columns, 11 runs, at least 5)
#include "bench/support/bench.h"
#include "platform/files/grid_export.h"
#include "platform/files/spreadsheet_reader.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr double Goal = 2.0;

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

// The reference CSV: the query stepped and every value written as its text, the way anyone would
// with Qt alone (same titles, separators and line ends, UTF-8 with a byte-order mark), saved as our
// export saves it: through QSaveFile, on the disk (fsync) before it takes the file's name.
void plainCsv(QSqlDatabase &db, const QString &path) {
    QString out = u"\uFEFFkh,xm,bjdm,kgf,zgf,zcj,bjmc,njmc\r\n"_s;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.exec(selection);
    while (q.next()) {
        for (int c = 0; c < 8; ++c) {
            if (c)
                out += u',';
            out += q.value(c).toString();
        }
        out += u"\r\n"_s;
    }
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(out.toUtf8());
        f.flush();
        ::fsync(f.handle());
        f.commit();
    }
}

// The reference workbook: the query stepped and every cell written by libxlsxwriter alone, then put
// on the disk (fsync), as our export does before the workbook takes its name.
void plainXlsx(QSqlDatabase &db, const QString &path) {
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(file.constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    const char *titles[] = {"kh", "xm", "bjdm", "kgf", "zgf", "zcj", "bjmc", "njmc"};
    for (int c = 0; c < 8; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), titles[c], nullptr);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.exec(selection);
    lxw_row_t r = 1;
    while (q.next()) {
        for (int c = 0; c < 8; ++c) {
            const QVariant v = q.value(c);
            if (v.metaType().id() == QMetaType::QString)
                worksheet_write_string(sheet, r, lxw_col_t(c), v.toString().toUtf8().constData(), nullptr);
            else
                worksheet_write_number(sheet, r, lxw_col_t(c), v.toDouble(), nullptr);
        }
        ++r;
    }
    workbook_close(book);
    QFile f(path);
    if (f.open(QIODevice::ReadWrite))
        ::fsync(f.handle());
}

qint64 differingRows(const spreadsheet::Table &a, const spreadsheet::Table &b) {
    qint64 n = std::abs(a.size() - b.size());
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        n += a[i] == b[i] ? 0 : 1;
    return n;
}

qint64 differingBytes(const QString &a, const QString &b) {
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return -1;
    return fa.readAll() == fb.readAll() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rows = bench::rowsArgument(argc, argv, 50000);
    const int runs = bench::runsArgument(argc, argv, 2, 11);
    QTemporaryDir dir;
    QSqlDatabase db = bench::openDatabase(dir.filePath(u"grade.db"_s));
    if (!db.isOpen() || !fill(db, rows))
        return 2;
    bench::printLoad();
    bool ok = true;
    const QList<int> columns{0, 1, 2, 3, 4, 5, 6, 7};
    auto exportTo = [&](gridexport::Format format, const QString &name) {
        QSqlQueryModel model;
        model.setQuery(selection, db);
        gridexport::write(model, columns, format, dir.filePath(name));
    };
    const auto csv = bench::inTurn(
        runs, [] {}, [&] { exportTo(gridexport::Format::Csv, u"out.csv"_s); },
        [&] { plainCsv(db, dir.filePath(u"plain.csv"_s)); });
    ok &= bench::same("CSV files", differingBytes(dir.filePath(u"out.csv"_s), dir.filePath(u"plain.csv"_s)));
    ok &= bench::goal("export to CSV", csv, Goal);
    const auto xlsx = bench::inTurn(
        runs, [] {}, [&] { exportTo(gridexport::Format::Xlsx, u"out.xlsx"_s); },
        [&] { plainXlsx(db, dir.filePath(u"plain.xlsx"_s)); });
    ok &= bench::same("workbook cells", differingRows(spreadsheet::readXlsx(dir.filePath(u"out.xlsx"_s)),
                                                      spreadsheet::readXlsx(dir.filePath(u"plain.xlsx"_s))));
    ok &= bench::goal("export to .xlsx", xlsx, Goal);
    bench::printLoad();
    return ok ? 0 : 1;
}
