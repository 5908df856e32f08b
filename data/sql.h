#pragma once

#include "platform/app_error.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

// A statement the database refused. Its message is the database's reason in words the user
// understands (sql::userText), since it may reach a message box.
class DbError : public AppError {
public:
    explicit DbError(const QString &databaseText);
};

namespace sql {

// A database's reason for a failure in Chinese: the failures a user can act on (a missing table or
// column, a locked, read-only, full or damaged database, a repeated value) as a sentence naming the
// table or column, the texts of the database driver left out. Text that is already Chinese stays;
// a reason not known here keeps its words after "数据库操作失败：".
QString userText(const QString &databaseText);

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
