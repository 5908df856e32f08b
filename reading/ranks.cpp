#include "reading/ranks.h"

#include "data/sql.h"
#include "data/tables.h"
#include "data/tdm.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// The rank key of a row: its total in ten-thousandths, halves away from zero, no total counting
// as 0. The same arithmetic as rankKey() below, so the table ranks and the rank helper agree to the
// last bit.
const QString RankKey =
    QStringLiteral("(case when coalesce(zcj, 0) >= 0 then cast(coalesce(zcj, 0) * 10000 + 0.5 "
                   "as integer) else -cast(0.5 - coalesce(zcj, 0) * 10000 as integer) end)");

enum RankKinds { GradeRanks = 1, ClassRanks = 2 };

// Writes the ranks of the given kinds from window functions over the table, joined back by rowid:
// one statement, whatever the number of rows. The ranks come out in rowid order, so the rows are
// visited in storage order, and a row whose ranks already stand is not rewritten.
void writeRanks(const QSqlDatabase &db, const QString &suffix, int kinds) {
    const QString table = sql::quoteIdent(tables::score(suffix));
    QStringList ranks, sets, changed;
    if (kinds & GradeRanks) {
        ranks << QStringLiteral("rank() over (order by %1 desc) as nj").arg(RankKey);
        sets << QStringLiteral("njmc = r.nj");
        changed << QStringLiteral("njmc is not r.nj");
    }
    if (kinds & ClassRanks) {
        ranks << QStringLiteral("trim(coalesce(bjdm, '')) <> '' as classed")
              << QStringLiteral("rank() over (partition by bjdm order by %1 desc) as bj").arg(RankKey);
        sets << QStringLiteral("bjmc = case when r.classed then r.bj else bjmc end");
        changed << QStringLiteral("(r.classed and bjmc is not r.bj)");
    }
    sql::exec(db, QStringLiteral("update %1 set %2 from (select rowid as id, %3 from %1 order by rowid) as r "
                                 "where %1.rowid = r.id and (%4)")
                      .arg(table, sets.join(QStringLiteral(", ")), ranks.join(QStringLiteral(", ")),
                           changed.join(QStringLiteral(" or "))));
}

} // namespace

void TJNJMC(const QSqlDatabase &db, const QString &suffix) {
    try {
        writeRanks(db, suffix, GradeRanks);
    } catch (const DbError &e) {
        throw AppError(GradeRankFailed + QLatin1Char('\n') + e.message());
    }
}

void TJBJMC(const QSqlDatabase &db, const QString &suffix) {
    try {
        writeRanks(db, suffix, ClassRanks);
    } catch (const DbError &e) {
        throw AppError(ClassRankFailed + QLatin1Char('\n') + e.message());
    }
}

void rankScoreTable(const QSqlDatabase &db, const QString &suffix) {
    try {
        writeRanks(db, suffix, GradeRanks | ClassRanks);
    } catch (const DbError &e) {
        throw AppError(GradeRankFailed + QLatin1Char('\n') + e.message());
    }
}

void TJNJMC(const QString &suffix) {
    TJNJMC(Tdm::instance().gradedb(), suffix);
}

void TJBJMC(const QString &suffix) {
    TJBJMC(Tdm::instance().gradedb(), suffix);
}

qint64 rankKey(double total) {
    if (!std::isfinite(total) || std::fabs(total) > 1e14)
        return 0;
    return total >= 0 ? qint64(total * 10000 + 0.5) : -qint64(0.5 - total * 10000);
}

QVector<int> competitionRanks(const QVector<double> &totals) {
    QVector<qint64> keys;
    keys.reserve(totals.size());
    for (double t : totals)
        keys.append(rankKey(t));
    QVector<qint64> sorted = keys;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    QVector<int> ranks;
    ranks.reserve(keys.size());
    for (qint64 k : keys) {
        // The rows with a strictly higher key come first in the descending order.
        const auto higher =
            std::lower_bound(sorted.begin(), sorted.end(), k, std::greater<>()) - sorted.begin();
        ranks.append(int(higher) + 1);
    }
    return ranks;
}
