#pragma once

#include "platform/app_error.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

// A statement the database refused, carrying the database's own text.
class DbError : public AppError {
public:
    using AppError::AppError;
};

namespace sql {

// An identifier built at run time, quoted for SQL: double quotes, inner quotes doubled.
QString quoteIdent(const QString &name);

// True when code is a non-empty run of ASCII digits: the only thing a table name may be built from.
bool isCode(const QString &code);

// prefix + code + suffix as a table name (unquoted) after checking that code is a code; raises
// DbError otherwise. codeTable("cj", "3") is "cj3", codeTable("", "0", "A") is "0A".
QString codeTable(const QString &prefix, const QString &code, const QString &suffix = {});

// A typed text made safe for a LIKE pattern with ESCAPE '\': %, _ and \ are escaped.
QString likeEscape(const QString &typed);

// Prepares sql on db; raises DbError with the database's text when it cannot.
QSqlQuery prepare(const QSqlDatabase &db, const QString &sql);
// Runs a prepared query; raises DbError when it fails.
void exec(QSqlQuery &query);
// Prepares, binds values in order and runs; raises DbError.
QSqlQuery exec(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {});
// The first column of the first row, or an invalid QVariant when there is no row.
QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {});

// A transaction that rolls back unless committed.
class Transaction {
public:
    explicit Transaction(QSqlDatabase db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    QSqlDatabase m_db;
    bool m_open = false;
};

// Another database file attached under an alias for the statements run while this lives (the way a
// query on one database reaches a table of another); detached when it goes.
class Attachment {
public:
    Attachment(QSqlDatabase db, const QString &path, const QString &alias);
    ~Attachment();
    Attachment(const Attachment &) = delete;
    Attachment &operator=(const Attachment &) = delete;

private:
    QSqlDatabase m_db;
    QString m_alias;
};

} // namespace sql
