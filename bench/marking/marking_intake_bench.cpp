// Marking intake of cards from the simulated reader through the link library. The cost of marking
// is the time spent in the record handler (inserCJB, the card committed) per card, measured around
// each call; it is set against a 140-sheet-a-minute card cycle (428 ms) and, for scale, against the
// link's own exchanges per card (status, record, acknowledgement), which are mostly system calls
// and vary from run to run far more than the handler does.
//
// bench_marking_intake [cards]   (default 10000 cards, 5 runs); exits 1 when a card is lost,
// refused or stored otherwise than the deck wrote it (exam number, paper, answers; every run), or
// when the handler's median time per card exceeds 2 % of the card cycle.
#include "bench/support/bench.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "reader/driver_transport.h"
#include "reader/reader_session.h"
#include "reading/marking_intake.h"
#include "reading/score_tables.h"
#include "tools/omrsim/omrsim.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace {

// Card i: paper A or B, a distinct seven-digit exam number, subject 1, a subjective score, the
// absence slot and 100 answers.
std::string cardKh(int i) {
    return "01" + std::to_string(100000 + i).substr(1);
}
char cardPaper(int i) {
    return i % 2 ? 'B' : 'A';
}
std::string cardAnswers(int i) {
    static const char codes[] = "ABCDEHKP.>";
    std::string answers;
    for (int q = 0; q < 100; ++q)
        answers += codes[(i * 7 + q * 3) % 10];
    return answers;
}

std::string cardRecord(int i) {
    const std::string kh = cardKh(i);
    std::string record(1, cardPaper(i));
    record += std::string(18 - kh.size(), '.') + kh + "1" + "0" + std::to_string(10 + i % 20) + ".";
    record += cardAnswers(i);
    record.resize(254, ' ');
    return record;
}

// Rows of cj1 that differ from the cards 0 to cards - 1 as the deck wrote them (exam number, paper
// "A卷" or "B卷", answers), a missing or extra row counting as one.
qint64 deckDifferences(const QSqlDatabase &db, int cards) {
    QSqlQuery stored = sql::exec(db, QStringLiteral("select kh, gsbz, da from cj1 order by kh"));
    qint64 differences = 0;
    int i = 0;
    for (; stored.next(); ++i) {
        const bool same = i < cards && stored.value(0).toString().toStdString() == cardKh(i) &&
                          stored.value(1).toString() == QLatin1Char(cardPaper(i)) + QStringLiteral("卷") &&
                          stored.value(2).toString().toStdString() == cardAnswers(i);
        differences += same ? 0 : 1;
    }
    return differences + std::max(0, cards - i);
}

class NoEvents final : public MarkingEvents, public ReaderEvents {
public:
    void message(const QString &, const QString &text, Icon) override { failures << text; }
    Answer askOverwrite(const QString &text) override {
        failures << text;
        return Answer::Cancel;
    }
    void show(const ReaderMessage &m) override { failures << m.text; }
    QStringList failures;
};

// Counts the records that are the deck's cards in order; any other record is a wrong reply (a card
// lost or read twice on the way).
class CountingHandler final : public RecordHandler {
public:
    explicit CountingHandler(const std::vector<std::string> &deck) : m_deck(deck) {}
    void runStarted() override { m_next = 0; }
    bool takeRecord(const QString &record) override {
        const std::size_t index = m_next++;
        // The marking window takes 251 characters, without the blanks that end them.
        const bool expected =
            index < m_deck.size() && record == QString::fromLatin1(m_deck[index].substr(0, 251)).trimmed();
        records += expected ? 1 : 0;
        wrong += expected ? 0 : 1;
        return true;
    }
    int records = 0;
    int wrong = 0;

private:
    const std::vector<std::string> &m_deck;
    std::size_t m_next = 0;
};

// Times each call of the handler it passes the records to.
class TimedHandler final : public RecordHandler {
public:
    explicit TimedHandler(RecordHandler &inner) : m_inner(inner) {}
    void runStarted() override { m_inner.runStarted(); }
    bool takeRecord(const QString &record) override {
        QElapsedTimer t;
        t.start();
        const bool on = m_inner.takeRecord(record);
        nanoseconds += t.nsecsElapsed();
        ++calls;
        return on;
    }
    qint64 nanoseconds = 0;
    int calls = 0;

private:
    RecordHandler &m_inner;
};

constexpr double CardCycleUs = 60e6 / 140; // 140 sheets a minute

double perCardUs(const QElapsedTimer &t, int cards) {
    return double(t.nsecsElapsed()) / 1e3 / cards;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int cards = argc > 1 ? std::atoi(argv[1]) : 10000;
    if (cards <= 0 || cards > 99999) {
        std::fprintf(stderr, "usage: bench_marking_intake [cards <= 99999]\n");
        return 2;
    }
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("formatfile"));
    QFile format(home.filePath(QStringLiteral("formatfile/mark.txt")));
    format.open(QIODevice::WriteOnly);
    format.write("\"B/\"\n");
    format.close();
    qputenv("TESSARINE_HOME", (home.path() + QStringLiteral("/")).toUtf8());

    omrsim::Simulator reader;
    std::vector<std::string> deck;
    for (int i = 0; i < cards; ++i)
        deck.push_back(cardRecord(i));
    setenv("SCANLINK_COM1", reader.devicePath().c_str(), 1);
    setenv("SCANLINK_COM2", "/nonexistent/bench-com2", 1);
    void *lib = ::dlopen(
        (QCoreApplication::applicationDirPath() + QStringLiteral("/libscanlink.so")).toUtf8().constData(),
        RTLD_NOW | RTLD_LOCAL);
    auto reset = lib ? reinterpret_cast<void (*)()>(::dlsym(lib, "scanlink_reset_for_tests")) : nullptr;
    const std::optional<DriverFunctions> functions = bindScanlink();
    if (!reset || !functions) {
        std::fprintf(stderr, "bench_marking_intake: libscanlink.so not found beside the program\n");
        return 2;
    }
    reset();
    LibraryTransport transport(*functions);
    // Connect first, so the search for the reader is not part of any timing.
    transport.send("-/");
    if (transport.get() != "OK") {
        std::fprintf(stderr, "bench_marking_intake: no connection to the simulated reader\n");
        return 2;
    }

    const QByteArray fetch = fetchCommand(254);
    int wrong = 0;
    // 1. The link alone: the exchanges of each card.
    const auto linkOnly = [&] {
        reader.loadDeck(deck);
        reader.clearLog();
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < cards; ++i) {
            transport.send("/ ");
            wrong += transport.get() == "OK" ? 0 : 1;
            transport.send(fetch);
            wrong += transport.get().toStdString() == deck[static_cast<std::size_t>(i)] ? 0 : 1;
            transport.send("-/");
        }
        const double us = perCardUs(timer, cards);
        reader.settle();
        return us;
    };

    NoEvents events;
    // 2. The reading loop with a handler that only counts.
    CountingHandler counter(deck);
    const auto loopOnly = [&] {
        reader.loadDeck(deck);
        reader.clearLog();
        counter.records = 0;
        counter.wrong = 0;
        ReaderSession session(transport, events);
        QElapsedTimer timer;
        timer.start();
        session.run({CardWindow::Marking, ReaderDriver::Scanlink, QStringLiteral("mark"), 1}, counter);
        const double us = perCardUs(timer, cards);
        wrong += counter.wrong;
        reader.settle();
        return us;
    };

    // 3. The reading loop storing every card through the marking intake, into an empty table.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    db.setDatabaseName(home.filePath(QStringLiteral("gradedata.db")));
    db.open();
    useGradeJournal(db); // as the program's grade connection
    CreatCjkTablb(db, QStringLiteral("1"));
    MarkingSubject subject;
    subject.njid = QStringLiteral("01");
    subject.gradeNumber = QStringLiteral("1");
    subject.kmid = QStringLiteral("1");
    subject.cardFormatName = QStringLiteral("mark");
    subject.hasQk = true;
    subject.subjective = true;
    subject.subjectiveMax = 30;
    const QVector<TElement> elements = {
        {QStringLiteral("年级代码"), 2}, {QStringLiteral("班级代码"), 2}, {QStringLiteral("顺序号"), 3}};
    MarkingOptions options;
    options.classCode = true;
    options.readAbsence = true;
    options.gradeCheck = true;
    options.subjectCheck = true;
    int storedRuns = 0;              // runs that stored every card, and no more
    qint64 differences = 0;          // stored rows that differ from the deck, over all runs
    std::vector<double> handlerRuns; // the handler's mean time per card, one entry a run
    const auto marking = [&] {
        sql::exec(db, QStringLiteral("delete from cj1"));
        reader.loadDeck(deck);
        reader.clearLog();
        MarkingIntake intake(db, db, subject, elements, events);
        intake.setOptions(options);
        TimedHandler timed(intake);
        QElapsedTimer timer;
        timer.start();
        ReaderSession(transport, events)
            .run({CardWindow::Marking, ReaderDriver::Scanlink, QStringLiteral("mark"), 1}, timed);
        const double us = perCardUs(timer, cards);
        reader.settle();
        const int stored = sql::scalar(db, QStringLiteral("select count(*) from cj1")).toInt();
        storedRuns += stored == cards ? 1 : 0;
        differences += deckDifferences(db, cards);
        if (timed.calls > 0)
            handlerRuns.push_back(double(timed.nanoseconds) / 1e3 / timed.calls);
        return us;
    };

    // Five runs of each, interleaved, so that a busy moment of the machine hits all alike; the
    // medians count.
    std::vector<double> linkRuns, loopRuns, markingRuns;
    bench::Load load = bench::loadNow();
    try {
        for (int round = 0; round < 5; ++round) {
            linkRuns.push_back(linkOnly());
            loopRuns.push_back(loopOnly());
            markingRuns.push_back(marking());
            load = load.max(bench::loadNow());
        }
    } catch (const AppError &e) {
        std::fprintf(stderr, "bench_marking_intake: %s\n", e.what());
        return 2;
    }
    reset();

    const double linkUs = bench::median(linkRuns), loopUs = bench::median(loopRuns),
                 markingUs = bench::median(markingRuns);
    const double handlerUs = bench::median(handlerRuns);
    const double ofCycle = 100.0 * handlerUs / CardCycleUs;
    std::printf(
        "cards                    %d, median of 5 runs (%d wrong replies, %d counted, all stored in %d "
        "of 5 runs, %lld stored rows differ from the deck, %lld refused)\n",
        cards, wrong, counter.records, storedRuns, static_cast<long long>(differences),
        static_cast<long long>(events.failures.size()));
    std::printf("link only                %.1f us per card\n", linkUs);
    std::printf("reading loop, no storing %.1f us per card\n", loopUs);
    std::printf("reading loop, marking    %.1f us per card\n", markingUs);
    std::printf("marking handler          %.1f us per card (%.2fx the link's exchanges)\n", handlerUs,
                handlerUs / linkUs);
    std::printf("handler / card cycle     %.4f %% of %.1f ms (limit 2 %%) %s  (%s)\n", ofCycle,
                CardCycleUs / 1e3, ofCycle <= 2.0 ? "met" : "MISSED", bench::loadText(load).c_str());
    bench::printLoad();
    const bool complete = wrong == 0 && counter.records == cards && storedRuns == 5 && differences == 0 &&
                          events.failures.isEmpty();
    return complete && ofCycle <= 2.0 ? 0 : 1;
}
