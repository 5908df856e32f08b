#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <stop_token>

// Runs a helper program of the system in a child process that can neither take the machine nor end
// the program: its address space, processor time and running time are capped, it writes no core
// file, and whatever it does (crashes, allocates without end, hangs) ends only the child. Used to read
// outside files through libraries that are not trusted with the program's life.
namespace limited {

struct Limits {
    qint64 addressSpaceBytes = 1024LL * 1024 * 1024; // RLIMIT_AS (not under AddressSanitizer)
    int cpuSeconds = 20;                             // RLIMIT_CPU
    int wallMilliseconds = 30000;                    // then the child is killed
};

enum class End {
    Exited,     // code holds the exit status
    Signalled,  // code holds the signal (a crash, or the processor-time limit's SIGXCPU)
    TimedOut,   // killed after Limits::wallMilliseconds
    Stopped,    // killed because onOutput asked so
    NotStarted, // the program could not be started
};

struct Outcome {
    End end = End::NotStarted;
    int code = 0;
};

// Runs program (a full path) with arguments; its standard output is handed to onOutput as it comes,
// which returns false (or raises, which run passes on) to have the child killed. Standard input and error are
// /dev/null. A stop asked for through stop has the child killed within 50 ms (End::Stopped).
Outcome run(const QString &program, const QStringList &arguments, const Limits &limits,
            const std::function<bool(const char *data, qsizetype size)> &onOutput, std::stop_token stop = {});

} // namespace limited
