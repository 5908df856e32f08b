// Times the single-subject reports and standard scores over a large subject, and building the
// subset table zcj2 of many subjects, each beside the plainest SQL a user could write for the same
// work (one aggregate query; one statement with window functions; one join with RANK() OVER), and
// prints the ratio. Exits 1 when a ratio is above 2.
//
// bench_statistics [rows] [subjects] [examinees]   (defaults 50000, 9, 20000)
#include "data/sql.h"
#include "platform/long_run.h"
#include "reading/score_tables.h"
#include "stats/scores/multi_subject.h"
#include "stats/scores/score_statistics.h"
#include "stats/scores/standard_scores.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

double millis(const std::function<void()> &work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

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
        insert.bindValue(3, double((i * 7919 + seed * 104729) % 301) * 0.5);
        insert.bindValue(4, i + 1);
        insert.bindValue(5, i % 60 + 1);
        sql::exec(insert);
    }
    t.commit();
}

bool compare(const char *what, double ours, double plain) {
    const double ratio = ours / plain;
    std::printf("%-34s ours %8.1f ms   plain SQL %8.1f ms   ratio %.2f\n", what, ours, plain, ratio);
    return ratio <= 2.0;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int subjects = argc > 2 ? std::atoi(argv[2]) : 9;
    const int examinees = argc > 3 ? std::atoi(argv[3]) : 20000;
    QTemporaryDir dir;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    db.setDatabaseName(dir.filePath(QStringLiteral("grade.db")));
    QSqlDatabase sys = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_sys"));
    sys.setDatabaseName(dir.filePath(QStringLiteral("sys.db")));
    if (!db.open() || !sys.open())
        return 2;
    bool ok = true;

    fill(db, QStringLiteral("0"), rows, 1);
    SubjectQuery query;
    query.kmid = QStringLiteral("0");
    const scorestats::RowSource source = scorestats::queryRows(query);
    const scorestats::Cutoffs cutoffs{120, 105, 90};
    const double bands = millis([&] { scorestats::countBands(db, source, cutoffs); });
    const double plainBands = millis([&] {
        sql::exec(db, QStringLiteral("select sum(zcj >= 120), sum(zcj >= 105 and zcj < 120), sum(zcj >= 90), "
                                     "sum(zcj < 90) from cj0"));
    });
    ok &= compare("report 0 (bands)", bands, plainBands);
    const double values = millis([&] { scorestats::aggregates(db, source); });
    const double plainValues = millis([&] {
        sql::exec(db, QStringLiteral("select count(zcj), max(zcj), min(zcj), avg(zcj), sum(zcj) from cj0"));
    });
    ok &= compare("report 1 (values)", values, plainValues);

    const double standard = millis([&] {
        zscores::subjectStandardScores(db, QStringLiteral("0"), [](const QString &) { return true; });
    });
    const double plainStandard = millis([&] {
        sql::exec(db, QStringLiteral("drop table if exists plainz"));
        sql::exec(
            db,
            QStringLiteral(
                "create table plainz as select kh, xm, bjdm, zcj, njmc, bjmc, "
                "round((zcj - avg(zcj) over ()) / sqrt(avg(zcj * zcj) over () - avg(zcj) over () * avg(zcj) "
                "over ()), 4) as njbzf, "
                "round((zcj - avg(zcj) over w) / sqrt(avg(zcj * zcj) over w - avg(zcj) over w * avg(zcj) "
                "over w), 4) as bjbzf from cj0 window w as (partition by bjdm)"));
    });
    ok &= compare("standard scores", standard, plainStandard);

    QList<multisubject::Subject> ticked;
    for (int k = 1; k <= subjects; ++k) {
        fill(db, QString::number(k), examinees, k);
        ticked.append({QString::number(k), QStringLiteral("科目%1").arg(k), false});
    }
    LongRun run;
    const double subset =
        millis([&] { multisubject::buildSubset(db, sys, QStringLiteral("1"), ticked, run); });
    const double plainSubset = millis([&] {
        QString columns, joins, total;
        for (int k = 1; k <= subjects; ++k) {
            const QString a = QStringLiteral("c%1").arg(k);
            columns += QStringLiteral(", %1.zcj as km%2_zcj, %1.njmc as km%2_njmc, %1.bjmc as km%2_bjmc")
                           .arg(a)
                           .arg(k);
            if (k > 1)
                joins += QStringLiteral(" join cj%1 %2 on %2.kh = c1.kh").arg(k).arg(a);
            total += (k > 1 ? QStringLiteral(" + ") : QString()) + a + QStringLiteral(".zcj");
        }
        sql::exec(db, QStringLiteral("drop table if exists plain2"));
        sql::exec(db, QStringLiteral("create table plain2 as select c1.kh, c1.xm, c1.bjdm, ") + total +
                          QStringLiteral(" as zcj, rank() over (order by ") + total +
                          QStringLiteral(" desc) as njmc, rank() over (partition by c1.bjdm order by ") +
                          total + QStringLiteral(" desc) as bjmc") + columns +
                          QStringLiteral(" from cj1 c1") + joins);
    });
    ok &= compare("subset table zcj2", subset, plainSubset);
    return ok ? 0 : 1;
}
