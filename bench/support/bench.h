#pragma once

// What the benchmark programs share: their row count argument, their scratch database and the
// timing of a run as the best of five.

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace bench {

// The first command-line argument as a row count, or fallback when there is none.
inline int rowsArgument(int argc, char **argv, int fallback) {
    return argc > 1 ? std::atoi(argv[1]) : fallback;
}

// A new SQLite database in file under the connection "bench", opened. When it does not open, the
// reason is printed and the database returned closed.
inline QSqlDatabase openDatabase(const QString &file) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    db.setDatabaseName(file);
    if (!db.open())
        std::fprintf(stderr, "%s\n", qPrintable(db.lastError().text()));
    return db;
}

// The shortest of five runs in milliseconds; prepare runs untimed before each of them.
inline double bestOfFive(const std::function<void()> &prepare, const std::function<void()> &run) {
    double best = 1e300;
    for (int i = 0; i < 5; ++i) {
        prepare();
        QElapsedTimer t;
        t.start();
        run();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

inline double bestOfFive(const std::function<void()> &run) {
    return bestOfFive([] {}, run);
}

} // namespace bench
