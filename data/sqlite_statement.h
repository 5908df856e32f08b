#pragma once

#include "data/sql.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

#include <string_view>

namespace sqlitedb {

// A statement prepared once on a connection's own SQLite handle, finalized when it goes: for bulk
// work that streams every row of a table (scoring, ranking) and binds and reads columns in place
// rather than through a QVariant per value. Every failure raises DbError with SQLite's text.
class Statement {
public:
    Statement(sqlite3 *db, const QString &sql) : m_db(db) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK)
            fail();
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // The next row: true while there is one; false (and reset) at the end.
    bool next() {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        sqlite3_reset(m_stmt);
        if (rc != SQLITE_DONE)
            fail();
        return false;
    }
    // Runs a statement that returns no rows, ready to be bound again.
    void run() {
        const int rc = sqlite3_step(m_stmt);
        sqlite3_reset(m_stmt);
        if (rc != SQLITE_DONE)
            fail();
    }
    void reset() { sqlite3_reset(m_stmt); }
    sqlite3_stmt *get() const { return m_stmt; }

    void bind(int at, double value) { check(sqlite3_bind_double(m_stmt, at, value)); }
    void bind(int at, qint64 value) { check(sqlite3_bind_int64(m_stmt, at, value)); }
    // Text that lives until the statement has run; a null view binds NULL.
    void bind(int at, std::string_view text) {
        check(text.data() ? sqlite3_bind_text(m_stmt, at, text.data(), int(text.size()), SQLITE_STATIC)
                          : sqlite3_bind_null(m_stmt, at));
    }
    // UTF-16 text that lives until the statement has run, bound without a copy; a null string binds
    // NULL.
    void bind(int at, const QString &text) {
        check(text.isNull()
                  ? sqlite3_bind_null(m_stmt, at)
                  : sqlite3_bind_text16(m_stmt, at, text.utf16(), int(text.size() * 2), SQLITE_STATIC));
    }
    void bindNull(int at) { check(sqlite3_bind_null(m_stmt, at)); }

    bool isNull(int col) const { return sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }
    qint64 int64(int col) const { return sqlite3_column_int64(m_stmt, col); }
    double real(int col) const { return sqlite3_column_double(m_stmt, col); }
    // The column as UTF-8, valid until the next step; a null view for NULL.
    std::string_view text(int col) const {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col));
        return p ? std::string_view(p, std::size_t(sqlite3_column_bytes(m_stmt, col))) : std::string_view();
    }
    // Whether the column holds exactly this number (a NULL or a text holds none).
    bool holds(int col, double value) const {
        const int type = sqlite3_column_type(m_stmt, col);
        return (type == SQLITE_FLOAT || type == SQLITE_INTEGER) && real(col) == value;
    }
    // Whether the column holds exactly this text; a null view stands for NULL.
    bool holds(int col, std::string_view value) const {
        if (!value.data())
            return isNull(col);
        return sqlite3_column_type(m_stmt, col) == SQLITE_TEXT && text(col) == value;
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK)
            fail();
    }
    [[noreturn]] void fail() { throw DbError(QString::fromUtf8(sqlite3_errmsg(m_db))); }

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// The SQLite handle under a QSQLITE connection; raises DbError for any other connection.
inline sqlite3 *handleOf(const QSqlDatabase &db) {
    const QVariant v = db.driver()->handle();
    sqlite3 *handle = v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0
                          ? *static_cast<sqlite3 *const *>(v.data())
                          : nullptr;
    if (!handle)
        throw DbError(QStringLiteral("no SQLite connection"));
    return handle;
}

} // namespace sqlitedb
