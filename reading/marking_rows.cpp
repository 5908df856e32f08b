/*
 * Builds and runs the count and delete statements on one subject's score table; the three deletes
 * differ only in the condition they hand to deleteWhere.
 */
#include "reading/marking_rows.h"

#include "data/sql.h"
#include "data/tables.h"

#include <QSqlQuery>

namespace {

int deleteWhere(const QSqlDatabase &db, const QString &kmid, const QString &where,
                const QVariantList &values) {
    // The condition is appended directly, so it must bring its own leading space.
    QSqlQuery q =
        sql::exec(db, QStringLiteral("delete from ") + sql::quoteIdent(tables::score(kmid)) + where, values);
    return q.numRowsAffected();
}

} // namespace

int markedRowCount(const QSqlDatabase &db, const QString &kmid) {
    return sql::scalar(db, QStringLiteral("select count(*) from ") + sql::quoteIdent(tables::score(kmid)))
        .toInt();
}

int deleteMarkedRowsLike(const QSqlDatabase &db, const QString &kmid, const QString &pattern) {
    // Escaping comes first: a "_" made from "*" earlier would be escaped too and match only
    // itself. "12*4" becomes "12_4".
    return deleteWhere(db, kmid, QStringLiteral(" where kh like ? escape '\\'"),
                       {sql::likeEscape(pattern).replace(QLatin1Char('*'), QLatin1Char('_'))});
}

int deleteMarkedRowsBetween(const QSqlDatabase &db, const QString &kmid, const QString &first,
                            const QString &last) {
    // As text, "10" falls between "1" and "2"; a first above last matches nothing.
    return deleteWhere(db, kmid, QStringLiteral(" where kh between ? and ?"), {first, last});
}

int deleteAllMarkedRows(const QSqlDatabase &db, const QString &kmid) {
    return deleteWhere(db, kmid, QString(), {});
}
