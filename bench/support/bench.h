#pragma once

// What the benchmark programs share: their row count and run count arguments, their scratch
// database, the machine's load, and the timing of our code beside a reference that does the same
// work without it, taken in turn (ABAB), the median of at least five runs, with the goal checked
// and the load during the runs printed beside the figure.

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// The first command-line argument as a row count, or fallback when there is none.
inline int rowsArgument(int argc, char **argv, int fallback) {
    return argc > 1 ? std::atoi(argv[1]) : fallback;
}

// Fewest runs a side: a median of fewer does not stand against a load that comes and goes.
constexpr int MinRuns = 5;

// The command-line argument at index as a run count (fallback when there is none), never fewer than
// MinRuns.
inline int runsArgument(int argc, char **argv, int index, int fallback = MinRuns) {
    return std::max(MinRuns, argc > index ? std::atoi(argv[index]) : fallback);
}

// The machine's load at one moment: the load averages, and the share of the last 10 seconds in
// which some task waited for I/O or for a processor (pressure stall information; -1 where the
// kernel does not give it).
struct Load {
    double average[3] = {-1, -1, -1};
    double ioSome = -1, ioFull = -1, cpuSome = -1;

    // The larger of each field of this and other.
    Load max(const Load &other) const {
        Load out;
        for (int i = 0; i < 3; ++i)
            out.average[i] = std::max(average[i], other.average[i]);
        out.ioSome = std::max(ioSome, other.ioSome);
        out.ioFull = std::max(ioFull, other.ioFull);
        out.cpuSome = std::max(cpuSome, other.cpuSome);
        return out;
    }
};

namespace detail {
// "some avg10=…" and "full avg10=…" of a /proc/pressure file.
inline void readPressure(const char *path, double &some, double *full) {
    std::FILE *f = std::fopen(path, "r");
    if (!f)
        return;
    char kind[8];
    double avg10 = 0;
    while (std::fscanf(f, "%7s avg10=%lf %*[^\n]", kind, &avg10) == 2) {
        if (std::strcmp(kind, "some") == 0)
            some = avg10;
        else if (full && std::strcmp(kind, "full") == 0)
            *full = avg10;
    }
    std::fclose(f);
}
} // namespace detail

inline Load loadNow() {
    Load load;
    if (std::FILE *f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &load.average[0], &load.average[1], &load.average[2]) != 3)
            load.average[0] = load.average[1] = load.average[2] = -1;
        std::fclose(f);
    }
    detail::readPressure("/proc/pressure/io", load.ioSome, &load.ioFull);
    detail::readPressure("/proc/pressure/cpu", load.cpuSome, nullptr);
    return load;
}

// A load as a short text: "load 9.12, io 13.4/2.1 %, cpu 20.9 %" (one-minute average; I/O
// pressure some/full and processor pressure over 10 seconds).
inline std::string loadText(const Load &load) {
    char text[128];
    std::snprintf(text, sizeof text, "load %.2f, io %.1f/%.1f %%, cpu %.1f %%", load.average[0], load.ioSome,
                  load.ioFull, load.cpuSome);
    return text;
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
// The load is read after every run: its highest figures stand beside the result.
struct InTurn {
    std::vector<double> ours, reference, ratios;
    Load load;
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
    out.load = loadNow();
    runs = std::max(runs, MinRuns);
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
        out.load = out.load.max(loadNow());
    }
    return out;
}

inline InTurn inTurn(int runs, const std::function<void()> &prepare, const std::function<void()> &ours,
                     const std::function<void()> &reference) {
    return inTurn(runs, prepare, ours, prepare, reference);
}

// Prints one line of a comparison (the medians of both sides over the runs, the median of the
// run-by-run ratios) with its goal and the highest load during the runs, and answers whether the
// goal is met.
inline bool goal(const char *what, const InTurn &t, double most) {
    const double ratio = t.ratio();
    const bool met = ratio <= most;
    std::printf("%-40s ours %9.1f ms  reference %9.1f ms  ratio %5.2f  goal <= %.2f  %s  (%zu runs; %s)\n",
                what, t.oursMedian(), t.referenceMedian(), ratio, most, met ? "met" : "MISSED", t.ours.size(),
                loadText(t.load).c_str());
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

// The load of the machine while a benchmark runs, for its report: the load averages and the I/O
// and processor pressure of the last 10 seconds.
inline void printLoad() {
    const Load load = loadNow();
    std::printf("load average %.2f %.2f %.2f; io pressure some %.1f %% full %.1f %%; cpu pressure some %.1f "
                "%% (10 s)\n",
                load.average[0], load.average[1], load.average[2], load.ioSome, load.ioFull, load.cpuSome);
}

} // namespace bench
