// The multi-subject work at district scale, each beside one plain SQL statement that does the same
// job, with the results compared row by row:
//   - the standard-score table zcjbzf (total and every subject, within the grade and each class)
//     against one INSERT ... SELECT joining every row with the grade's and its class's means and
//     spreads (two grouping queries): at most 1.5 times its time;
//   - the subset table zcj2 (one subject unticked) against one plain INSERT ... SELECT with RANK()
//     windows: at most 1.5 times its time at the larger size, and at most 11 times as long for 10
//     times the examinees (each larger build against ten smaller builds run back to back).
// Both sizes are run: examinees / 10 and examinees. Each timing is the median of at least five runs
// taken in turn with its reference, the load beside it. Exits 1 when a goal is missed or a result differs, 2
// when it cannot run.
//
// bench_multi_subject [examinees] [runs]   (defaults 500000, 5)
#include "bench/support/bench.h"
#include "bench/support/district_grade.h"
#include "data/sql.h"
#include "platform/long_run.h"
#include "stats/scores/multi_subject.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int Subjects = 9; // subject 9 is a combined paper
constexpr int Unticked = 5; // left out of the subset
constexpr double ZGoal = 1.5, SubsetGoal = 1.5, Growth = 11.0;
// Larger builds in the growth runs, each between two smaller ones.
constexpr int GrowthRuns = 5;

QList<SubjectRef> subjects() {
    QList<SubjectRef> out;
    for (int k = 1; k <= Subjects; ++k)
        out.append({QString::number(k), QStringLiteral("科目%1").arg(k), k == Subjects});
    return out;
}

// The reference of zcjbzf: the means and spreads of the grade and of each class by two grouping
// queries (avg(x) and avg(x * x)), joined back to every row in one INSERT ... SELECT. (The same
// figures as window functions over () and over (partition by bjdm), in about half their time.)
void plainStandardScores(const QSqlDatabase &db) {
    QStringList scoreColumns{QStringLiteral("zcj")};
    for (int k = 1; k <= Subjects; ++k)
        scoreColumns << QStringLiteral("km%1_zcj").arg(k);
    QString columns, select, moments;
    for (qsizetype i = 0; i < scoreColumns.size(); ++i) {
        const QString &x = scoreColumns.at(i);
        moments += QStringLiteral(", avg(%1) as m%2, avg(%1 * %1) as q%2").arg(x).arg(i);
        const auto z = [&](const QString &side) {
            return QStringLiteral("round((z.%1 - %2.m%3) / sqrt(%2.q%3 - %2.m%3 * %2.m%3), 4)")
                .arg(x, side)
                .arg(i);
        };
        if (i > 0)
            select += QStringLiteral(", z.%1, ").arg(x);
        select += z(QStringLiteral("g")) + QStringLiteral(", case when trim(z.bjdm) <> '' then ") +
                  z(QStringLiteral("c")) + QStringLiteral(" end");
        if (i > 0)
            columns += QStringLiteral(", km%1_zcj float, km%1_njbzf float, km%1_bjbzf float").arg(i);
    }
    sql::exec(db, QStringLiteral("drop table if exists ref_zcjbzf"));
    sql::exec(db, QStringLiteral("create table ref_zcjbzf (kh varchar(20), xm varchar(20), bjdm varchar(10), "
                                 "zcj float, bjmc integer, njmc integer, njbzf float, bjbzf float") +
                      columns + QLatin1Char(')'));
    sql::exec(db,
              QStringLiteral("insert into ref_zcjbzf select z.kh, z.xm, z.bjdm, z.zcj, z.bjmc, z.njmc, ") +
                  select + QStringLiteral(" from zcj z, (select 0") + moments +
                  QStringLiteral(" from zcj) g left join (select bjdm") + moments +
                  QStringLiteral(" from zcj group by bjdm) c on c.bjdm = z.bjdm"));
}

// The reference of zcj2: one INSERT ... SELECT over the ticked score tables and the name table.
void plainSubset(const QSqlDatabase &db, const QString &sysFile, const QList<SubjectRef> &ticked) {
    QStringList columns, keys, first, any, values, joins, total, outputs;
    for (const SubjectRef &s : ticked) {
        const QString k = s.code;
        columns << QStringLiteral("km%1_zcj float, km%1_njmc integer, km%1_bjmc integer").arg(k);
        keys << QStringLiteral("select kh from cj%1").arg(k);
        first << QStringLiteral("case when trim(c%1.bjdm) <> '' then c%1.bjdm end").arg(k);
        any << QStringLiteral("when c%1.kh is not null then c%1.bjdm").arg(k);
        values << QStringLiteral(
                      "coalesce(c%1.zcj, 0) as s%1, case when c%1.zcj is null then 0 else c%1.njmc "
                      "end as n%1, case when c%1.zcj is null then 0 else c%1.bjmc end as b%1")
                      .arg(k);
        joins << QStringLiteral("left join cj%1 c%1 on c%1.kh = k.kh").arg(k);
        if (!s.combined)
            total << QStringLiteral("coalesce(c%1.zcj, 0)").arg(k);
        outputs << QStringLiteral("s%1, n%1, b%1").arg(k);
    }
    sql::exec(db, QStringLiteral("attach database ? as names"), {sysFile});
    sql::Transaction t(db);
    sql::exec(db, QStringLiteral("drop table if exists ref_zcj2"));
    sql::exec(db, QStringLiteral("create table ref_zcj2 (kh varchar(20), xm varchar(10), BZ varchar(50), "
                                 "bjdm varchar(10), zcj float, bjmc integer, njmc integer, ") +
                      columns.join(QStringLiteral(", ")) + QLatin1Char(')'));
    sql::exec(
        db, QStringLiteral("insert into ref_zcj2 select kh, xm, bz, bjdm, t, case when bjdm is null then 1 "
                           "else rank() over (partition by bjdm order by t desc) end, rank() over (order "
                           "by t desc), ") +
                outputs.join(QStringLiteral(", ")) +
                QStringLiteral(" from (select k.kh, x.ksname as xm, x.BZ as bz, coalesce(") +
                first.join(QStringLiteral(", ")) + QStringLiteral(", case ") + any.join(QLatin1Char(' ')) +
                QStringLiteral(" end) as bjdm, ") + total.join(QStringLiteral(" + ")) +
                QStringLiteral(" as t, ") + values.join(QStringLiteral(", ")) + QStringLiteral(" from (") +
                keys.join(QStringLiteral(" union ")) + QStringLiteral(") k ") + joins.join(QLatin1Char(' ')) +
                QStringLiteral(
                    " left join (select kh, ksname, BZ from names.xmk1 group by kh) x on x.kh = k.kh)"));
    sql::exec(db, QStringLiteral("create unique index ref_zcj2_kh on ref_zcj2 (kh)"));
    t.commit();
    sql::exec(db, QStringLiteral("detach database names"));
}

// Rows of a and b (joined on kh) where a column differs: exactly, or beyond one unit of the fourth
// decimal for the standard scores (the reference rounds halves away from zero and takes σ in one
// pass); plus the rows that only one side has.
qint64 differences(const QSqlDatabase &db, const QString &a, const QString &b, const QStringList &exact,
                   const QStringList &scores) {
    QStringList conditions;
    for (const QString &c : exact)
        conditions << QStringLiteral("a.%1 is not b.%1").arg(c);
    for (const QString &c : scores)
        conditions
            << QStringLiteral("(a.%1 is null) <> (b.%1 is null) or abs(a.%1 - b.%1) > 0.000101").arg(c);
    const qint64 differing =
        sql::scalar(db, QStringLiteral("select count(*) from %1 a join %2 b on a.kh = b.kh "
                                       "where ")
                                .arg(a, b) +
                            conditions.join(QStringLiteral(" or ")))
            .toLongLong();
    const qint64 counts =
        sql::scalar(db, QStringLiteral("select abs((select count(*) from %1) - (select count(*) "
                                       "from %2)) + (select count(*) from %1 where kh not in "
                                       "(select kh from %2))")
                            .arg(a, b))
            .toLongLong();
    return differing + counts;
}

struct Size {
    bench::InTurn z, subset;
};

// One grade of n examinees in a folder of its own, open on connections named after its size, so
// that both sizes can be open together for the growth runs.
class Grade {
public:
    explicit Grade(int n)
        : m_name(QStringLiteral("bench_%1").arg(n)), m_sysName(QStringLiteral("bench_sys_%1").arg(n)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(m_dir.filePath(QStringLiteral("grade.db")));
        QSqlDatabase sys = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_sysName);
        sys.setDatabaseName(m_dir.filePath(QStringLiteral("sys.db")));
        if (!m_dir.isValid() || !db.open() || !sys.open())
            std::exit(2);
        bench::fillDistrictGrade(db, sys, n, Subjects);
        ticked = subjects();
        ticked.removeAt(Unticked - 1);
    }
    ~Grade() {
        for (const QString &name : {m_name, m_sysName}) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }
    Grade(const Grade &) = delete;
    Grade &operator=(const Grade &) = delete;
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    QSqlDatabase sys() const { return QSqlDatabase::database(m_sysName, false); }
    // Builds zcj2 of every subject but the unticked one.
    void buildSubset() const {
        LongRun quiet;
        multisubject::buildSubset(db(), sys(), QStringLiteral("1"), ticked, quiet);
    }

    QList<SubjectRef> ticked;

private:
    QTemporaryDir m_dir;
    QString m_name, m_sysName;
};

Size runSize(const Grade &grade, int n, int runs, bool &ok) {
    const QSqlDatabase db = grade.db(), sys = grade.sys();
    Size out;
    const QList<SubjectRef> all = subjects();
    LongRun quiet;

    // The merged table of every subject, as the merging leaves it, is the standard scores' source.
    multisubject::buildSubset(db, sys, QStringLiteral("1"), all, quiet);
    sql::exec(db, QStringLiteral("create table zcj as select * from zcj2"));
    multisubject::State state;
    state.subjects = all;
    state.ticked = all;
    const auto goOn = [](const QString &) { return true; };
    out.z = bench::inTurn(
        runs, [] {}, [&] { multisubject::multiStandardScores(db, state, goOn); },
        [&] { plainStandardScores(db); });
    QStringList exact{QStringLiteral("xm"), QStringLiteral("bjdm"), QStringLiteral("zcj"),
                      QStringLiteral("bjmc"), QStringLiteral("njmc")};
    QStringList scores{QStringLiteral("njbzf"), QStringLiteral("bjbzf")};
    for (int k = 1; k <= Subjects; ++k) {
        exact << QStringLiteral("km%1_zcj").arg(k);
        scores << QStringLiteral("km%1_njbzf").arg(k) << QStringLiteral("km%1_bjbzf").arg(k);
    }
    const QString label = QStringLiteral("zcjbzf at %1 same as reference").arg(n);
    ok &= bench::same(qPrintable(label),
                      differences(db, QStringLiteral("zcjbzf"), QStringLiteral("ref_zcjbzf"), exact, scores));
    const qint64 exactDiffer =
        differences(db, QStringLiteral("zcjbzf"), QStringLiteral("ref_zcjbzf"), exact + scores, {});
    std::printf("  (rows whose standard scores differ in the last digit: %lld)\n",
                static_cast<long long>(exactDiffer));

    out.subset = bench::inTurn(
        runs, [] {}, [&] { grade.buildSubset(); },
        [&] { plainSubset(db, sys.databaseName(), grade.ticked); });
    QStringList columns{QStringLiteral("xm"),  QStringLiteral("BZ"),   QStringLiteral("bjdm"),
                        QStringLiteral("zcj"), QStringLiteral("bjmc"), QStringLiteral("njmc")};
    for (const SubjectRef &s : grade.ticked)
        columns << QStringLiteral("km%1_zcj").arg(s.code) << QStringLiteral("km%1_njmc").arg(s.code)
                << QStringLiteral("km%1_bjmc").arg(s.code);
    const QString subsetLabel = QStringLiteral("zcj2 at %1 same as reference").arg(n);
    ok &= bench::same(qPrintable(subsetLabel),
                      differences(db, QStringLiteral("zcj2"), QStringLiteral("ref_zcj2"), columns, {}));
    return out;
}

// zcj2's growth measured in turn: each build at the larger size against ten builds at the smaller
// size run back to back (taking turns at going first), so that both sides of a ratio span about the
// same stretch of time and a machine slower for a while slows both alike; the ratio is the larger
// time over the mean of the ten, the median of the ratios counts.
double subsetGrowth(const Grade &small, const Grade &large, int runs, bench::Load &load) {
    std::vector<double> ratios;
    load = bench::loadNow();
    const auto tenSmall = [&] {
        double sum = 0;
        for (int i = 0; i < 10; ++i)
            sum += bench::millis([&] { small.buildSubset(); });
        return sum / 10;
    };
    for (int run = 0; run < runs; ++run) {
        double big = 0, smaller = 0;
        if (run % 2 == 0) {
            big = bench::millis([&] { large.buildSubset(); });
            smaller = tenSmall();
        } else {
            smaller = tenSmall();
            big = bench::millis([&] { large.buildSubset(); });
        }
        ratios.push_back(big / smaller);
        load = load.max(bench::loadNow());
    }
    std::printf("%-40s", "zcj2 growth, ratios in turn");
    for (double r : ratios)
        std::printf(" %.2f", r);
    std::printf("\n");
    return bench::median(ratios);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int examinees = bench::rowsArgument(argc, argv, 500000);
    const int runs = bench::runsArgument(argc, argv, 2);
    bench::printLoad();
    bool ok = true;
    const Grade smallGrade(examinees / 10), largeGrade(examinees);
    const Size small = runSize(smallGrade, examinees / 10, runs, ok);
    const Size large = runSize(largeGrade, examinees, runs, ok);
    const QByteArray smallZ = QStringLiteral("zcjbzf, %1 examinees").arg(examinees / 10).toUtf8();
    const QByteArray largeZ = QStringLiteral("zcjbzf, %1 examinees").arg(examinees).toUtf8();
    const QByteArray smallS = QStringLiteral("zcj2, %1 examinees (no goal)").arg(examinees / 10).toUtf8();
    const QByteArray largeS = QStringLiteral("zcj2, %1 examinees").arg(examinees).toUtf8();
    ok &= bench::goal(smallZ.constData(), small.z, ZGoal);
    ok &= bench::goal(largeZ.constData(), large.z, ZGoal);
    bench::goal(smallS.constData(), small.subset, SubsetGoal);
    ok &= bench::goal(largeS.constData(), large.subset, SubsetGoal);
    bench::Load load;
    const double growth = subsetGrowth(smallGrade, largeGrade, GrowthRuns, load);
    const bool linear = growth <= Growth;
    std::printf("%-40s x%.2f for x10 rows  goal <= %.1f  %s  (%s)\n", "zcj2 growth", growth, Growth,
                linear ? "met" : "MISSED", bench::loadText(load).c_str());
    ok &= linear;
    bench::printLoad();
    return ok ? 0 : 1;
}
