// The single-subject statistics of a large subject, each beside a plain SQL statement that does
// the same work without our code, with the results compared:
//   - the band report against one aggregate query: counts equal, at most 2 times its time;
//   - the value report against one aggregate query: values equal, at most 2 times its time;
//   - the standard scores (bzfdk) against one statement with window functions: every row equal
//     (standard scores within one unit of the fourth decimal: the reference rounds halves away from
//     zero and takes sigma in one pass), at most 2 times its time.
// Each timing is the median of runs taken in turn with its reference. Exits 1 when a goal is
// missed or a result differs. (The multi-subject tables are in bench_multi_subject.)
//
// bench_statistics [rows] [runs]   (defaults 50000, 5)
#include "bench/support/bench.h"
#include "data/sql.h"
#include "reading/score_tables.h"
#include "stats/scores/score_statistics.h"
#include "stats/scores/standard_scores.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QTemporaryDir>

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

bool near(const std::optional<double> &ours, const QVariant &plain) {
    if (!ours || plain.isNull())
        return !ours && plain.isNull();
    return std::abs(*ours - plain.toDouble()) < 1e-9;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rows = bench::rowsArgument(argc, argv, 50000);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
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

    scorestats::BandCounts counts;
    QList<QVariant> plainCounts;
    const auto bands = bench::inTurn(
        runs, [] {}, [&] { counts = scorestats::countBands(db, source, cutoffs); },
        [&] {
            QSqlQuery q =
                sql::exec(db, QStringLiteral("select sum(zcj >= 120), sum(zcj >= 105 and zcj < 120), "
                                             "sum(zcj >= 90), sum(zcj < 90) from cj0"));
            q.next();
            plainCounts = {q.value(0), q.value(1), q.value(2), q.value(3)};
        });
    ok &=
        bench::same("band counts", QList<QVariant>{counts.excellent, counts.good, counts.pass, counts.poor} ==
                                           QList<QVariant>{plainCounts[0].toInt(), plainCounts[1].toInt(),
                                                           plainCounts[2].toInt(), plainCounts[3].toInt()}
                                       ? 0
                                       : 1);
    ok &= bench::goal("report 0 (bands)", bands, Goal);

    scorestats::Aggregates values;
    QList<QVariant> plainValues;
    const auto aggregates = bench::inTurn(
        runs, [] {}, [&] { values = scorestats::aggregates(db, source); },
        [&] {
            QSqlQuery q =
                sql::exec(db, QStringLiteral("select count(zcj), max(zcj), min(zcj), sum(zcj) from cj0"));
            q.next();
            plainValues = {q.value(0), q.value(1), q.value(2), q.value(3)};
        });
    ok &= bench::same("values (count, highest, lowest, sum)",
                      values.scored == plainValues[0].toInt() && near(values.rawHighest, plainValues[1]) &&
                              near(values.rawLowest, plainValues[2]) && near(values.sum, plainValues[3])
                          ? 0
                          : 1);
    ok &= bench::goal("report 1 (values)", aggregates, Goal);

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
