/*
 * Creates a subject's score table on demand: an existing table is left as it is, otherwise the
 * table and its index go through the savepoint helper, whose DbError becomes a false result.
 */
#include "reading/score_tables.h"

#include "data/sql.h"
#include "data/tables.h"

#include <QSqlQuery>

void createTableWithIndex(const QSqlDatabase &db, const QString &createTable, const QString &createIndex) {
    sql::exec(db, QStringLiteral("SAVEPOINT create_with_index"));
    try {
        sql::exec(db, createTable);
        sql::exec(db, createIndex);
    } catch (const DbError &) {
        // ROLLBACK TO undoes the work but leaves the savepoint open, so RELEASE must follow. A
        // bare QSqlQuery reports failure by return value, so the first error is the one rethrown.
        QSqlQuery undo(db);
        undo.exec(QStringLiteral("ROLLBACK TO create_with_index"));
        undo.exec(QStringLiteral("RELEASE create_with_index"));
        throw;
    }
    sql::exec(db, QStringLiteral("RELEASE create_with_index"));
}

bool CreatCjkTablb(const QSqlDatabase &db, const QString &code, QString *error) {
    try {
        const QString table = tables::score(code);
        // A table already there is accepted by name, so a column added below reaches only tables
        // created later.
        if (hasTable(db, table))
            return true;
        createTableWithIndex(
            db,
            QStringLiteral("Create Table ") + table +
                QStringLiteral("(kh varchar(20) PRIMARY KEY not null ,xm varchar(10),bjdm varchar(10) null,"
                               "kgf float,zgf float,zcj float,bjmc integer,njmc integer,da varchar(255),"
                               "gsbz varchar(4),zgfzc varchar(20),qk varchar(10))"),
            QStringLiteral("create index ") + table + QStringLiteral("_zcj on ") + table +
                QStringLiteral(" (zcj)"));
    } catch (const DbError &e) {
        if (error)
            *error = e.message();
        return false;
    }
    return true;
}
