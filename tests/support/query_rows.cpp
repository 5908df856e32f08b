/*
 * Turns query results and item models into lists of text lines that a test can compare with an
 * expected table. Functions that take SQL text share one path: the statement is prepared, its
 * values are bound and it is executed, and the query is then read from its first row. Failures are
 * reported with EXPECT, so the calling test goes on and sees an invalid value or an empty list.
 */
#include "tests/support/query_rows.h"

#include <QAbstractItemModel>
#include <QSqlError>
#include <QSqlRecord>
#include <QVariant>

#include <gtest/gtest.h>

QStringList queryRows(QSqlQuery &query) {
    QStringList out;
    while (query.next()) {
        QStringList cols;
        for (int i = 0; i < query.record().count(); ++i) {
            const QVariant v = query.value(i);
            // NULL is tested before the type, because toString() would make it the same as empty
            // text. A row of NULL, 0.1 + 0.2 and 'a' reads "~|0.3|a".
            if (v.isNull())
                cols << QStringLiteral("~");
            else if (v.typeId() == QMetaType::Double)
                cols << QString::number(v.toDouble(), 'g', 10);
            else
                cols << v.toString();
        }
        out << cols.join(QLatin1Char('|'));
    }
    return out;
}

QStringList modelRows(const QAbstractItemModel &model) {
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model.columnCount(); ++c)
            cells << model.data(model.index(r, c)).toString();
        out << cells.join(u'|');
    }
    return out;
}

QSqlQuery runQuery(const QSqlDatabase &db, const QString &sql, const QVariantList &values) {
    QSqlQuery q(db);
    EXPECT_TRUE(q.prepare(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    // Values bind by position, so their order has to follow the placeholders in the statement.
    for (const QVariant &v : values)
        q.addBindValue(v);
    EXPECT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    return q;
}

QVariant queryValue(const QSqlDatabase &db, const QString &sql, const QVariantList &values) {
    QSqlQuery q = runQuery(db, sql, values);
    return q.next() ? q.value(0) : QVariant();
}

QStringList queryRows(const QSqlDatabase &db, const QString &sql, const QVariantList &values) {
    QSqlQuery q = runQuery(db, sql, values);
    return queryRows(q);
}
