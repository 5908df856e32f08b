// A restore or a compaction in a process of its own, for the test that kills it between two steps:
// when the step named on the command line is done, it writes the step's name and a newline to
// standard output and waits to be killed.
//
// database_file_child restore <target> <source> <step>
// database_file_child compact <file> - <step>
// database_file_child backup <copy> <database> <step>
// Exit status: 0 done without meeting the step, 2 bad arguments, 4 an error.
#include "data/database_file.h"
#include "platform/app_error.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

const char *g_stopAt = nullptr;

void stopHere(const char *step) {
    if (std::strcmp(step, g_stopAt) != 0)
        return;
    const std::size_t length = std::strlen(step);
    if (::write(STDOUT_FILENO, step, length) != ssize_t(length) || ::write(STDOUT_FILENO, "\n", 1) != 1)
        std::_Exit(4);
    for (;;)
        ::pause();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 5)
        return 2;
    const QString operation = QString::fromLocal8Bit(argv[1]);
    const QString target = QString::fromLocal8Bit(argv[2]);
    const QString source = QString::fromLocal8Bit(argv[3]);
    g_stopAt = argv[4];
    dbfile::setStepHook(&stopHere);
    try {
        if (operation == QLatin1StringView("restore"))
            dbfile::replaceWith(target, source, dbfile::Kind::Grade);
        else if (operation == QLatin1StringView("compact"))
            dbfile::compact(target);
        else if (operation == QLatin1StringView("backup"))
            dbfile::copyFileTo(source, target);
        else
            return 2;
    } catch (const AppError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 4;
    }
    return 0;
}
