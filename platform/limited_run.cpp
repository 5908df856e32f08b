#include "platform/limited_run.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace limited {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool underAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool underAddressSanitizer = true;
#else
constexpr bool underAddressSanitizer = false;
#endif
#else
constexpr bool underAddressSanitizer = false;
#endif

// The child's environment: the program's, except that a child built with AddressSanitizer (which
// reserves far more address space than any limit allows) is held by the sanitizer's own memory
// limit instead, and its end-of-run leak report (of the library it runs) is not wanted.
std::vector<QByteArray> childEnvironment(const Limits &limits) {
    std::vector<QByteArray> out;
    for (char **e = environ; *e; ++e)
        if (!underAddressSanitizer || std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0)
            out.emplace_back(*e);
    if (underAddressSanitizer) {
        QByteArray options = qgetenv("ASAN_OPTIONS");
        if (!options.isEmpty())
            options += ':';
        options += "detect_leaks=0:allocator_may_return_null=1:hard_rss_limit_mb=" +
                   QByteArray::number(limits.addressSpaceBytes / (1024 * 1024));
        out.push_back("ASAN_OPTIONS=" + options);
    }
    return out;
}

void setLimit(int resource, rlim_t value) {
    const rlimit limit{value, value};
    ::setrlimit(resource, &limit);
}

int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace

Outcome run(const QString &program, const QStringList &arguments, const Limits &limits,
            const std::function<bool(const char *data, qsizetype size)> &onOutput, std::stop_token stop) {
    // Everything the child needs is made before the fork: after it, the child of a threaded program
    // may only make calls that are safe in a signal handler.
    std::vector<QByteArray> argumentBytes{QFile::encodeName(program)};
    for (const QString &a : arguments)
        argumentBytes.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    for (QByteArray &a : argumentBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> environmentBytes = childEnvironment(limits);
    std::vector<char *> envp;
    for (QByteArray &e : environmentBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
        return {End::NotStarted, errno};
    int started[2]; // closed by a successful exec; carries errno when it fails
    if (::pipe2(started, O_CLOEXEC) != 0) {
        ::close(output[0]);
        ::close(output[1]);
        return {End::NotStarted, errno};
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        for (const int fd : {output[0], output[1], started[0], started[1]})
            ::close(fd);
        return {End::NotStarted, error};
    }
    if (pid == 0) {
        if (!underAddressSanitizer)
            setLimit(RLIMIT_AS, rlim_t(limits.addressSpaceBytes));
        const rlimit cpu{rlim_t(limits.cpuSeconds), rlim_t(limits.cpuSeconds) + 1};
        ::setrlimit(RLIMIT_CPU, &cpu);
        setLimit(RLIMIT_CORE, 0);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        if (null > STDERR_FILENO)
            ::close(null);
        ::execve(argv[0], argv.data(), envp.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t written = ::write(started[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(output[1]);
    ::close(started[1]);
    int execError = 0;
    ssize_t got;
    while ((got = ::read(started[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    ::close(started[0]);
    if (got == ssize_t(sizeof execError)) {
        ::close(output[0]);
        waitFor(pid);
        return {End::NotStarted, execError};
    }

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limits.wallMilliseconds);
    std::vector<char> buffer(1 << 16);
    End end = End::Exited;
    // How long one wait for output may take: short when a stop may come, so that it is seen soon.
    const qint64 slice = stop.stop_possible() ? 50 : 1000;
    while (true) {
        if (stop.stop_requested()) {
            end = End::Stopped;
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            end = End::TimedOut;
            break;
        }
        pollfd p{output[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, int(std::min<qint64>(left, slice)));
        if (ready < 0 && errno != EINTR) {
            end = End::Stopped;
            break;
        }
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(output[0], buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            end = End::Stopped;
            break;
        }
        if (n == 0)
            break; // the child closed its output: it has ended or is about to
        bool more = false;
        try {
            more = onOutput(buffer.data(), qsizetype(n));
        } catch (...) {
            ::close(output[0]);
            ::kill(pid, SIGKILL);
            waitFor(pid);
            throw;
        }
        if (!more) {
            end = End::Stopped;
            break;
        }
    }
    ::close(output[0]);
    if (end != End::Exited) {
        ::kill(pid, SIGKILL);
        waitFor(pid);
        return {end, 0};
    }
    // The output is closed; a child that lingers after that is given what is left of its time.
    int status = 0;
    while (true) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return {End::Exited, -1};
        if (stop.stop_requested()) {
            ::kill(pid, SIGKILL);
            waitFor(pid);
            return {End::Stopped, 0};
        }
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            waitFor(pid);
            return {End::TimedOut, 0};
        }
        ::usleep(2000);
    }
    if (WIFSIGNALED(status))
        return {End::Signalled, WTERMSIG(status)};
    return {End::Exited, WEXITSTATUS(status)};
}

} // namespace limited
