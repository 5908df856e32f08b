/*
 * Runs real child programs, mostly one-line shell scripts, and checks which ending limited::run
 * reports: an exit status, a signal, a time-out, a stop or no start at all. The child's output
 * arrives through a callback whose return value decides whether the run goes on. Tests with a
 * child that would hang or run on also time the call, since the right ending reported late would
 * still be a failure.
 */
#include "platform/limited_run.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <stop_token>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool underAddressSanitizer = true;
#else
constexpr bool underAddressSanitizer = false;
#endif

// The callback keeps returning true, so only the limits or the script itself can end a child
// started here. Without an output buffer the data is dropped.
limited::Outcome shell(const QString &script, const limited::Limits &limits, QByteArray *output = nullptr) {
    return limited::run(u"/bin/sh"_s, {u"-c"_s, script}, limits, [&](const char *data, qsizetype size) {
        if (output)
            output->append(data, size);
        return true;
    });
}

TEST(LimitedRun, HandsOverTheOutputAndTheExitStatus) {
    QByteArray output;
    const limited::Outcome outcome = shell(u"printf 'cells'; exit 3"_s, {}, &output);
    EXPECT_EQ(outcome.end, limited::End::Exited);
    EXPECT_EQ(outcome.code, 3);
    EXPECT_EQ(output, "cells");
}

// A child that hangs, spins or crashes is ended, within the limits, and the caller goes on.
TEST(LimitedRun, AChildThatHangsSpinsOrCrashesEndsWithinItsLimits) {
    // The limits are address space in bytes, processor time in seconds and elapsed time in
    // milliseconds. The sleeping child uses almost no processor time, so the 300 ms clock ends it;
    // the spinning one uses up its single second long before 20000 ms and gets SIGXCPU.
    const struct {
        const char *label;
        QString script;
        limited::Limits limits;
        limited::End end;
        int signal;
    } cases[] = {
        {"hang", u"exec sleep 60"_s, {1LL << 30, 20, 300}, limited::End::TimedOut, 0},
        {"spin", u"while :; do :; done"_s, {1LL << 30, 1, 20000}, limited::End::Signalled, SIGXCPU},
        {"crash", u"kill -SEGV $$"_s, {}, limited::End::Signalled, SIGSEGV},
    };
    for (const auto &c : cases) {
        QElapsedTimer clock;
        clock.start();
        const limited::Outcome outcome = shell(c.script, c.limits);
        EXPECT_EQ(outcome.end, c.end) << c.label;
        if (c.signal) {
            EXPECT_EQ(outcome.code, c.signal) << c.label;
        }
        EXPECT_LT(clock.elapsed(), 10000) << c.label;
    }
}

// A child that allocates without end is stopped by its address-space limit, not by the machine.
TEST(LimitedRun, AChildThatAllocatesWithoutEndIsHeldByItsMemoryLimit) {
    // GTEST_SKIP returns from the test, so the child never starts without its memory limit.
    if (underAddressSanitizer)
        GTEST_SKIP() << "the address-space limit is not applied under AddressSanitizer";
    QElapsedTimer clock;
    clock.start();
    // tail keeps the whole of a last line that never ends.
    const limited::Outcome outcome =
        shell(u"head -c 4000000000 /dev/zero | tail -n 1 >/dev/null"_s, {64LL << 20, 20, 20000});
    // The shell ends normally and passes on the status of tail, the last in the pipe, which fails
    // once it cannot grow within 64 MiB. Hence Exited with a nonzero code, not Signalled.
    EXPECT_EQ(outcome.end, limited::End::Exited);
    EXPECT_NE(outcome.code, 0);
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST(LimitedRun, TheCallerCanStopTheChild) {
    int calls = 0;
    const limited::Outcome outcome =
        limited::run(u"/usr/bin/yes"_s, {}, {}, [&](const char *, qsizetype) { return ++calls < 3; });
    EXPECT_EQ(outcome.end, limited::End::Stopped);
    // Calls 1 and 2 return true and the third returns false; a count of exactly 3 shows that no
    // output is handed over after the refusal.
    EXPECT_EQ(calls, 3);
    EXPECT_THROW(limited::run(u"/usr/bin/yes"_s, {}, {},
                              [](const char *, qsizetype) -> bool { throw std::runtime_error("stop"); }),
                 std::runtime_error);
}

// A stop asked for from another thread ends a silent child soon, whether it is still writing or
// has closed its output and lingers.
TEST(LimitedRun, AStopFromAnotherThreadEndsTheChildSoon) {
    // The second script's output ends at once, so the stop must also work while only the child's
    // exit is awaited.
    for (const QString &script : {u"exec sleep 60"_s, u"exec sleep 60 >/dev/null"_s}) {
        std::stop_source stop;
        std::jthread stopper([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            stop.request_stop();
        });
        QElapsedTimer clock;
        clock.start();
        const limited::Outcome outcome = limited::run(
            u"/bin/sh"_s, {u"-c"_s, script}, {}, [](const char *, qsizetype) { return true; },
            stop.get_token());
        EXPECT_EQ(outcome.end, limited::End::Stopped) << script.toStdString();
        // The measured time includes the stopper's 100 ms delay.
        EXPECT_LT(clock.elapsed(), 1000) << script.toStdString();
    }
}

TEST(LimitedRun, AMissingProgramIsNotStarted) {
    const limited::Outcome outcome =
        limited::run(u"/nonexistent/xlsread"_s, {}, {}, [](const char *, qsizetype) { return true; });
    EXPECT_EQ(outcome.end, limited::End::NotStarted);
}

} // namespace
