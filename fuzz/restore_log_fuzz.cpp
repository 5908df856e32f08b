// The check that restore makes on a database copied with its "-wal", on any log: a reason to refuse
// the pair or none, never a crash; a log that the check lets through is read by SQLite. The input's
// first four bytes give the length of the database file (big-endian), the rest after it is the log.
#include "data/database_file.h"
#include "fuzz/input_file.h"
#include "platform/app_error.h"

#include <QCoreApplication>
#include <QFile>
#include <QtEndian>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 4)
        return 0;
    const std::size_t fileSize = std::min<std::size_t>(size - 4, qFromBigEndian<quint32>(data));
    const QString path = inputFile(QStringLiteral("candidate.db"), data + 4, fileSize);
    inputFile(QStringLiteral("candidate.db-wal"), data + 4 + fileSize, size - 4 - fileSize);
    try {
        dbfile::candidateProblem(path, dbfile::Kind::Grade);
    } catch (const AppError &) {
    }
    for (const char *suffix : {"-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
    return 0;
}
