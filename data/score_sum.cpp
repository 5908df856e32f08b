/*
 * Registers an SQL function on a connection; SQLite then calls sumFunction for each evaluation,
 * which gathers the arguments that hold a value and leaves the adding to numbers::exactSum.
 */
#include "data/score_sum.h"

#include "data/sql.h"
#include "data/sqlite_statement.h"
#include "platform/numbers.h"

#include <sqlite3.h>

#include <vector>

namespace scoresum {

namespace {

void sumFunction(sqlite3_context *context, int count, sqlite3_value **args) {
    std::vector<double> values;
    values.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        switch (sqlite3_value_type(args[i])) {
        case SQLITE_NULL:
            break;
        case SQLITE_TEXT: {
            // Blank text (a cleared cell) adds nothing; other text adds its number, as SQL's "+" does.
            const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(args[i]));
            if (QByteArrayView(text).trimmed().isEmpty())
                break;
            // SQLite converts the longest numeric start of the text: "85.5x" adds 85.5, and text
            // that starts with no number adds 0.
            values.push_back(sqlite3_value_double(args[i]));
            break;
        }
        default:
            values.push_back(sqlite3_value_double(args[i]));
            break;
        }
    }
    sqlite3_result_double(context, numbers::exactSum(values));
}

} // namespace

void install(const QSqlDatabase &db) {
    sqlite3 *handle = sqlitedb::handleOf(db);
    // The -1 accepts any number of arguments. The registration belongs to this one connection, so
    // each connection whose SQL uses scoresum needs its own install.
    if (sqlite3_create_function_v2(handle, "scoresum", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   &sumFunction, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(handle)));
}

} // namespace scoresum
