#pragma once

#include "data/sql.h"
#include "platform/long_run.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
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

// Bulk work on a connection while this lives: the page caches of the database and of its
// temporary store are raised so that sorts, window functions, compound selects and index builds
// over a whole grade stay in memory (SQLite's default of 2 MiB each makes them spill to temporary
// files, and write indexed tables in scattered order, so that their time grows faster than the
// rows), and put back when it goes.
class BulkCache {
public:
    static constexpr int KiB = 64 * 1024;

    explicit BulkCache(sqlite3 *db, int kib = KiB) : m_db(db) {
        m_main = get(QStringLiteral("main"));
        m_temp = get(QStringLiteral("temp"));
        set(QStringLiteral("main"), -qint64(kib));
        set(QStringLiteral("temp"), -qint64(kib));
    }
    ~BulkCache() {
        try {
            set(QStringLiteral("main"), m_main);
            set(QStringLiteral("temp"), m_temp);
        } catch (const DbError &) {
        }
    }
    BulkCache(const BulkCache &) = delete;
    BulkCache &operator=(const BulkCache &) = delete;

private:
    qint64 get(const QString &schema) {
        Statement read(m_db, QStringLiteral("pragma %1.cache_size").arg(schema));
        qint64 size = -2000;
        if (read.next()) {
            size = read.int64(0);
            read.reset();
        }
        return size;
    }
    void set(const QString &schema, qint64 size) {
        Statement(m_db, QStringLiteral("pragma %1.cache_size = %2").arg(schema).arg(size)).next();
    }
    sqlite3 *m_db;
    qint64 m_main = -2000;
    qint64 m_temp = -2000;
};

// Lets the statements run on a connection while this lives report to a long run: every so many
// steps of SQLite's virtual machine the run's value moves from `from` towards `to` (reaching it
// after about `expectedTicks` reports) and the run is asked whether to stop. A stop interrupts the
// running statement, which then fails with DbError; the caller's transaction rolls back, and
// stopped() tells the two failures apart.
class RunWatch {
public:
    static constexpr int Steps = 200000;

    RunWatch(sqlite3 *db, LongRun &run, int from, int to, qint64 expectedTicks)
        : m_db(db), m_run(run), m_from(from), m_to(to), m_expected(std::max<qint64>(1, expectedTicks)) {
        sqlite3_progress_handler(db, Steps, &RunWatch::tick, this);
    }
    ~RunWatch() { sqlite3_progress_handler(m_db, 0, nullptr, nullptr); }
    RunWatch(const RunWatch &) = delete;
    RunWatch &operator=(const RunWatch &) = delete;

    bool stopped() const { return m_stopped; }
    qint64 ticks() const { return m_ticks; }

private:
    static int tick(void *self) {
        auto *w = static_cast<RunWatch *>(self);
        ++w->m_ticks;
        const qint64 reached = std::min(w->m_ticks, w->m_expected - 1);
        const int value = w->m_from + int(qint64(w->m_to - w->m_from) * reached / w->m_expected);
        // Nothing may leave SQLite's callback by an exception: a failing run stops the work.
        try {
            if (value != w->m_value) {
                w->m_value = value;
                w->m_run.setValue(value);
            }
            w->m_stopped = w->m_stopped || w->m_run.cancelRequested();
        } catch (...) {
            w->m_stopped = true;
        }
        return w->m_stopped ? 1 : 0;
    }

    sqlite3 *m_db;
    LongRun &m_run;
    int m_from, m_to;
    qint64 m_expected;
    qint64 m_ticks = 0;
    int m_value = -1;
    bool m_stopped = false;
};

} // namespace sqlitedb
