#pragma once

// What the benchmark programs share: their row count argument, their scratch database, the timing
// of a run as the best of five, and the timing of our code beside a reference that does the same
// work without it, taken in turn, with the goal checked.

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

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

// The median of some numbers (the mean of the middle two for an even count).
inline double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline double millis(const std::function<void()> &work) {
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

// Our side and the reference timed in turn, runs times each (which goes first changes every run,
// so a load that comes and goes on a shared machine falls on both), prepare untimed before each.
struct InTurn {
    std::vector<double> ours, reference, ratios;
    double oursMedian() const { return median(ours); }
    double referenceMedian() const { return median(reference); }
    // The median of the ratios of the runs taken side by side.
    double ratio() const { return median(ratios); }
};

// Each side has its own untimed preparation (emptying the table it fills), so both results are
// there to compare after the runs.
inline InTurn inTurn(int runs, const std::function<void()> &prepareOurs, const std::function<void()> &ours,
                     const std::function<void()> &prepareReference, const std::function<void()> &reference) {
    InTurn out;
    for (int i = 0; i < runs; ++i) {
        double a = 0, b = 0;
        if (i % 2 == 0) {
            prepareOurs();
            a = millis(ours);
            prepareReference();
            b = millis(reference);
        } else {
            prepareReference();
            b = millis(reference);
            prepareOurs();
            a = millis(ours);
        }
        out.ours.push_back(a);
        out.reference.push_back(b);
        out.ratios.push_back(a / b);
    }
    return out;
}

inline InTurn inTurn(int runs, const std::function<void()> &prepare, const std::function<void()> &ours,
                     const std::function<void()> &reference) {
    return inTurn(runs, prepare, ours, prepare, reference);
}

// Prints one line of a comparison with its goal and answers whether the goal is met.
inline bool goal(const char *what, const InTurn &t, double most) {
    const double ratio = t.ratio();
    const bool met = ratio <= most;
    std::printf("%-40s ours %9.1f ms  reference %9.1f ms  ratio %5.2f  goal <= %.2f  %s\n", what,
                t.oursMedian(), t.referenceMedian(), ratio, most, met ? "met" : "MISSED");
    return met;
}

// Prints a check of equal outputs and answers whether it held.
inline bool same(const char *what, qint64 differences) {
    std::printf("%-40s %s (%lld differences)\n", what, differences == 0 ? "equal" : "DIFFER",
                static_cast<long long>(differences));
    return differences == 0;
}

// A field of this process's /proc/self/status in KiB ("VmHWM:" its peak resident memory), or -1.
inline long statusKb(const char *key) {
    std::FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    long kb = -1;
    char line[256];
    const std::size_t length = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, key, length) == 0) {
            kb = std::atol(line + length);
            break;
        }
    }
    std::fclose(f);
    return kb;
}

// The load of the machine while a benchmark runs, for its report.
inline void printLoad() {
    double load[3] = {0, 0, 0};
    if (std::FILE *f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3)
            load[0] = -1;
        std::fclose(f);
    }
    std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
}

} // namespace bench
