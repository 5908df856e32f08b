// The check that restore makes on a candidate database file, on any bytes: a reason to refuse it or
// none, never a crash.
#include "data/database_file.h"
#include "fuzz/input_file.h"
#include "platform/app_error.h"

#include <QCoreApplication>
#include <QFile>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString path = inputFile(QStringLiteral("candidate.db"), data, size);
    try {
        dbfile::candidateProblem(path, dbfile::Kind::Grade);
    } catch (const AppError &) {
    }
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
    return 0;
}
