// Scoring benchmark. For each size (5,000 / 50,000 / 500,000 rows of 100 questions unless sizes
// are given) it builds a grade database once and measures, each on a fresh copy of it:
//   - InsertCJBdate, then InsertCJBdate again with the key unchanged, then the ranking alone of
//     that unchanged table, then a plain read of the table (a child process, so its peak memory is
//     its own);
//   - bench_scoring_ref, the same scoring and ranking in plain C on the raw sqlite3 API (a child
//     process too); the two resulting tables are compared row by row;
//   - the write floor: one UPDATE writing the columns scoring writes, on every row;
//   - a combined paper of 4 sub-subjects of 25 questions, against its write floor (that UPDATE and
//     one INSERT ... SELECT into each sub-subject table) and against bench_scoring_ref splitting the
//     paper as well; the paper's table and every column of the four sub-subject tables are compared
//     row by row.
// The grade databases are in write-ahead-log mode, as the program keeps them. Every time includes
// the commit. Each side runs several times, the sides taking turns; every
// line prints the best and the median time, and each ratio both the ratio of the best times and
// the median of the run-by-run ratios.
// Goals, each on the median of the run-by-run ratios: scoring at most 1.5 x the C reference; a
// combined paper at most 2 x its write floor; and, when both 50,000 and 500,000 rows are measured,
// scoring (and the combined paper) at 500,000 rows at most 11 x its time at 50,000, measured in
// turn at the end (each 500,000-row run against ten 50,000-row runs back to back).
// The program exits 1 when a goal is missed or a result differs from the reference's.
// bench_scoring [--runs N] [--plain] [rows ...]   (--plain: without the combined paper)
#include "bench/support/bench.h"
#include "data/sql.h"
#include "data/tables.h"
#include "reading/answer_codes.h"
#include "reading/answer_key.h"
#include "reading/ranks.h"
#include "reading/score_tables.h"
#include "reading/scoring.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int Questions = 100;
constexpr int SubSubjects = 4;
// 500,000-row scorings in the growth runs, each against ten 50,000-row ones. Seven, so that the
// median stands on four ratios either way when a busy machine slows a few runs.
constexpr int GrowthRuns = 7;

// Exam numbers: grade (2), class (3), place in class (3); 50 examinees a class, 1,000 classes a
// grade, so every row has its own exam number at any size.
const QVector<TElement> kElements = {{GradeElement, 2}, {ClassElement, 3}, {SequenceElement, 3}};
constexpr int ClassStart = 2, ClassLength = 3;

QString examNumber(int i) {
    return QString::asprintf("%02d%03d%03d", 1 + i / 50000, i / 50 % 1000, i % 50);
}

void makeKey(const QSqlDatabase &db, QChar paper, QRandomGenerator &random) {
    const QString table = tables::key(QStringLiteral("0"), paper);
    if (!hasTable(db, table) && !creatTable(db, table))
        throw AppError(QStringLiteral("cannot create ") + table);
    QString cols = QStringLiteral("th, da, df, bff");
    QString marks = QStringLiteral("?, ?, ?, ?");
    for (const QString &name : AnswerComboNames()) {
        cols += QStringLiteral(", ") + sql::quoteIdent(name);
        marks += QStringLiteral(", ?");
    }
    QSqlQuery insert =
        sql::prepare(db, QStringLiteral("insert into \"%1\" (%2) values (%3)").arg(table, cols, marks));
    for (int th = 1; th <= Questions; ++th) {
        const QString letters =
            th % 4 == 0 ? AnswerComboNames()[5 + random.bounded(26)] : AnswerComboNames()[random.bounded(5)];
        const double df = 1 + random.bounded(3), bff = letters.size() > 1 ? 0.5 : 0;
        int at = 0;
        insert.bindValue(at++, th);
        insert.bindValue(at++, letters);
        insert.bindValue(at++, df);
        insert.bindValue(at++, bff);
        for (double s : keyRowScores(letters, df, bff))
            insert.bindValue(at++, s);
        sql::exec(insert);
    }
}

// A grade database at path with both keys and `rows` unscored rows (half paper A, half B, about
// 1 % absent), as marking leaves them.
void buildGrade(const QString &path, int rows) {
    QFile::remove(path);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("build"));
        db.setDatabaseName(path);
        if (!db.open())
            throw AppError(QStringLiteral("cannot open ") + path);
        // Kept as the program keeps a grade database: with a write-ahead log (full sync, SQLite's
        // default, as the program sets it). The mode stays with the file, so every side, ours, the
        // C reference and the write floors, writes its copy through the log.
        sql::exec(db, QStringLiteral("pragma journal_mode = wal"));
        QRandomGenerator random(2026);
        sql::Transaction t(db);
        if (!CreatCjkTablb(db, QStringLiteral("0")))
            throw AppError(CreateScoreTableFailed);
        makeKey(db, QLatin1Char('A'), random);
        makeKey(db, QLatin1Char('B'), random);
        const QString codes = QStringLiteral("ABCDEABCDEABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_.>");
        QSqlQuery insert = sql::prepare(
            db, QStringLiteral("insert into cj0 (kh, gsbz, da, zgf, zgfzc, qk) values (?, ?, ?, ?, ?, ?)"));
        for (int i = 0; i < rows; ++i) {
            QString da(Questions, Qt::Uninitialized);
            for (QChar &c : da)
                c = codes[random.bounded(int(codes.size()))];
            const bool absent = i % 97 == 0;
            insert.bindValue(0, examNumber(i));
            insert.bindValue(1, absent  ? QStringLiteral("缺考")
                                : i % 2 ? QStringLiteral("B卷")
                                        : QStringLiteral("A卷"));
            insert.bindValue(2, absent ? QString() : da);
            insert.bindValue(3, absent ? 0 : random.bounded(60));
            insert.bindValue(4, QStringLiteral("%1%2%3")
                                    .arg(random.bounded(10, 30))
                                    .arg(random.bounded(10, 30))
                                    .arg(random.bounded(10, 30)));
            insert.bindValue(5, absent ? QVariant(QStringLiteral("缺考")) : QVariant());
            sql::exec(insert);
        }
        t.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("build"));
}

// The same database as a combined paper: questions 1-25, 26-50, ... belong to sub-subjects 1 to 4,
// whose score tables exist (empty).
void makeCombined(const QString &path) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("combine"));
        db.setDatabaseName(path);
        if (!db.open())
            throw AppError(QStringLiteral("cannot open ") + path);
        sql::exec(db, QStringLiteral("update \"0A\" set dxkmid = (th - 1) / 25 + 1"));
        sql::exec(db, QStringLiteral("update \"0B\" set dxkmid = (th - 1) / 25 + 1"));
        for (int s = 1; s <= SubSubjects; ++s)
            CreatCjkTablb(db, QString::number(s));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("combine"));
}

class Raw {
public:
    explicit Raw(const QString &path) {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK)
            fail(u"open"_s);
    }
    ~Raw() { sqlite3_close(m_db); }
    void run(const QString &sql) {
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(sql);
    }
    qint64 count(const QString &sql) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            fail(sql);
        const qint64 n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
        sqlite3_finalize(st);
        return n;
    }
    // Every column of every row of cj0, each read as the program would read it.
    qint64 readAll() {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_db,
                               "select rowid, kh, da, zgf, zgfzc, gsbz, kgf, bjdm, zcj, njmc, bjmc from cj0",
                               -1, &st, nullptr) != SQLITE_OK)
            fail(u"read"_s);
        qint64 sink = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            sink += sqlite3_column_int64(st, 0);
            for (int c : {1, 2, 4, 5, 7})
                sink += sqlite3_column_bytes(st, c) + (sqlite3_column_text(st, c) ? 1 : 0);
            for (int c : {3, 6, 8})
                sink += qint64(sqlite3_column_double(st, c));
            sink += sqlite3_column_int64(st, 9) + sqlite3_column_int64(st, 10);
        }
        sqlite3_finalize(st);
        return sink;
    }

private:
    [[noreturn]] void fail(const QString &what) {
        throw AppError(what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(m_db)));
    }
    sqlite3 *m_db = nullptr;
};

// The child's side: scoring, scoring again, a plain read; prints "name value" pairs.
int child(const QString &kind, const QString &path) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(path);
        if (!db.open())
            throw AppError(QStringLiteral("cannot open ") + path);
        const bool combined = kind == QLatin1String("combined");
        const ScoringSubject subject{QStringLiteral("0"), combined, combined};
        const double first = bench::millis([&] { InsertCJBdate(db, subject, kElements); });
        const double again = bench::millis([&] { InsertCJBdate(db, subject, kElements); });
        const double ranks = bench::millis([&] {
            sql::Transaction t(db);
            rankScoreTable(db, subject.kmid);
            t.commit();
        });
        db.close();
        const double read = bench::millis([&] { Raw(path).readAll(); });
        // VmHWM: unlike ru_maxrss it does not carry over the parent's peak across fork and exec.
        std::printf("ms %.3f again %.3f ranks %.3f read %.3f rss_kib %ld\n", first, again, ranks, read,
                    bench::statusKb("VmHWM:"));
    }
    return 0;
}

// Runs program with args, returning the "name value" pairs it prints.
std::map<QString, double> runChild(const QString &program, const QStringList &args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw AppError(program + QStringLiteral(" failed"));
    const QStringList words =
        QString::fromUtf8(p.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
    std::map<QString, double> values;
    for (qsizetype i = 0; i + 1 < words.size(); i += 2)
        values[words[i]] = words[i + 1].toDouble();
    return values;
}

// A fresh copy, on the disk before anything is timed: otherwise the copy's own write-back (a few
// hundred megabytes at 500,000 rows) runs during the timed work and lands on whichever side
// commits first.
void copyFresh(const QString &from, const QString &to) {
    QFile::remove(to);
    QFile copy(to);
    if (!QFile::copy(from, to) || !copy.open(QIODevice::ReadWrite) || ::fsync(copy.handle()) != 0)
        throw AppError(QStringLiteral("cannot copy to ") + to);
}

// Rows of the two databases' table whose columns differ (and rows one has and the other lacks),
// matched by exam number.
qint64 differences(const QString &ours, const QString &reference, const QString &table,
                   const QStringList &columns) {
    Raw db(ours);
    db.run(QStringLiteral("attach database '%1' as ref").arg(reference));
    QString differ;
    for (const QString &c : columns)
        differ += QStringLiteral(" or a.%1 is not b.%1").arg(c);
    return db.count(
        QStringLiteral("select count(*) from %1 a full join ref.%1 b on a.kh = b.kh where a.kh is "
                       "null or b.kh is null")
            .arg(table) +
        differ);
}

// What scoring writes in the paper's table, and every column of a sub-subject's table.
const QStringList ScoredColumns = {u"kgf"_s, u"bjdm"_s, u"zcj"_s, u"njmc"_s, u"bjmc"_s};
const QStringList SubSubjectColumns = {u"xm"_s,   u"bjdm"_s, u"kgf"_s,  u"zgf"_s,   u"zcj"_s, u"bjmc"_s,
                                       u"njmc"_s, u"da"_s,   u"gsbz"_s, u"zgfzc"_s, u"qk"_s};

// The page cache of the write floors: the one scoring itself works with (sqlitedb::BulkCache), so
// that the floor does not spill its pages mid-transaction at sizes where scoring does not, and
// stays a floor at every size.
const QString FloorCache = QStringLiteral("pragma cache_size = -65536");

const QString FloorUpdate = QStringLiteral(
    "update cj0 set kgf = (rowid % 997) * 0.5, bjdm = substr(kh, 3, 3), "
    "zcj = (rowid % 997) * 0.5 + coalesce(zgf, 0), njmc = rowid % 1000 + 1, bjmc = rowid % 50 + 1");

double best(const std::vector<double> &v) {
    return *std::min_element(v.begin(), v.end());
}

// The ratio of two measures taken in the same runs: of the best times, and the median of the
// run-by-run ratios (each run measures both sides back to back, so a load that comes and goes
// hits both sides of a run alike).
struct Ratio {
    double best, median;
};
Ratio ratio(const std::vector<double> &ours, const std::vector<double> &theirs) {
    std::vector<double> each;
    for (std::size_t i = 0; i < ours.size(); ++i)
        each.push_back(ours[i] / theirs[i]);
    return {best(ours) / best(theirs), bench::median(each)};
}

// One line: best and median time, µs per row of the best, and optionally a ratio to another line.
void line(const char *name, const std::vector<double> &ms, int rows, const char *against = nullptr,
          const Ratio &r = {}) {
    std::printf("  %-26s %9.1f ms (median %9.1f) %6.2f us/row", name, best(ms), bench::median(ms),
                best(ms) * 1000.0 / rows);
    if (against)
        std::printf("   %s %.2f best, %.2f median", against, r.best, r.median);
    std::printf("\n");
}

// The measures of one size, each one value a run.
struct SizeRuns {
    std::vector<double> ours, again, ranks, read, ref, floor, combined, combinedAgain, combinedFloor,
        combinedRef;
    long oursKib = 0, refKib = 0;
    bench::Load load;
};

// The whole benchmark: each size measured in turn, then the growth from 50,000 to 500,000 rows;
// met() says whether every goal was.
class ScoringBench {
public:
    ScoringBench(int runsWanted, bool withCombined)
        : m_runsWanted(runsWanted), m_withCombined(withCombined),
          m_self(QCoreApplication::applicationFilePath()),
          m_reference(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_scoring_ref")) {
        for (const QString &name : AnswerComboNames()) {
            m_codes += LettersToCode(name);
            m_columns += (m_columns.isEmpty() ? QString() : QStringLiteral(", ")) + sql::quoteIdent(name);
        }
    }

    bool met() const { return m_met; }

    void measureSize(int rows) {
        buildGrade(plainAt(rows), rows);
        if (m_withCombined) {
            copyFresh(plainAt(rows), combinedAt(rows));
            makeCombined(combinedAt(rows));
        }
        // A small size's runs are short, so that one slow moment of a busy machine weighs more:
        // it takes more of them.
        const int runs = rows < 20000 ? std::max(m_runsWanted, 11) : m_runsWanted;
        SizeRuns m;
        m.load = bench::loadNow();
        for (int run = 0; run < runs; ++run) {
            // The two sides take turns going first, so neither always meets a cold cache.
            if (run % 2) {
                runReference(rows, m);
                runOurs(rows, m);
            } else {
                runOurs(rows, m);
                runReference(rows, m);
            }
            if (const qint64 d = differences(path("ours.db"), path("ref.db"), u"cj0"_s, ScoredColumns);
                d != 0)
                throw AppError(QStringLiteral("%1 rows differ from the reference").arg(d));
            m.floor.push_back(writeFloor(plainAt(rows), false));
            if (!m_withCombined)
                continue;
            m.load = m.load.max(bench::loadNow());
            runCombined(rows, m);
            m.load = m.load.max(bench::loadNow());
        }
        report(rows, runs, m);
    }

    // Growth in turn: each 500,000-row scoring against ten 50,000-row scorings run back to back
    // (taking turns at going first), so that both sides of a ratio span about the same stretch of
    // time and a machine that is slower for a while (a shared host) slows both alike; the ratio is
    // the larger time over the mean of the ten, the median counts.
    void measureGrowth() {
        std::printf("\n50,000 -> 500,000 rows (10 x the rows), in turn\n");
        bench::Load load = bench::loadNow();
        goal("scoring time grows",
             growth(
                 "plain", [this](int rows) { return plainAt(rows); }, load),
             11.0, load);
        if (m_withCombined)
            goal("combined paper time grows",
                 growth(
                     "combined", [this](int rows) { return combinedAt(rows); }, load),
                 11.0, load);
    }

private:
    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }
    // Each size's databases stay for the growth runs at the end.
    QString plainAt(int rows) const { return m_dir.filePath(QStringLiteral("plain-%1.db").arg(rows)); }
    QString combinedAt(int rows) const { return m_dir.filePath(QStringLiteral("combined-%1.db").arg(rows)); }

    void goal(const char *what, double value, double most, const bench::Load &load) {
        const bool ok = value <= most;
        std::printf("  goal: %-44s %6.2f (at most %.2f) %s  (%s)\n", what, value, most, ok ? "met" : "MISSED",
                    bench::loadText(load).c_str());
        m_met = m_met && ok;
    }

    std::map<QString, double> runOursChild(const char *kind) {
        return runChild(m_self, {QStringLiteral("--child"), QLatin1String(kind), path("ours.db")});
    }
    std::map<QString, double> runReferenceChild(bool combined) {
        QStringList args = {path("ref.db"), QString::number(ClassStart), QString::number(ClassLength),
                            m_codes, m_columns};
        if (combined)
            args << u"combined"_s;
        return runChild(m_reference, args);
    }

    void runOurs(int rows, SizeRuns &m) {
        copyFresh(plainAt(rows), path("ours.db"));
        auto o = runOursChild("plain");
        m.ours.push_back(o[u"ms"_s]);
        m.again.push_back(o[u"again"_s]);
        m.ranks.push_back(o[u"ranks"_s]);
        m.read.push_back(o[u"read"_s]);
        m.oursKib = std::max(m.oursKib, long(o[u"rss_kib"_s]));
    }

    void runReference(int rows, SizeRuns &m) {
        copyFresh(plainAt(rows), path("ref.db"));
        auto r = runReferenceChild(false);
        m.ref.push_back(r[u"ms"_s]);
        m.refKib = std::max(m.refKib, long(r[u"rss_kib"_s]));
    }

    // The combined paper: ours, the C reference (the paper's table and every column of the four
    // sub-subject tables compared), and its write floor.
    void runCombined(int rows, SizeRuns &m) {
        copyFresh(combinedAt(rows), path("ours.db"));
        auto c = runOursChild("combined");
        m.combined.push_back(c[u"ms"_s]);
        m.combinedAgain.push_back(c[u"again"_s]);
        copyFresh(combinedAt(rows), path("ref.db"));
        m.combinedRef.push_back(runReferenceChild(true)[u"ms"_s]);
        qint64 d = differences(path("ours.db"), path("ref.db"), u"cj0"_s, ScoredColumns);
        for (int s = 1; s <= SubSubjects; ++s)
            d += differences(path("ours.db"), path("ref.db"), QStringLiteral("cj%1").arg(s),
                             SubSubjectColumns);
        if (d != 0)
            throw AppError(QStringLiteral("%1 rows of the combined paper differ from the reference").arg(d));
        m.combinedFloor.push_back(writeFloor(combinedAt(rows), true));
    }

    // The write floor on a fresh copy of database: the UPDATE, and for a combined paper one
    // INSERT ... SELECT into each sub-subject table, in one transaction.
    double writeFloor(const QString &database, bool combined) {
        copyFresh(database, path("floor.db"));
        return bench::millis([&] {
            Raw db(path("floor.db"));
            db.run(FloorCache);
            db.run(QStringLiteral("begin"));
            db.run(FloorUpdate);
            for (int s = 1; combined && s <= SubSubjects; ++s)
                db.run(QStringLiteral("insert into cj%1 (kh, bjdm, kgf, da, zgf, zcj, njmc, bjmc) "
                                      "select kh, substr(kh, 3, 3), (rowid % 97) * 0.5, "
                                      "substr(da, %2, 25), cast(substr(zgfzc, %3, 2) as real), "
                                      "(rowid % 97) * 0.5 + 10, rowid % 1000 + 1, rowid % 50 + 1 "
                                      "from cj0 where gsbz in ('A卷', 'B卷')")
                           .arg(s)
                           .arg(25 * (s - 1) + 1)
                           .arg(2 * (s - 1) + 1));
            db.run(QStringLiteral("commit"));
        });
    }

    void report(int rows, int runs, const SizeRuns &m) {
        std::printf("\n%d rows (%d runs), results equal to the reference's\n", rows, runs);
        line("scoring + ranking", m.ours, rows);
        line("C reference (sqlite3)", m.ref, rows, "ours/reference", ratio(m.ours, m.ref));
        line("write floor (1 UPDATE)", m.floor, rows, "ours/floor", ratio(m.ours, m.floor));
        line("rescoring, key unchanged", m.again, rows);
        line("ranking alone, unchanged", m.ranks, rows);
        line("plain read", m.read, rows, "rescore/read", ratio(m.again, m.read));
        if (m_withCombined) {
            line("combined paper", m.combined, rows);
            line("combined write floor", m.combinedFloor, rows, "ours/floor",
                 ratio(m.combined, m.combinedFloor));
            line("combined C reference", m.combinedRef, rows, "ours/reference",
                 ratio(m.combined, m.combinedRef));
            line("combined, rescoring", m.combinedAgain, rows);
        }
        std::printf("  peak RSS ours %ld KiB, reference %ld KiB, ratio %.2f\n", m.oursKib, m.refKib,
                    double(m.oursKib) / double(m.refKib));
        goal("scoring / C reference", ratio(m.ours, m.ref).median, 1.5, m.load);
        if (m_withCombined)
            goal("combined paper / its write floor", ratio(m.combined, m.combinedFloor).median, 2.0, m.load);
        std::fflush(stdout);
    }

    // The median over GrowthRuns of one 500,000-row scoring over the mean of ten 50,000-row ones.
    double growth(const char *kind, const std::function<QString(int)> &database, bench::Load &load) {
        const auto timeAt = [&](int rows) {
            copyFresh(database(rows), path("ours.db"));
            return runOursChild(kind)[u"ms"_s];
        };
        const auto tenSmall = [&] {
            double sum = 0;
            for (int i = 0; i < 10; ++i)
                sum += timeAt(50000);
            return sum / 10;
        };
        std::vector<double> ratios;
        for (int run = 0; run < GrowthRuns; ++run) {
            double large = 0, small = 0;
            if (run % 2 == 0) {
                large = timeAt(500000);
                small = tenSmall();
            } else {
                small = tenSmall();
                large = timeAt(500000);
            }
            ratios.push_back(large / small);
            load = load.max(bench::loadNow());
        }
        std::printf("  %-26s ratios", kind);
        for (double r : ratios)
            std::printf(" %.2f", r);
        std::printf("\n");
        return bench::median(ratios);
    }

    const int m_runsWanted;
    const bool m_withCombined;
    const QString m_self, m_reference;
    QString m_codes, m_columns;
    QTemporaryDir m_dir;
    bool m_met = true;
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() == 4 && args[1] == QLatin1String("--child"))
            return child(args[2], args[3]);
        QVector<int> sizes;
        int runsWanted = bench::MinRuns;
        bool withCombined = true;
        for (qsizetype i = 1; i < args.size(); ++i) {
            if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
                runsWanted = std::max(bench::MinRuns, args[++i].toInt());
            else if (args[i] == QLatin1String("--plain"))
                withCombined = false;
            else
                sizes.append(std::max(1, args[i].toInt()));
        }
        if (sizes.isEmpty())
            sizes = {5000, 50000, 500000};

        std::printf("SQLite %s; %d questions; times include the commit; best and median of the runs, "
                    "ratios of the best times and the median of the ratios run by run\n",
                    sqlite3_libversion(), Questions);
        ScoringBench scoring(runsWanted, withCombined);
        for (int rows : sizes)
            scoring.measureSize(rows);
        if (sizes.contains(50000) && sizes.contains(500000))
            scoring.measureGrowth();
        bench::printLoad();
        if (!scoring.met())
            return 1;
    } catch (const AppError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
