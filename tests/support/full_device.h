#pragma once

#include <QtGlobal>

#include <functional>
#include <ostream>

// Runs a save in a child process whose files cannot grow past a few bytes, as on a full device:
// the child ignores SIGXFSZ and sets RLIMIT_FSIZE, so a write past the limit fails with EFBIG
// instead of ending the process. The parent then checks what the save left on disk.
enum class FullDeviceOutcome {
    ReportedSuccess, // the save said it worked
    ReportedFailure, // the save returned false or raised
    Crashed,         // the child ended any other way
};

// save returns whether the save reported success; an exception counts as a reported failure.
FullDeviceOutcome saveOnFullDevice(const std::function<bool()> &save, qint64 limitBytes = 8);
std::ostream &operator<<(std::ostream &out, FullDeviceOutcome outcome);
