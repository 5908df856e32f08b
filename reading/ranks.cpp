#include "reading/ranks.h"

#include "data/sql.h"
#include "data/tdm.h"

#include <algorithm>
#include <cmath>

namespace {

// The rank key of a row: its total rounded to four decimals, no total counting as 0.
const QString RankKey = QStringLiteral("round(coalesce(zcj, 0), 4)");

// Sets column to the rank of each row among its partition (all rows when partition is empty) by a
// window function over the table, joined back by rowid: one pass, whatever the number of rows.
void writeRanks(const QSqlDatabase &db, const QString &suffix, const QString &column,
                const QString &partition, const QString &where) {
    const QString table = sql::quoteIdent(sql::codeTable(QStringLiteral("cj"), suffix));
    sql::exec(db, QStringLiteral("update ") + table + QStringLiteral(" set ") + column +
                      QStringLiteral(" = r.mc from (select rowid as id, rank() over (") + partition +
                      QStringLiteral("order by ") + RankKey + QStringLiteral(" desc) as mc from ") + table +
                      where + QStringLiteral(") as r where ") + table + QStringLiteral(".rowid = r.id"));
}

} // namespace

void TJNJMC(const QSqlDatabase &db, const QString &suffix) {
    try {
        writeRanks(db, suffix, QStringLiteral("njmc"), {}, {});
    } catch (const DbError &e) {
        throw AppError(GradeRankFailed + QLatin1Char('\n') + e.message());
    }
}

void TJBJMC(const QSqlDatabase &db, const QString &suffix) {
    try {
        writeRanks(db, suffix, QStringLiteral("bjmc"), QStringLiteral("partition by bjdm "),
                   QStringLiteral(" where trim(coalesce(bjdm, '')) <> ''"));
    } catch (const DbError &e) {
        throw AppError(ClassRankFailed + QLatin1Char('\n') + e.message());
    }
}

void TJNJMC(const QString &suffix) {
    TJNJMC(Tdm::instance().gradedb(), suffix);
}

void TJBJMC(const QString &suffix) {
    TJBJMC(Tdm::instance().gradedb(), suffix);
}

double rankValue(double total) {
    return std::isfinite(total) ? std::round(total * 10000.0) / 10000.0 : 0.0;
}

QVector<int> competitionRanks(const QVector<double> &totals) {
    QVector<double> keys;
    keys.reserve(totals.size());
    for (double t : totals)
        keys.append(rankValue(t));
    QVector<double> sorted = keys;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    QVector<int> ranks;
    ranks.reserve(keys.size());
    for (double k : keys) {
        // Rows with a strictly higher key come first in the descending order.
        const auto higher =
            std::lower_bound(sorted.begin(), sorted.end(), k, std::greater<>()) - sorted.begin();
        ranks.append(int(higher) + 1);
    }
    return ranks;
}
