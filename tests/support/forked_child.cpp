/*
 * Carries a byte array from a forked child to its parent through a pipe, with the child's exit
 * code telling whether the work and the writing succeeded.
 */
#include "tests/support/forked_child.h"

#include <cerrno>

#include <sys/wait.h>
#include <unistd.h>

std::optional<QByteArray> outputOfChild(const std::function<QByteArray()> &work) {
    int pipe[2];
    if (::pipe(pipe) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(pipe[0]);
        int code = 0;
        try {
            const QByteArray out = work();
            qsizetype at = 0;
            // A write may take just part of the data, so the loop goes on from where the last one
            // stopped.
            while (at < out.size()) {
                const ssize_t n = ::write(pipe[1], out.constData() + at, std::size_t(out.size() - at));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    code = 1;
                    break;
                }
                at += n;
            }
        } catch (...) {
            code = 1;
        }
        ::_exit(code);
    }
    ::close(pipe[1]);
    QByteArray got;
    char buffer[4096];
    ssize_t n;
    // Reading comes before waiting: a child with more output than the pipe holds would otherwise
    // block in write while the parent waits for its end. The parent's own write end is closed by
    // now, or the end of the data would not be seen.
    while ((n = ::read(pipe[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            got.append(buffer, n);
    ::close(pipe[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return got;
}
