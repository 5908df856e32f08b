// Analysis benchmark. Builds a grade database of N examinees (50,000 unless given) on papers A and
// B with 100 questions each, in 100 classes, and measures, best of three runs each:
//   - a plain read of the rows the per-question table reads (gsbz and da of every row);
//   - createZDL: the per-question table of both papers, written to ZDL (goal: at most 3 times the
//     read);
//   - insertFSD: the band table of every class with the default bands.
#include "data/sql.h"
#include "data/tables.h"
#include "reading/answer_key.h"
#include "reading/score_tables.h"
#include "stats/analysis/result_analysis.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr int Questions = 100;

const char Codes[] = "ABCDEHPIFJLGKMNOQ._>";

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
            key.addBindValue(q % 10 == 0 ? u"AB"_s : QString(QChar(u'A' + q % 4)));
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

double bestOfThree(const std::function<void()> &work) {
    double best = 1e300;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 50000;
    QTemporaryDir dir;
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"bench"_s);
    db.setDatabaseName(dir.filePath(u"gradedata.db"_s));
    if (!db.open())
        return 1;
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

        qsizetype chars = 0;
        const double read = bestOfThree([&] {
            QSqlQuery query(db);
            query.setForwardOnly(true);
            query.exec(u"SELECT gsbz, da FROM cj0"_s);
            chars = 0;
            while (query.next())
                chars += query.value(1).toString().size();
        });
        int written = 0;
        const double zdl = bestOfThree([&] { written = createZDL(db, u"0"_s, u"cj0"_s, {}).rows; });
        const double fsd = bestOfThree([&] { insertFSD(db, u"cj0"_s, {100, 30, 10}, classes, {}); });

        std::printf("%d examinees x %d questions (%lld answer codes read)\n", rows, Questions,
                    static_cast<long long>(chars));
        std::printf("plain read of the rows      %9.1f ms\n", read);
        std::printf("per-question table (%d rows) %8.1f ms  = %.2f x the read (goal <= 3)\n", written, zdl,
                    zdl / read);
        std::printf("band table (100 classes)    %9.1f ms  = %.2f x the read\n", fsd, fsd / read);
    } catch (const AppError &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
