/*
 * Computes standard scores, leaving the work per row to SQLite. readSums scans the score table
 * twice for the means and squared deviations of the grade and each class, planColumn turns them
 * into pairs of mean and σ, and writeClassTable stores the class pairs in a temporary table.
 * subjectStandardScores runs these in that order, then rebuilds bzfdk with one insert that joins
 * that table and calls zscore4, which must be installed on the same connection beforehand.
 */
#include "stats/scores/standard_scores.h"

#include "data/sql.h"
#include "data/sqlite_statement.h"
#include "data/tables.h"
#include "platform/long_run.h"
#include "platform/numbers.h"

#include <QScopeGuard>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zscores {

namespace {

// z rounded to four decimals, halves to the even neighbour as decided on its decimal text. Only a
// value near a tie needs that text; every other one rounds the same in binary.
double roundScore4(double z) {
    // For z = 1.23456, scaled is 12345.6 and its fraction lies 0.1 from a half, so plain rounding
    // gives 1.2346. For z = 0.12345, scaled is about 1234.5, and roundHalfEven settles it as
    // 0.1234.
    const double scaled = z * 10000.0;
    const double fraction = scaled - std::floor(scaled);
    if (std::abs(fraction - 0.5) > 1e-6)
        return std::round(scaled) / 10000.0;
    return numbers::roundHalfEven(z, 4);
}

} // namespace

// sd must not be zero. planColumn gives no pair where the values are all equal, and the NULL bound
// instead makes zscore4 return before it gets here.
double standardScore(double value, double mean, double sd) {
    return roundScore4((value - mean) / sd);
}

namespace {

// Whether a stored text is blank: nothing but white space (full-width and no-break spaces too, as
// QString::trimmed() counts them). A blank score counts nowhere and gets no standard score.
bool blankText(std::string_view text) {
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
    if (!ascii)
        return QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed().isEmpty();
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

bool blankText(sqlite3_value *v) {
    // The text must be fetched before its length: sqlite3_value_text may convert the value, and
    // sqlite3_value_bytes then gives the size of the converted form.
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return blankText(std::string_view(text ? text : "", std::size_t(sqlite3_value_bytes(v))));
}

void scoreFunction(sqlite3_context *context, int, sqlite3_value **args) {
    for (int i = 0; i < 3; ++i) {
        if (sqlite3_value_type(args[i]) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
    }
    // Without this test sqlite3_value_double would read blank text as 0, and a missing score would
    // get a standard score.
    if (sqlite3_value_type(args[0]) == SQLITE_TEXT && blankText(args[0])) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_double(context, standardScore(sqlite3_value_double(args[0]), sqlite3_value_double(args[1]),
                                                 sqlite3_value_double(args[2])));
}

} // namespace

void installScoreFunction(const QSqlDatabase &db) {
    sqlite3 *handle = sqlitedb::handleOf(db);
    // The fixed count of 3 lets scoreFunction index its arguments unchecked, since SQLite refuses
    // a call with another number.
    if (sqlite3_create_function_v2(handle, "zscore4", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   &scoreFunction, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(handle)));
}

Outcome subjectStandardScores(const QSqlDatabase &db, const QString &kmid,
                              const ZeroClassQuestion &askZeroClass) {
    LongRun quiet;
    return *subjectStandardScores(db, kmid, askZeroClass, quiet);
}

namespace {

// Progress of the single-subject run: the two passes, then the statement that writes bzfdk.
constexpr int SubjectSteps = 100, SubjectFirstPass = 15, SubjectRead = 30;
// SQLite's virtual-machine steps per row of the statement that writes bzfdk, for its progress.
constexpr qint64 SubjectStepsPerRow = 36;

} // namespace

std::optional<Outcome> subjectStandardScores(const QSqlDatabase &db, const QString &kmid,
                                             const ZeroClassQuestion &askZeroClass, LongRun &run) {
    // Two passes over the subject give the means and σ; bzfdk is then written in one statement,
    // so no row is held in memory, in one transaction.
    const QString source = tables::score(kmid);
    run.setRange(0, SubjectSteps);
    run.setValue(0);
    std::optional<Sums> sums;
    try {
        sums = readSums(db, source, {QStringLiteral("zcj")}, QStringLiteral("kh"), run, SubjectFirstPass);
    } catch (const DbError &e) {
        throw AppError(SubjectFillFailedMessage + QLatin1Char('\n') + e.message());
    }
    if (!sums)
        return std::nullopt;
    run.setValue(SubjectRead);
    QList<ColumnPlan> plans(1);
    // Questions about classes are asked here, before the transaction opens, so it does not wait on
    // the user. The outcome is only handed back: bzfdk is written whatever it is, with NULL scores
    // where the plan has no pair.
    const Outcome outcome = planColumn(*sums, 0, askZeroClass, plans[0]);
    installScoreFunction(db);
    // Declared before the transaction, so it runs after the commit or rollback. A rollback already
    // takes the temporary table away, hence "if exists".
    const auto dropClasses = qScopeGuard([&db] {
        QSqlQuery q(db);
        q.exec(QStringLiteral("drop table if exists temp.bzfdk_classes"));
    });
    sql::Transaction transaction(db);
    writeClassTable(db, QStringLiteral("bzfdk_classes"), *sums, plans);
    const qint64 rows = sums->grade.isEmpty() ? 0 : sums->grade[0].count + 1;
    const sqlitedb::RunWatch watch(sqlitedb::handleOf(db), run, SubjectRead, SubjectSteps - 1,
                                   rows * SubjectStepsPerRow / sqlitedb::RunWatch::Steps);
    try {
        sql::exec(db, QStringLiteral("drop table if exists bzfdk"));
        sql::exec(db, QStringLiteral("create table bzfdk (kh varchar(20), xm varchar(20), bjdm varchar(10), "
                                     "zcj float, njbzf float, bjbzf float, njmc integer, bjmc integer)"));
        // The two placeholders take the grade's mean and σ, in that order. The left join keeps
        // rows without a class pair, and trim() matches the trimmed codes readSums collected. For
        // zcj 85, a grade of 75 and 8 gives njbzf 1.25, and a class of 80 and 10 gives bjbzf 0.5.
        sql::exec(
            db,
            QStringLiteral("insert into bzfdk (kh, xm, bjdm, zcj, njbzf, bjbzf, njmc, bjmc) select a.kh, "
                           "a.xm, a.bjdm, a.zcj, zscore4(a.zcj, ?, ?), zscore4(a.zcj, c.m0, c.s0), "
                           "a.njmc, a.bjmc from ") +
                sql::quoteIdent(source) +
                QStringLiteral(" as a left join temp.bzfdk_classes as c on c.bjdm = trim(a.bjdm) "
                               "order by a.kh"),
            {planned(plans[0].grade, false), planned(plans[0].grade, true)});
    } catch (const DbError &) {
        // A stop interrupts the statement and the transaction rolls back: bzfdk stays as it was.
        if (watch.stopped())
            return std::nullopt;
        throw;
    }
    transaction.commit();
    run.setValue(SubjectSteps);
    return outcome;
}

std::optional<Sums> readSums(const QSqlDatabase &db, const QString &source, const QStringList &fields,
                             const QString &order, LongRun &run, int passSteps) {
    // The highest rowid serves as the row count, for the progress only; gaps make it too high. The
    // lower limit of 1 avoids a division by zero for an empty table.
    const qint64 expected = std::max<qint64>(
        1, sql::scalar(db, QStringLiteral("select max(rowid) from ") + sql::quoteIdent(source)).toLongLong());
    Sums sums;
    sums.grade.resize(fields.size());
    QStringList selected;
    for (const QString &f : fields)
        selected << sql::quoteIdent(f);
    sqlitedb::Statement read(sqlitedb::handleOf(db), QStringLiteral("select trim(bjdm), ") +
                                                         selected.join(QStringLiteral(", ")) +
                                                         QStringLiteral(" from ") + sql::quoteIdent(source) +
                                                         QStringLiteral(" order by ") + order);
    std::unordered_map<std::string, int> classIndex;
    const int columns = int(fields.size());
    // The second pass needs the final count and sum, since addSquare measures from mean(). Scores
    // 70, 80 and 90 give mean 80 in the first pass and squares 100 + 0 + 100 in the second, so σ
    // is the root of 200 / 3, about 8.165.
    for (int pass = 0; pass < 2; ++pass) {
        std::string last;
        int lastClass = -1;
        qint64 row = 0;
        while (read.next()) {
            if (++row % 65536 == 0) {
                // With 200000 expected rows and 15 steps a pass, row 65536 reports 4 in the first
                // pass and 19 in the second. The min holds the value within the pass when the
                // estimate is too low.
                run.setValue(pass * passSteps + int(std::min<qint64>(row, expected) * passSteps / expected));
                if (run.cancelRequested()) {
                    read.reset();
                    return std::nullopt;
                }
            }
            int at = -1;
            const std::string_view code = read.text(0);
            if (code.data() && !code.empty()) {
                if (lastClass >= 0 && code == last) {
                    at = lastClass;
                } else {
                    last.assign(code);
                    const auto found = classIndex.find(last);
                    if (found != classIndex.end()) {
                        at = found->second;
                    } else {
                        // classes and inClass grow together, so one index serves both; the third
                        // new class gets 2.
                        at = int(sums.classes.size());
                        classIndex.emplace(last, at);
                        sums.classes << QString::fromUtf8(code.data(), qsizetype(code.size()));
                        sums.inClass.append(QList<Moments>(columns));
                    }
                    lastClass = at;
                }
            }
            for (int c = 0; c < columns; ++c) {
                const int col = c + 1;
                if (read.isNull(col))
                    continue;
                // The same blank test as in zscore4, applied in both passes, so that the mean and
                // σ rest on the values that can get a score.
                if (sqlite3_column_type(read.get(), col) == SQLITE_TEXT && blankText(read.text(col)))
                    continue;
                const double v = read.real(col);
                if (pass == 0) {
                    sums.grade[c].add(v);
                    if (at >= 0)
                        sums.inClass[at][c].add(v);
                } else {
                    sums.grade[c].addSquare(v);
                    if (at >= 0)
                        sums.inClass[at][c].addSquare(v);
                }
            }
        }
    }
    return sums;
}

Outcome planColumn(const Sums &sums, int c, const ZeroClassQuestion &askZeroClass, ColumnPlan &plan) {
    plan.classes = QList<std::optional<std::pair<double, double>>>(sums.classes.size());
    const Moments &g = sums.grade[c];
    // spread is tested rather than σ, as rounding can leave a tiny σ for equal values: 0.1 three
    // times sums to 0.30000000000000004, whose third is not 0.1. A column without any score ends
    // here as well.
    if (g.count == 0 || !g.spread)
        return Outcome::GradeZeroSigma;
    plan.grade = std::make_pair(g.mean(), g.sd());
    for (qsizetype k = 0; k < sums.classes.size(); ++k) {
        const Moments &m = sums.inClass[k][c];
        // A class with a single score, or none, also has no spread and is asked about. After a
        // stop, the classes before it keep their pairs and the later ones stay empty.
        if (m.count == 0 || !m.spread) {
            if (!askZeroClass(sums.classes[k]))
                return Outcome::Stopped;
            continue;
        }
        plan.classes[k] = std::make_pair(m.mean(), m.sd());
    }
    return Outcome::Done;
}

QVariant planned(const std::optional<std::pair<double, double>> &v, bool sd) {
    if (!v)
        return QVariant(QMetaType(QMetaType::Double));
    return sd ? v->second : v->first;
}

void writeClassTable(const QSqlDatabase &db, const QString &name, const Sums &sums,
                     const QList<ColumnPlan> &plans) {
    // The temp prefix matters for the drop: without it, a main table of that name would be dropped
    // when no temporary one exists.
    const QString table = QStringLiteral("temp.") + sql::quoteIdent(name);
    sql::exec(db, QStringLiteral("drop table if exists ") + table);
    QStringList columns;
    for (qsizetype c = 0; c < plans.size(); ++c)
        columns << QStringLiteral("m%1 float, s%1 float").arg(c);
    sql::exec(db, QStringLiteral("create temp table ") + sql::quoteIdent(name) +
                      QStringLiteral(" (bjdm text primary key, ") + columns.join(QStringLiteral(", ")) +
                      QLatin1Char(')'));
    QSqlQuery insert = sql::prepare(
        db, QStringLiteral("insert into ") + table + QStringLiteral(" values (") +
                QStringList(1 + 2 * plans.size(), QStringLiteral("?")).join(u',') + QLatin1Char(')'));
    for (qsizetype k = 0; k < sums.classes.size(); ++k) {
        insert.bindValue(0, sums.classes[k]);
        for (qsizetype c = 0; c < plans.size(); ++c) {
            const auto &plan = plans[c].classes.value(k);
            // Column c sits at positions 1 + 2c and 2 + 2c, after the class code: c = 1 fills m1
            // and s1 at 3 and 4.
            insert.bindValue(int(1 + 2 * c), planned(plan, false));
            insert.bindValue(int(2 + 2 * c), planned(plan, true));
        }
        sql::exec(insert);
    }
}

} // namespace zscores
