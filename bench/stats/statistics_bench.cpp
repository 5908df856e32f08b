// The single-subject statistics of a large subject, each beside a reference that does the same
// work without our code, with the results compared:
//   - the band report against a plain C loop on the sqlite3 API stepping the scores and counting
//     the bands: counts equal, at most 2 times its time;
//   - the value report against a plain C loop on the sqlite3 API stepping the scores and keeping
//     their count, highest, lowest and exact sum: values equal, at most 2 times its time;
//   - the standard scores (bzfdk) against one statement with window functions: every row equal
//     (standard scores within one unit of the fourth decimal: the reference rounds halves away from
//     zero and takes sigma in one pass), at most 2 times its time.
// Each timing is the median of at least five runs taken in turn with its reference, the load beside. Exits 1
// when a goal is missed or a result differs. (The multi-subject tables are in bench_multi_subject.)
//
// bench_statistics [rows] [runs]   (defaults 50000, 5)
#include "bench/support/bench.h"
#include "data/sql.h"
#include "reading/score_tables.h"
#include "stats/scores/score_statistics.h"
#include "stats/scores/standard_scores.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double Goal = 2.0;

void fill(const QSqlDatabase &db, const QString &kmid, int rows, int seed) {
    CreatCjkTablb(db, kmid);
    sql::Transaction t(db);
    QSqlQuery insert =
        sql::prepare(db, QStringLiteral("insert into cj") + kmid +
                             QStringLiteral(" (kh, xm, bjdm, zcj, njmc, bjmc) values (?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < rows; ++i) {
        insert.bindValue(0, QStringLiteral("2026%1").arg(i, 8, 10, QLatin1Char('0')));
        insert.bindValue(1, QStringLiteral("考生%1").arg(i));
        insert.bindValue(2, QStringLiteral("%1").arg(i % 40 + 1, 2, 10, QLatin1Char('0')));
        // Every 97th examinee was absent: no score.
        insert.bindValue(3, i % 97 == 0 ? QVariant(QMetaType(QMetaType::Double))
                                        : QVariant(double((i * 7919 + seed * 104729) % 301) * 0.5));
        insert.bindValue(4, i + 1);
        insert.bindValue(5, i % 60 + 1);
        sql::exec(insert);
    }
    t.commit();
}

// The reference's reading of the scores: every zcj of cj0 stepped on the raw sqlite3 API, each
// handed to use (absent scores left out).
template <typename Use> void eachScore(sqlite3 *db, Use use) {
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "select zcj from cj0", -1, &st, nullptr) != SQLITE_OK)
        std::exit(2);
    while (sqlite3_step(st) == SQLITE_ROW)
        if (sqlite3_column_type(st, 0) != SQLITE_NULL)
            use(sqlite3_column_double(st, 0));
    sqlite3_finalize(st);
}

struct PlainBands {
    int excellent = 0, good = 0, pass = 0, poor = 0;
};

// Counts of the bands: at least 120, 105 up to 120, at least 90, below 90.
PlainBands plainBands(sqlite3 *db) {
    PlainBands b;
    eachScore(db, [&b](double v) {
        b.excellent += v >= 120;
        b.good += v >= 105 && v < 120;
        b.pass += v >= 90;
        b.poor += v < 90;
    });
    return b;
}

struct PlainValues {
    int count = 0;
    double highest = -1e300, lowest = 1e300;
    long long millionths = 0; // the sum, exact: scores carry at most three decimals
};

PlainValues plainValues(sqlite3 *db) {
    PlainValues p;
    eachScore(db, [&p](double v) {
        ++p.count;
        p.highest = std::max(p.highest, v);
        p.lowest = std::min(p.lowest, v);
        p.millionths += std::llround(v * 1e6);
    });
    return p;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rows = bench::rowsArgument(argc, argv, 50000);
    const int runs = bench::runsArgument(argc, argv, 2);
    QTemporaryDir dir;
    QSqlDatabase db = bench::openDatabase(dir.filePath(QStringLiteral("grade.db")));
    if (!db.isOpen())
        return 2;
    bench::printLoad();
    bool ok = true;

    fill(db, QStringLiteral("0"), rows, 1);
    SubjectQuery query;
    query.kmid = QStringLiteral("0");
    const scorestats::RowSource source = scorestats::queryRows(query);
    const scorestats::Cutoffs cutoffs{120, 105, 90};

    // The reference's own connection, opened as any C program would.
    sqlite3 *raw = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(db.databaseName()).constData(), &raw, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK)
        return 2;

    scorestats::BandCounts counts;
    PlainBands plain;
    const auto bands = bench::inTurn(
        runs, [] {}, [&] { counts = scorestats::countBands(db, source, cutoffs); },
        [&] { plain = plainBands(raw); });
    std::printf("bands: ours %d %d %d %d, reference %d %d %d %d\n", counts.excellent, counts.good,
                counts.pass, counts.poor, plain.excellent, plain.good, plain.pass, plain.poor);
    ok &= bench::same("band counts", (counts.excellent != plain.excellent) + (counts.good != plain.good) +
                                         (counts.pass != plain.pass) + (counts.poor != plain.poor));
    ok &= bench::goal("report 0 (bands) / C loop", bands, Goal);

    scorestats::Aggregates values;
    PlainValues plainV;
    const auto aggregates = bench::inTurn(
        runs, [] {}, [&] { values = scorestats::aggregates(db, source); },
        [&] { plainV = plainValues(raw); });
    const double plainSum = double(plainV.millionths) / 1e6;
    std::printf("values: ours %d %g %g %g, reference %d %g %g %g\n", values.scored,
                values.rawHighest.value_or(-1), values.rawLowest.value_or(-1), values.sum.value_or(-1),
                plainV.count, plainV.highest, plainV.lowest, plainSum);
    // Our sum is shown to the hundredth: it lies within half of one of the exact sum.
    ok &= bench::same("values (count, highest, lowest, sum)",
                      (values.scored != plainV.count) + (values.rawHighest != plainV.highest) +
                          (values.rawLowest != plainV.lowest) +
                          (!values.sum || std::abs(*values.sum - plainSum) > 0.005 + 1e-9));
    ok &= bench::goal("report 1 (values) / C loop", aggregates, Goal);
    sqlite3_close(raw);

    const auto standard = bench::inTurn(
        runs, [] {},
        [&] {
            zscores::subjectStandardScores(db, QStringLiteral("0"), [](const QString &) { return true; });
        },
        [&] {
            sql::exec(db, QStringLiteral("drop table if exists plainz"));
            sql::exec(db,
                      QStringLiteral(
                          "create table plainz as select kh, xm, bjdm, zcj, njmc, bjmc, "
                          "round((zcj - avg(zcj) over ()) / sqrt(avg(zcj * zcj) over () - avg(zcj) over () * "
                          "avg(zcj) over ()), 4) as njbzf, "
                          "round((zcj - avg(zcj) over w) / sqrt(avg(zcj * zcj) over w - avg(zcj) over w * "
                          "avg(zcj) over w), 4) as bjbzf from cj0 window w as (partition by bjdm)"));
        });
    const qint64 differing =
        sql::scalar(db,
                    QStringLiteral("select count(*) from bzfdk a join plainz b on a.kh = b.kh where a.xm is "
                                   "not b.xm or a.bjdm is not b.bjdm or a.zcj is not b.zcj or a.njmc is not "
                                   "b.njmc or a.bjmc is not b.bjmc or (a.njbzf is null) <> (b.njbzf is null) "
                                   "or (a.bjbzf is null) <> (b.bjbzf is null) or abs(a.njbzf - b.njbzf) > "
                                   "0.000101 or abs(a.bjbzf - b.bjbzf) > 0.000101"))
            .toLongLong() +
        std::abs(sql::scalar(db, QStringLiteral(
                                     "select (select count(*) from bzfdk) - (select count(*) from plainz)"))
                     .toLongLong());
    ok &= bench::same("standard scores (bzfdk)", differing);
    ok &= bench::goal("standard scores", standard, Goal);
    bench::printLoad();
    return ok ? 0 : 1;
}
