/*
 * Turns raw scores into standard scores, (score - mean) / population deviation, over the whole
 * grade and again within each class. standardScores does the arithmetic on a list with gaps;
 * writeStandardScores reads a table, groups its rows by class, applies that arithmetic to each
 * group and updates the rows by rowid. subjectStandardScores first copies one subject into the
 * work table bzfdk, then makes the same pass over it.
 */
#include "stats/standard_scores.h"

#include "data/sql.h"
#include "data/tables.h"
#include "platform/numbers.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace zscores {

namespace {

struct Row {
    qint64 id = 0;
    QString classCode;
    std::optional<double> value;
    std::optional<double> gradeScore;
    std::optional<double> classScore;
};

// Null and blank text both mean no score and stay out of the mean, while a stored 0 counts as a
// score.
std::optional<double> optionalNumber(const QVariant &v) {
    if (v.isNull() || v.toString().trimmed().isEmpty())
        return std::nullopt;
    return v.toDouble();
}

// A missing score is bound as a typed null, so the update clears the column instead of keeping an
// older value.
QVariant stored(const std::optional<double> &v) {
    return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::Double));
}

} // namespace

// Keeps the length, order and gaps of the input: 60, none, 80 have mean 70 and deviation 10 and
// give -1, none, 1.
std::optional<QList<std::optional<double>>> standardScores(const QList<std::optional<double>> &values) {
    QList<double> present;
    for (const std::optional<double> &v : values) {
        if (v)
            present.append(*v);
    }
    // Equal values, a single one included, have deviation 0; leaving here keeps the division below
    // from dividing by zero.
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
        out.append(v ? std::optional<double>(numbers::roundHalfEven((*v - mean) / sd, 4)) : std::nullopt);
    return out;
}

Outcome writeStandardScores(const QSqlDatabase &db, const QString &table, const Target &target,
                            const ZeroClassQuestion &askZeroClass) {
    const QString t = sql::quoteIdent(table);
    QList<Row> rows;
    QStringList classes; // in the order they first come
    // Holds positions in rows, not rowids. A row with a blank class code joins no group and keeps
    // a null class score.
    QHash<QString, QList<qsizetype>> members;
    {
        QSqlQuery q = sql::exec(db, QStringLiteral("select rowid, bjdm, ") + sql::quoteIdent(target.column) +
                                        QStringLiteral(" from ") + t + QStringLiteral(" order by rowid"));
        while (q.next()) {
            Row r{
                q.value(0).toLongLong(), q.value(1).toString().trimmed(), optionalNumber(q.value(2)), {}, {}};
            if (!r.classCode.isEmpty()) {
                auto it = members.find(r.classCode);
                if (it == members.end()) {
                    classes.append(r.classCode);
                    it = members.insert(r.classCode, {});
                }
                it->append(rows.size());
            }
            rows.append(r);
        }
    }
    QList<std::optional<double>> values;
    values.reserve(rows.size());
    for (const Row &r : std::as_const(rows))
        values.append(r.value);
    const auto grade = standardScores(values);
    // Nothing has been written yet, so the score columns stay as they were.
    if (!grade)
        return Outcome::GradeZeroSigma;
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i].gradeScore = (*grade)[i];

    Outcome outcome = Outcome::Done;
    for (const QString &code : std::as_const(classes)) {
        const QList<qsizetype> &indexes = members[code];
        QList<std::optional<double>> classValues;
        for (qsizetype i : indexes)
            classValues.append(rows[i].value);
        const auto scores = standardScores(classValues);
        // A true answer skips this class and leaves its class scores null. A false one ends the
        // loop, yet the scores worked out so far are still stored below, with null for the classes
        // not reached.
        if (!scores) {
            if (!askZeroClass(code)) {
                outcome = Outcome::Stopped;
                break;
            }
            continue;
        }
        for (qsizetype k = 0; k < indexes.size(); ++k)
            rows[indexes[k]].classScore = (*scores)[k];
    }

    // Opened after the last question, so no transaction is held while an answer is awaited.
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
    return outcome;
}

// Rows go in by kh, so rowid order, and with it the order in which classes are asked about,
// follows kh. njbzf and bjbzf start null.
void buildSubjectTable(const QSqlDatabase &db, const QString &kmid) {
    const QString source = sql::quoteIdent(tables::score(kmid));
    sql::exec(db, QStringLiteral("drop table if exists bzfdk"));
    sql::exec(db, QStringLiteral("create table bzfdk (kh varchar(20), xm varchar(20), bjdm varchar(10), "
                                 "zcj float, njbzf float, bjbzf float, njmc integer, bjmc integer)"));
    try {
        sql::exec(db, QStringLiteral("insert into bzfdk (kh, xm, bjdm, zcj, njmc, bjmc) "
                                     "select kh, xm, bjdm, zcj, njmc, bjmc from ") +
                          source + QStringLiteral(" order by kh"));
    } catch (const DbError &e) {
        throw AppError(SubjectFillFailedMessage + QLatin1Char('\n') + e.message());
    }
}

Outcome subjectStandardScores(const QSqlDatabase &db, const QString &kmid,
                              const ZeroClassQuestion &askZeroClass) {
    buildSubjectTable(db, kmid);
    return writeStandardScores(db, QStringLiteral("bzfdk"),
                               {QStringLiteral("zcj"), QStringLiteral("njbzf"), QStringLiteral("bjbzf")},
                               askZeroClass);
}

} // namespace zscores
