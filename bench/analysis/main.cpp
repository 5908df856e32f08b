// Analysis benchmark. Builds a grade database of N examinees (50,000 unless given) on papers A and
// B with 100 questions each, in 100 classes, and measures, each side several times in turn (the
// median of the run-by-run ratios counts):
//   - createZDL, the per-question table of both papers written to ZDL, against a plain program on
//     the sqlite3 API reading the same rows and counting each question's answer codes; every count,
//     right rate and key of ZDL must equal the reference's (the key letters build() wrote); goal:
//     at most 3 x the reference (which writes no table);
//   - insertFSD, the band table of every class with the default bands, against one grouping
//     statement; every count of FSD must equal the statement's; goal: at most 2 x the statement.
// The grade database is kept as the program keeps one, with a write-ahead log, so that the tables
// are stored as the program stores them. A run takes tens of milliseconds, so that one slow moment
// of a busy machine weighs more: each side runs 11 times unless told (at least 5).
// bench_analysis [rows] [runs]; exits 1 when a table differs or a goal is missed.
#include "bench/support/bench.h"
#include "data/sql.h"
#include "data/tables.h"
#include "data/tdm.h"
#include "reading/answer_key.h"
#include "reading/score_tables.h"
#include "stats/analysis/result_analysis.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int Questions = 100;

const char Codes[] = "ABCDEHPIFJLGKMNOQ._>";

// The key letters build() writes for question q (1-based): AB on every tenth, else one of A to D.
QString keyLetters(int q) {
    return q % 10 == 0 ? u"AB"_s : QString(QChar(u'A' + q % 4));
}

void build(const QSqlDatabase &db, int rows) {
    QRandomGenerator random(18);
    QString error;
    if (!CreatCjkTablb(db, u"0"_s, &error))
        throw AppError(error);
    sql::Transaction transaction(db);
    for (QChar paper : {u'A', u'B'}) {
        const QString table = tables::key(u"0"_s, paper);
        if (!creatTable(db, table))
            throw AppError(u"cannot create "_s + table);
        QSqlQuery key = sql::prepare(db, u"insert into \"%1\"(th, DA) values (?, ?)"_s.arg(table));
        for (int q = 1; q <= Questions; ++q) {
            key.addBindValue(q);
            key.addBindValue(keyLetters(q));
            sql::exec(key);
        }
    }
    QSqlQuery insert =
        sql::prepare(db, u"insert into cj0(kh, xm, bjdm, gsbz, da, zcj) values (?,?,?,?,?,?)"_s);
    for (int i = 0; i < rows; ++i) {
        QString da(Questions, u'.');
        for (int q = 0; q < Questions; ++q)
            da[q] = QLatin1Char(Codes[random.bounded(int(sizeof(Codes) - 1))]);
        insert.addBindValue(u"%1"_s.arg(i, 8, 10, QLatin1Char('0')));
        insert.addBindValue(u"考生"_s);
        insert.addBindValue(u"%1"_s.arg(i % 100, 3, 10, QLatin1Char('0')));
        insert.addBindValue(i % 2 == 0 ? u"A卷"_s : u"B卷"_s);
        insert.addBindValue(da);
        insert.addBindValue(double(random.bounded(1500)) / 10.0);
        sql::exec(insert);
    }
    transaction.commit();
}

// The per-question table's reference: a plain program on the sqlite3 API reading the same rows
// and counting each paper's answer codes question by question (codes taken as capitals), and the
// right answers against the key letters' code.
struct CodeCounts {
    // [paper][question][code]
    std::vector<std::array<std::array<qint64, 128>, Questions>> counts =
        std::vector<std::array<std::array<qint64, 128>, Questions>>(2);
    qint64 papers[2] = {0, 0};
};

CodeCounts countCodes(sqlite3 *db) {
    CodeCounts out;
    for (auto &paper : out.counts)
        for (auto &question : paper)
            question.fill(0);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT gsbz, da FROM cj0 WHERE gsbz IN ('A卷', 'B卷')", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const auto *paper = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        const std::size_t p = paper[0] == 'A' ? 0 : 1;
        ++out.papers[p];
        const auto *da = sqlite3_column_text(st, 1);
        const int length = std::min(sqlite3_column_bytes(st, 1), Questions);
        for (int q = 0; q < length; ++q) {
            const unsigned char c = da[q];
            if (c < 128)
                ++out.counts[p][std::size_t(q)][std::size_t(std::toupper(c))];
        }
    }
    sqlite3_finalize(st);
    return out;
}

// The 15 count columns of ZDL and the answer code each counts (mask A 1, B 2, C 4, D 8 over
// 0x40, with AB written H and AC written P), spelled out here so the check does not lean on the
// code under test.
struct CountColumn {
    const char *title;
    const char *letters;
    char code;
};
const CountColumn CountColumns[] = {
    {"答A人数", "A", 'A'},     {"答B人数", "B", 'B'},     {"答C人数", "C", 'C'},
    {"答D人数", "D", 'D'},     {"答AB人数", "AB", 'H'},   {"答AC人数", "AC", 'P'},
    {"答AD人数", "AD", 'I'},   {"答BC人数", "BC", 'F'},   {"答BD人数", "BD", 'J'},
    {"答CD人数", "CD", 'L'},   {"答ABC人数", "ABC", 'G'}, {"答ABD人数", "ABD", 'K'},
    {"答ACD人数", "ACD", 'M'}, {"答BCD人数", "BCD", 'N'}, {"答ABCD人数", "ABCD", 'O'},
};

// The code of a key's letters, from the table above; 0 for letters it does not hold.
char keyCode(const QString &letters) {
    for (const CountColumn &column : CountColumns)
        if (letters == QLatin1String(column.letters))
            return column.code;
    return 0;
}

// Cells of ZDL that differ from the reference's counts (each count, each right rate, each key).
qint64 zdlDifferences(const QSqlDatabase &db, const CodeCounts &ref) {
    qint64 differences = 0;
    QString columns;
    for (const CountColumn &column : CountColumns)
        columns += u", "_s + sql::quoteIdent(QString::fromUtf8(column.title));
    QSqlQuery zdl =
        sql::exec(db, u"SELECT \"题号\", \"答案\", \"正答率\""_s + columns + u" FROM ZDL ORDER BY ID"_s);
    int rows = 0;
    while (zdl.next()) {
        ++rows;
        const QString th = zdl.value(0).toString();
        const std::size_t p = th.startsWith(u'A') ? 0 : 1;
        const int q = th.mid(1).toInt() - 1;
        if (q < 0 || q >= Questions) {
            ++differences;
            continue;
        }
        const auto &codes = ref.counts[p][std::size_t(q)];
        const qint64 total = ref.papers[p];
        for (std::size_t i = 0; i < std::size(CountColumns); ++i) {
            const qint64 n = codes[std::size_t(CountColumns[i].code)];
            differences += zdl.value(int(3 + i)).toString().section(u'/', 0, 0).toLongLong() == n ? 0 : 1;
        }
        const QString key = keyLetters(q + 1);
        differences += zdl.value(1).toString() == key ? 0 : 1;
        const qint64 right = codes[std::size_t(keyCode(key))];
        const double rate = total > 0 ? double(right * 1000 / total) / 10.0 : 0;
        differences += std::abs(zdl.value(2).toDouble() - rate) < 1e-9 ? 0 : 1;
    }
    return differences + std::abs(rows - 2 * Questions);
}

// The band table's reference: one statement counting the totals of each class per band (below
// 30, 30 to 40 ... 90 to 100, 100 and above), as "class|band|count" lines.
const QString BandReference =
    u"SELECT bjdm, CASE WHEN zcj < 30 THEN 0 WHEN zcj >= 100 THEN 8 ELSE 1 + CAST((zcj - 30) / 10 AS "
    "INTEGER) END AS band, count(*) FROM cj0 WHERE zcj IS NOT NULL AND bjdm IS NOT NULL GROUP BY 1, 2"_s;

// Cells of FSD that differ from the reference's counts.
qint64 fsdDifferences(const QSqlDatabase &db) {
    std::map<std::pair<QString, int>, qint64> expected;
    QSqlQuery ref = sql::exec(db, BandReference);
    while (ref.next())
        expected[{ref.value(0).toString(), ref.value(1).toInt()}] = ref.value(2).toLongLong();
    qint64 differences = 0;
    QSqlQuery fsd = sql::exec(db, u"SELECT * FROM FSD"_s);
    int rows = 0;
    while (fsd.next()) {
        ++rows;
        const QString code = fsd.value(0).toString();
        for (int band = 0; band < 9; ++band) {
            const auto it = expected.find({code, band});
            differences +=
                fsd.value(1 + band).toLongLong() == (it == expected.end() ? 0 : it->second) ? 0 : 1;
        }
    }
    return differences + std::abs(rows - 100);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 50000;
    const int runs = bench::runsArgument(argc, argv, 2, 11);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"gradedata.db"_s);
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"bench"_s);
    db.setDatabaseName(file);
    if (!db.open())
        return 2;
    useGradeJournal(db);
    sqlite3 *raw = nullptr;
    bool met = true;
    try {
        sql::exec(
            db,
            u"CREATE TABLE ZDL (ID INTEGER, \"题号\" TEXT, \"答案\" TEXT, \"正答率\" REAL, "
            "\"答A人数\" TEXT, \"答B人数\" TEXT, \"答C人数\" TEXT, \"答D人数\" TEXT, \"答AB人数\" TEXT, "
            "\"答AC人数\" TEXT, \"答AD人数\" TEXT, \"答BC人数\" TEXT, \"答BD人数\" TEXT, \"答CD人数\" TEXT, "
            "\"答ABC人数\" TEXT, \"答ABD人数\" TEXT, \"答ACD人数\" TEXT, \"答BCD人数\" TEXT, "
            "\"答ABCD人数\" TEXT)"_s);
        build(db, rows);
        QStringList classes;
        for (int c = 0; c < 100; ++c)
            classes << u"%1"_s.arg(c, 3, 10, QLatin1Char('0'));
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK)
            throw AppError(u"cannot open the reference's connection"_s);

        std::printf("%d examinees x %d questions, 100 classes, %d runs in turn\n", rows, Questions, runs);
        CodeCounts counted;
        const bench::InTurn zdl = bench::inTurn(
            runs, [] {}, [&] { createZDL(db, u"0"_s, u"cj0"_s, {}); }, [] {},
            [&] { counted = countCodes(raw); });
        met = bench::same("per-question table against the counts", zdlDifferences(db, counted)) && met;
        met = bench::goal("per-question table / plain C counting", zdl, 3.0) && met;

        const bench::InTurn fsd = bench::inTurn(
            runs, [] {},
            [&] {
                insertFSD(db, u"cj0"_s, {100, 30, 10}, classes, {});
            },
            [] {},
            [&] {
                QSqlQuery q = sql::exec(db, BandReference);
                while (q.next()) {
                }
            });
        met = bench::same("band table against one statement", fsdDifferences(db)) && met;
        met = bench::goal("band table / one grouping statement", fsd, 2.0) && met;
        bench::printLoad();
    } catch (const AppError &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        sqlite3_close(raw);
        return 2;
    }
    sqlite3_close(raw);
    return met ? 0 : 1;
}
