// Scoring benchmark: a temporary grade database with one subject of 100 questions and N marked
// rows (50,000 unless given), scored and ranked by InsertCJBdate, beside the database's own floor:
// reading the same rows and writing the same columns back unchanged in one transaction.
#include "data/sql.h"
#include "reading/answer_key.h"
#include "reading/ranks.h"
#include "reading/score_tables.h"
#include "reading/scoring.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Questions = 100;

const QVector<TElement> kElements = {{GradeElement, 2}, {ClassElement, 2}, {SequenceElement, 3}};

void makeKey(const QSqlDatabase &db, QChar paper, QRandomGenerator &random, bool combined) {
    const QString table = keyTableName(QStringLiteral("0"), paper);
    if (!hasTable(db, table) && !creatTable(db, table))
        throw AppError(QStringLiteral("cannot create ") + table);
    sql::exec(db, QStringLiteral("delete from \"%1\"").arg(table));
    QString cols = QStringLiteral("th, da, df, bff, dxkmid");
    QString marks = QStringLiteral("?, ?, ?, ?, ?");
    for (const QString &name : AnswerComboNames()) {
        cols += QStringLiteral(", \"%1\"").arg(name);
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
        insert.bindValue(at++, combined ? QVariant(QString::number(1 + (th - 1) / 25)) : QVariant());
        for (double s : keyRowScores(letters, df, bff))
            insert.bindValue(at++, s);
        sql::exec(insert);
    }
}

void fillRows(const QSqlDatabase &db, int rows, QRandomGenerator &random) {
    const QString codes = QStringLiteral("ABCDEABCDEABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_.>");
    sql::Transaction t(db);
    QSqlQuery insert =
        sql::prepare(db, QStringLiteral("insert into cj0 (kh, gsbz, da, zgf, zgfzc) values (?, ?, ?, ?, ?)"));
    for (int i = 0; i < rows; ++i) {
        QString da(Questions, Qt::Uninitialized);
        for (QChar &c : da)
            c = codes[random.bounded(int(codes.size()))];
        const bool absent = i % 97 == 0;
        insert.bindValue(0, QStringLiteral("01%1%2")
                                .arg(i / 1000 % 100, 2, 10, QLatin1Char('0'))
                                .arg(i % 1000, 3, 10, QLatin1Char('0')));
        insert.bindValue(1, absent  ? QStringLiteral("缺考")
                            : i % 2 ? QStringLiteral("B卷")
                                    : QStringLiteral("A卷"));
        insert.bindValue(2, absent ? QString() : da);
        insert.bindValue(3, absent ? 0 : random.bounded(60));
        insert.bindValue(4, QStringLiteral("%1%2%3")
                                .arg(random.bounded(10, 30))
                                .arg(random.bounded(10, 30))
                                .arg(random.bounded(10, 30)));
        sql::exec(insert);
    }
    t.commit();
}

// The floor: every row scoring reads, read; every column scoring writes (scores, class code,
// ranks), written back unchanged; one transaction, one prepared statement.
void readWriteBack(const QSqlDatabase &db) {
    sql::Transaction t(db);
    struct Row {
        qint64 rowid;
        QString kh, da, zgfzc, gsbz;
        QVariant zgf, kgf, bjdm, zcj, njmc, bjmc;
    };
    QVector<Row> rows;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.exec(QStringLiteral("select rowid, kh, da, zgf, zgfzc, gsbz, kgf, bjdm, zcj, njmc, bjmc from cj0"));
        while (q.next())
            rows.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                         q.value(4).toString(), q.value(5).toString(), q.value(3), q.value(6), q.value(7),
                         q.value(8), q.value(9), q.value(10)});
    }
    QSqlQuery update = sql::prepare(
        db, QStringLiteral("update cj0 set kgf = ?, bjdm = ?, zcj = ?, njmc = ?, bjmc = ? where rowid = ?"));
    for (const Row &r : rows) {
        update.bindValue(0, r.kgf);
        update.bindValue(1, r.bjdm);
        update.bindValue(2, r.zcj);
        update.bindValue(3, r.njmc);
        update.bindValue(4, r.bjmc);
        update.bindValue(5, r.rowid);
        sql::exec(update);
    }
    t.commit();
}

template <typename F> double millis(F &&f) {
    QElapsedTimer timer;
    timer.start();
    f();
    return double(timer.nsecsElapsed()) / 1e6;
}

double best(const QVector<double> &times) {
    return *std::min_element(times.begin(), times.end());
}

// A fresh grade database in dir with the keys and rows every run uses (same seed, same data).
QSqlDatabase freshGrade(const QTemporaryDir &dir, int run, int rows, bool combined) {
    const QString name = QStringLiteral("bench%1").arg(run);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(dir.filePath(name + QStringLiteral(".db")));
    if (!db.open())
        throw AppError(QStringLiteral("cannot open the database"));
    QRandomGenerator random(2026);
    if (!CreatCjkTablb(db, QStringLiteral("0")))
        throw AppError(CreateScoreTableFailed);
    makeKey(db, QLatin1Char('A'), random, combined);
    makeKey(db, QLatin1Char('B'), random, combined);
    fillRows(db, rows, random);
    return db;
}

void closeGrade(QSqlDatabase &db) {
    const QString name = db.connectionName();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 50000;
    const ScoringSubject plain{QStringLiteral("0"), false, false};
    const ScoringSubject combined{QStringLiteral("0"), true, true};
    try {
        QTemporaryDir dir;
        QVector<double> floorFresh, scoreFirst, floorScored, scoreAgain, ranksOnly, combinedFirst,
            combinedAgain;
        QString version;
        for (int run = 0; run < 3; ++run) {
            QSqlDatabase db = freshGrade(dir, run, rows, false);
            version = sql::scalar(db, QStringLiteral("select sqlite_version()")).toString();
            floorFresh.append(millis([&] { readWriteBack(db); }));
            scoreFirst.append(millis([&] { InsertCJBdate(db, plain, kElements); }));
            floorScored.append(millis([&] { readWriteBack(db); }));
            scoreAgain.append(millis([&] { InsertCJBdate(db, plain, kElements); }));
            sql::exec(db, QStringLiteral("update cj0 set njmc = null, bjmc = null"));
            ranksOnly.append(millis([&] {
                sql::Transaction t(db);
                rankScoreTable(db, QStringLiteral("0"));
                t.commit();
            }));
            closeGrade(db);

            db = freshGrade(dir, 10 + run, rows, true);
            combinedFirst.append(millis([&] { InsertCJBdate(db, combined, kElements); }));
            combinedAgain.append(millis([&] { InsertCJBdate(db, combined, kElements); }));
            closeGrade(db);
        }
        std::printf(
            "SQLite %s, %d rows of %d questions (half paper A, half B, ~1%% absent), best of 3 runs\n",
            qPrintable(version), rows, Questions);
        std::printf("unscored rows (as marking leaves them):\n");
        std::printf("  floor: read + write back unchanged  %8.1f ms\n", best(floorFresh));
        std::printf("  scoring + ranking                   %8.1f ms   ratio %.2f\n", best(scoreFirst),
                    best(scoreFirst) / best(floorFresh));
        std::printf("scored rows (scoring again):\n");
        std::printf("  floor: read + write back unchanged  %8.1f ms\n", best(floorScored));
        std::printf("  scoring + ranking                   %8.1f ms   ratio %.2f\n", best(scoreAgain),
                    best(scoreAgain) / best(floorScored));
        std::printf("both ranks of every row from empty    %8.1f ms\n", best(ranksOnly));
        std::printf("combined paper, 4 sub-subjects of 25 questions (4 more tables of %d rows):\n", rows);
        std::printf("  first scoring                       %8.1f ms\n", best(combinedFirst));
        std::printf("  scoring again                       %8.1f ms\n", best(combinedAgain));
    } catch (const AppError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
