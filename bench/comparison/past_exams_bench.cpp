// Builds the past-exam comparison table LCzcj over 5 exams × 9 subjects (the total and 8 subjects)
// × 2,000 examinees beside one plain SQL join that reads the same 45 tables into one table of the
// same shape, and compares every value of the two. Goal: at most 2 times the join (median of 11 runs
// taken in turn: each run is short, so a few more keep one slow disk flush from deciding). Exits 1 when a
// step fails, a value differs or the goal is missed.
//
// bench_past_exams [examinees]   (default 2000)
#include "bench/support/bench.h"
#include "data/sql.h"
#include "data/tables.h"
#include "stats/summaries/past_exams.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {
constexpr int Exams = 5;
constexpr int Subjects = 8;
constexpr int Runs = 11;
constexpr double Goal = 2.0;

void buildExam(const QString &path, int examinees, int seed) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_exam"));
        db.setDatabaseName(path);
        if (!db.open())
            std::exit(1);
        sql::Transaction transaction(db);
        QStringList tables = {QStringLiteral("zcj")};
        for (int k = 1; k <= Subjects; ++k)
            tables << QStringLiteral("cj%1").arg(k);
        for (const QString &t : tables) {
            sql::exec(db, QStringLiteral("create table %1 (kh varchar(20) primary key, xm varchar(10), bjdm "
                                         "varchar(10), zcj float, bjmc integer, njmc integer)")
                              .arg(t));
            QSqlQuery insert =
                sql::prepare(db, QStringLiteral("insert into %1 values (?, ?, ?, ?, ?, ?)").arg(t));
            for (int i = 0; i < examinees; ++i) {
                insert.addBindValue(QStringLiteral("2026%1").arg(i, 6, 10, QLatin1Char('0')));
                insert.addBindValue(QStringLiteral("考生%1").arg(i));
                insert.addBindValue(QStringLiteral("%1").arg(i % 20 + 1, 2, 10, QLatin1Char('0')));
                insert.addBindValue((i * 7 + seed) % 150);
                insert.addBindValue(i % 100 + 1);
                insert.addBindValue(i + 1);
                sql::exec(insert);
            }
        }
        transaction.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_exam"));
}
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int examinees = argc > 1 ? std::atoi(argv[1]) : 2000;
    QTemporaryDir home;
    if (examinees <= 0 || !home.isValid())
        return 2;
    qputenv("TESSARINE_HOME", home.path().toUtf8());
    try {
        QVector<ReportExam> exams;
        for (int e = 1; e <= Exams; ++e) {
            const QString name = QStringLiteral("考试%1").arg(e);
            const QString path = pastExamDatabase(name, QStringLiteral("1"));
            QDir().mkpath(QFileInfo(path).path());
            buildExam(path, examinees, e);
            exams.append({name, path});
        }
        QVector<ReportSubject> subjects = {{tables::Total, TotalEntry}};
        for (int k = 1; k <= Subjects; ++k)
            subjects.append({QStringLiteral("cj%1").arg(k), QStringLiteral("科目%1").arg(k)});

        QSqlDatabase sys = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_sys"));
        sys.setDatabaseName(home.filePath(QStringLiteral("sysdata.db")));
        if (!sys.open())
            return 1;

        // The same rows by one join, as a user would write it: every exam attached, the first
        // exam's merged table left-joined with every table of every exam on the exam number.
        QString columns = QStringLiteral("b.kh, b.xm, b.bjdm");
        QString from = QStringLiteral(" from e1.zcj b");
        int n = 0;
        for (int e = 1; e <= Exams; ++e) {
            for (const ReportSubject &s : subjects) {
                const QString t = QStringLiteral("t%1").arg(++n);
                columns += QStringLiteral(", %1.zcj, %1.njmc, %1.bjmc").arg(t);
                from += QStringLiteral(" left join e%1.%2 %3 on %3.kh = b.kh").arg(e).arg(s.table, t);
            }
        }

        // Both sides start without their result table (dropping the last one is not timed).
        const auto dropOurs = [&] { sql::exec(sys, QStringLiteral("drop table if exists LCzcj")); };
        const auto dropJoined = [&] { sql::exec(sys, QStringLiteral("drop table if exists joined")); };
        bool filled = true;
        const auto times = bench::inTurn(
            Runs, dropOurs,
            [&] {
                createReportTable(sys, exams, subjects);
                filled &=
                    fillReportTable(sys, exams, subjects, {}, QStringLiteral("高一"), [](const QString &m) {
                        std::fprintf(stderr, "%s\n", m.toUtf8().constData());
                        return false;
                    });
            },
            dropJoined,
            [&] {
                std::vector<std::unique_ptr<sql::Attachment>> attached;
                for (int e = 1; e <= Exams; ++e)
                    attached.push_back(std::make_unique<sql::Attachment>(sys, exams[e - 1].path,
                                                                         QStringLiteral("e%1").arg(e)));
                sql::exec(sys, QStringLiteral("create table joined as select ") + columns + from);
            });
        // The last run left both tables: every value compared, row by row in exam-number order.
        QSqlQuery ours = sql::exec(sys, QStringLiteral("select * from LCzcj order by 1"));
        QSqlQuery plain = sql::exec(sys, QStringLiteral("select * from joined order by 1"));
        qint64 differing = 0, rows = 0;
        while (true) {
            const bool a = ours.next(), b = plain.next();
            if (a != b) {
                ++differing;
                break;
            }
            if (!a)
                break;
            ++rows;
            const int width = ours.record().count();
            if (width != plain.record().count()) {
                ++differing;
                continue;
            }
            for (int c = 0; c < width; ++c) {
                if (ours.value(c).toString() != plain.value(c).toString()) {
                    ++differing;
                    break;
                }
            }
        }
        std::printf("comparison report: %d exams x %d subjects x %d examinees\n", Exams, int(subjects.size()),
                    examinees);
        bool ok = filled && rows == examinees;
        ok &= bench::same("LCzcj rows against the plain join", differing);
        ok &= bench::goal("comparison report", times, Goal);
        bench::printLoad();
        return ok ? 0 : 1;
    } catch (const AppError &e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}
