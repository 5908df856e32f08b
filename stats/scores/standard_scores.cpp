#include "stats/scores/standard_scores.h"

#include "data/sql.h"
#include "data/sqlite_statement.h"
#include "data/tables.h"
#include "platform/numbers.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace zscores {

namespace {

struct Row {
    qint64 id = 0;
    QString classCode;
    std::optional<double> value;
    std::optional<double> gradeScore;
    std::optional<double> classScore;
};

std::optional<double> optionalNumber(const QVariant &v) {
    if (v.isNull() || v.toString().trimmed().isEmpty())
        return std::nullopt;
    return v.toDouble();
}

// z rounded to four decimals, halves to the even neighbour as decided on its decimal text. Only a
// value near a tie needs that text; every other one rounds the same in binary.
double roundScore4(double z) {
    const double scaled = z * 10000.0;
    const double fraction = scaled - std::floor(scaled);
    if (std::abs(fraction - 0.5) > 1e-6)
        return std::round(scaled) / 10000.0;
    return numbers::roundHalfEven(z, 4);
}

QVariant stored(const std::optional<double> &v) {
    return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::Double));
}

} // namespace

double standardScore(double value, double mean, double sd) {
    return roundScore4((value - mean) / sd);
}

namespace {

bool blankText(sqlite3_value *v) {
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(v));
    const int size = sqlite3_value_bytes(v);
    return std::all_of(text, text + size, [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

void scoreFunction(sqlite3_context *context, int, sqlite3_value **args) {
    for (int i = 0; i < 3; ++i) {
        if (sqlite3_value_type(args[i]) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
    }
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
    if (sqlite3_create_function_v2(handle, "zscore4", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   &scoreFunction, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(handle)));
}

std::optional<QList<std::optional<double>>> standardScores(const QList<std::optional<double>> &values) {
    QList<double> present;
    for (const std::optional<double> &v : values) {
        if (v)
            present.append(*v);
    }
    if (present.isEmpty() ||
        std::all_of(present.cbegin(), present.cend(), [&](double v) { return v == present.front(); }))
        return std::nullopt;
    double sum = 0;
    for (double v : std::as_const(present))
        sum += v;
    const double mean = sum / double(present.size());
    const double sd = *numbers::populationStdDev(present);
    QList<std::optional<double>> out;
    out.reserve(values.size());
    for (const std::optional<double> &v : values)
        out.append(v ? std::optional<double>(standardScore(*v, mean, sd)) : std::nullopt);
    return out;
}

namespace {

// The grade and class scores of rows, the class question asked for each class without spread.
// Returns nothing when the grade has no spread.
std::optional<Outcome> computeScores(QList<Row> &rows, const ZeroClassQuestion &askZeroClass) {
    QStringList classes; // in the order they first come
    QHash<QString, QList<qsizetype>> members;
    QList<std::optional<double>> values;
    values.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        values.append(rows[i].value);
        const QString &code = rows[i].classCode;
        if (code.isEmpty())
            continue;
        auto it = members.find(code);
        if (it == members.end()) {
            classes.append(code);
            it = members.insert(code, {});
        }
        it->append(i);
    }
    const auto grade = standardScores(values);
    if (!grade)
        return std::nullopt;
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i].gradeScore = (*grade)[i];
    for (const QString &code : std::as_const(classes)) {
        const QList<qsizetype> &indexes = members[code];
        QList<std::optional<double>> classValues;
        classValues.reserve(indexes.size());
        for (qsizetype i : indexes)
            classValues.append(rows[i].value);
        const auto scores = standardScores(classValues);
        if (!scores) {
            if (!askZeroClass(code))
                return Outcome::Stopped;
            continue;
        }
        for (qsizetype k = 0; k < indexes.size(); ++k)
            rows[indexes[k]].classScore = (*scores)[k];
    }
    return Outcome::Done;
}

} // namespace

Outcome writeStandardScores(const QSqlDatabase &db, const QString &table, const Target &target,
                            const ZeroClassQuestion &askZeroClass) {
    const QString t = sql::quoteIdent(table);
    QList<Row> rows;
    {
        QSqlQuery q = sql::exec(db, QStringLiteral("select rowid, bjdm, ") + sql::quoteIdent(target.column) +
                                        QStringLiteral(" from ") + t + QStringLiteral(" order by rowid"));
        while (q.next())
            rows.append({q.value(0).toLongLong(),
                         q.value(1).toString().trimmed(),
                         optionalNumber(q.value(2)),
                         {},
                         {}});
    }
    const std::optional<Outcome> outcome = computeScores(rows, askZeroClass);
    if (!outcome)
        return Outcome::GradeZeroSigma;

    sql::Transaction transaction(db);
    QSqlQuery update =
        sql::prepare(db, QStringLiteral("update ") + t + QStringLiteral(" set ") +
                             sql::quoteIdent(target.gradeColumn) + QStringLiteral(" = ?, ") +
                             sql::quoteIdent(target.classColumn) + QStringLiteral(" = ? where rowid = ?"));
    for (const Row &r : std::as_const(rows)) {
        update.bindValue(0, stored(r.gradeScore));
        update.bindValue(1, stored(r.classScore));
        update.bindValue(2, r.id);
        sql::exec(update);
    }
    transaction.commit();
    return *outcome;
}

Outcome subjectStandardScores(const QSqlDatabase &db, const QString &kmid,
                              const ZeroClassQuestion &askZeroClass) {
    // The rows are read once and bzfdk is written whole with its scores, in one transaction.
    QList<Row> rows;
    QList<QVariantList> copied;
    try {
        QSqlQuery q =
            sql::exec(db, QStringLiteral("select kh, xm, bjdm, zcj, njmc, bjmc from ") +
                              sql::quoteIdent(tables::score(kmid)) + QStringLiteral(" order by kh"));
        while (q.next()) {
            rows.append({0, q.value(2).toString().trimmed(), optionalNumber(q.value(3)), {}, {}});
            copied.append({q.value(0), q.value(1), q.value(2), q.value(3), q.value(4), q.value(5)});
        }
    } catch (const DbError &e) {
        throw AppError(SubjectFillFailedMessage + QLatin1Char('\n') + e.message());
    }
    const std::optional<Outcome> computed = computeScores(rows, askZeroClass);
    const Outcome outcome = computed.value_or(Outcome::GradeZeroSigma);
    sql::Transaction transaction(db);
    sql::exec(db, QStringLiteral("drop table if exists bzfdk"));
    sql::exec(db, QStringLiteral("create table bzfdk (kh varchar(20), xm varchar(20), bjdm varchar(10), "
                                 "zcj float, njbzf float, bjbzf float, njmc integer, bjmc integer)"));
    QSqlQuery insert =
        sql::prepare(db, QStringLiteral("insert into bzfdk (kh, xm, bjdm, zcj, njbzf, bjbzf, njmc, "
                                        "bjmc) values (?, ?, ?, ?, ?, ?, ?, ?)"));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QVariantList &c = copied[i];
        const bool scored = outcome != Outcome::GradeZeroSigma;
        const QVariantList values{c[0],
                                  c[1],
                                  c[2],
                                  c[3],
                                  scored ? stored(rows[i].gradeScore) : stored({}),
                                  scored ? stored(rows[i].classScore) : stored({}),
                                  c[4],
                                  c[5]};
        for (int k = 0; k < values.size(); ++k)
            insert.bindValue(k, values[k]);
        sql::exec(insert);
    }
    transaction.commit();
    return outcome;
}

} // namespace zscores
