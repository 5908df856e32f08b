/*
 * Forks a child that saves under a file size limit and turns its exit status into an outcome: 0
 * for reported success, 1 for reported failure, anything else for a crash.
 */
#include "tests/support/full_device.h"

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

FullDeviceOutcome saveOnFullDevice(const std::function<bool()> &save, qint64 limitBytes) {
    const pid_t child = ::fork();
    if (child < 0)
        return FullDeviceOutcome::Crashed;
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The soft and the hard limit are both set. SIGXFSZ is ignored beforehand, so that an
        // oversized write returns an error to the save.
        const rlimit limit{rlim_t(limitBytes), rlim_t(limitBytes)};
        // Code 3 falls into the default case below, so a limit that could not be set is not
        // mistaken for a failed save.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(3);
        int code = 1;
        try {
            code = save() ? 0 : 1;
        } catch (...) {
            code = 1;
        }
        // _exit: the child must not run the parent's exit handlers or flush its buffers.
        ::_exit(code);
    }
    int status = 0;
    // An interrupted wait is repeated; another error leaves no status to judge.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return FullDeviceOutcome::Crashed;
    }
    if (!WIFEXITED(status))
        return FullDeviceOutcome::Crashed;
    switch (WEXITSTATUS(status)) {
    case 0:
        return FullDeviceOutcome::ReportedSuccess;
    case 1:
        return FullDeviceOutcome::ReportedFailure;
    default:
        return FullDeviceOutcome::Crashed;
    }
}

std::ostream &operator<<(std::ostream &out, FullDeviceOutcome outcome) {
    switch (outcome) {
    case FullDeviceOutcome::ReportedSuccess:
        return out << "reported success";
    case FullDeviceOutcome::ReportedFailure:
        return out << "reported failure";
    case FullDeviceOutcome::Crashed:
        break;
    }
    return out << "crashed";
}
