// A marking intake in a process of its own, for the test that kills it in the middle of a run: it
// stores the cards first .. first + count - 1 (markingChildCard) into subject 1 of the grade
// database given, through the program's own connections, and writes each card's exam number to
// standard output, one line with one write, at the moment the window would count it.
//
// marking_intake_child <grade database> <first> <count> [file size limit in bytes]
// With a limit no file of the process may grow past it, as on a full disk.
// Exit status: 0 all stored, 2 bad arguments, 3 the intake ended the run, 4 an error.
#include "data/tdm.h"
#include "marking_child_cards.h"
#include "platform/app_error.h"
#include "reader/card_fields.h"
#include "reading/marking_intake.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

namespace {

class CountingEvents final : public MarkingEvents {
public:
    void message(const QString &, const QString &text, Icon) override {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    }
    Answer askOverwrite(const QString &) override { return Answer::Cancel; }
    void examNumberRead(const QString &kh) override { m_kh = kh.toLatin1() + '\n'; }
    void cardStored(int, int) override {
        if (::write(STDOUT_FILENO, m_kh.constData(), size_t(m_kh.size())) != m_kh.size())
            std::_Exit(4);
    }

private:
    QByteArray m_kh;
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4 && argc != 5)
        return 2;
    if (argc == 5) {
        // A write past the limit then fails with EFBIG instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{rlim_t(std::atoll(argv[4])), rlim_t(std::atoll(argv[4]))};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const int first = std::atoi(argv[2]);
    const int count = std::atoi(argv[3]);
    try {
        Tdm dm;
        dm.openSystemDatabase();
        dm.connectGradeDatabase(file);
        const SubjectChoice choice = loadMarkingSubject(dm.gradedb(), dm.sysdb(), QStringLiteral("1"));
        if (!choice.subject)
            return 2;
        CountingEvents events;
        MarkingIntake intake(dm.gradedb(), dm.sysdb(), *choice.subject, CreateElementArray(dm.sysdb()),
                             events);
        intake.runStarted();
        for (int i = first; i < first + count; ++i) {
            if (!intake.inserCJB(markingChildCard(i)))
                return 3;
        }
    } catch (const AppError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 4;
    }
    return 0;
}
