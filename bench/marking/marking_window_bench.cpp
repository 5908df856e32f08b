// The marking window's host time per card, through the program's own reading loop on a real
// display: the window is shown on an X server (the benchmark starts one with xvfb-run when there is
// no display), its read button runs the reading loop over the link library against the simulated
// reader on a pseudo-terminal, and card tracking ("跟踪读卡") is on, over a score table that already
// holds many rows. The simulator notes the moment it answers each card request; the time from one
// request to the next, less the reader's own feed delay, is the host's time for that card. The
// simulator's own work is counted as the host's, so the figure is an upper bound.
//
// Beside it, in the same process and in turn: the link's own exchanges of a card without the
// program (the same requests, fetch and acknowledgement), and the loop with tracking off, so the
// window's part shows. Every card must be stored as the deck wrote it (exam number, paper, answers,
// compared after every run) and the grid must hold every row.
//
// bench_marking_window                        50,000 and 500,000 rows, each in a process of its own
// bench_marking_window ROWS [CARDS [RUNS]]    one size (default 300 cards, 3 runs)
// Environment BENCH_FEED_MS: the reader's feed delay before each status reply (default 40; a real
// reader at 140 sheets a minute takes most of its 428 ms cycle; 0 puts the window's painting back
// into the measured time, as there is no feeding to paint in).
// Exits 1 when a card is lost or stored otherwise than the deck wrote it, or the median host time
// per card with tracking exceeds 9 ms (2 % of a 140-sheet-a-minute card cycle); exits 2 when there
// is no real display to run on.
#include "bench/support/bench.h"
#include "data/sql.h"
#include "reader/driver_transport.h"
#include "reader/reader_session.h"
#include "reading/marking_window.h"
#include "reading/score_grid_model.h"
#include "tests/reading/marking_fixture.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/simulated_reader.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using namespace marking_fixture;
using Clock = std::chrono::steady_clock;

constexpr double GoalMs = 9.0; // 2 % of a 140-sheet-a-minute cycle (428.6 ms)

// Card i of the deck: its exam number, its paper and its answers (the key of paper A).
QString deckKh(int i) {
    return u"01%1"_s.arg(i, 5, 10, QLatin1Char('0'));
}
QChar deckPaper(int i) {
    return QLatin1Char(i % 2 ? 'A' : 'B');
}

std::string deckCard(int i) {
    return card(deckPaper(i), deckKh(i), QLatin1Char('1'), u"0%1"_s.arg(10 + i % 20), QLatin1Char('.'), kKeyA)
        .leftJustified(254, QLatin1Char(' '))
        .toStdString();
}

// Rows of cj1 from the deck's cards that differ from the cards 1 to cards as the deck wrote them
// (exam number, paper "A卷" or "B卷", answers), a missing or extra row counting as one.
qint64 deckDifferences(const QSqlDatabase &db, int cards) {
    QSqlQuery stored = sql::exec(db, u"select kh, gsbz, da from cj1 where kh like '01%' order by kh"_s);
    qint64 differences = 0;
    int i = 0;
    while (stored.next()) {
        ++i;
        const bool same = i <= cards && stored.value(0).toString() == deckKh(i) &&
                          stored.value(1).toString() == QString(deckPaper(i)) + u"卷"_s &&
                          stored.value(2).toString() == kKeyA;
        differences += same ? 0 : 1;
    }
    return differences + std::max(0, cards - i);
}

// The moments the simulator answered the host's card requests (status requests, "/ ").
class RequestTimes {
public:
    explicit RequestTimes(omrsim::Simulator &reader) {
        reader.setFrameObserver([this](const omrsim::Frame &frame) {
            if (frame.direction == omrsim::Direction::HostToReader && !frame.data.empty() &&
                frame.data[0] == '/') {
                const std::lock_guard lock(m_mutex);
                m_times.push_back(Clock::now());
            }
        });
    }
    void clear() {
        const std::lock_guard lock(m_mutex);
        m_times.clear();
    }
    // Milliseconds from each request to the next, less the feed delay of each.
    std::vector<double> cycles(double feedMs) {
        const std::lock_guard lock(m_mutex);
        std::vector<double> out;
        for (std::size_t i = 1; i < m_times.size(); ++i)
            out.push_back(std::chrono::duration<double, std::milli>(m_times[i] - m_times[i - 1]).count() -
                          feedMs);
        return out;
    }

private:
    std::mutex m_mutex;
    std::vector<Clock::time_point> m_times;
};

double mean(const std::vector<double> &v) {
    double total = 0;
    for (double x : v)
        total += x;
    return v.empty() ? 0 : total / double(v.size());
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

// The processor time of the calling thread (the program's only one, where the window and the
// intake run), in milliseconds: what the program itself spends, whatever the machine's load.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

int runSize(int rows, int cards, int runs) {
    const double feedMs =
        qEnvironmentVariableIsSet("BENCH_FEED_MS") ? qEnvironmentVariableIntValue("BENCH_FEED_MS") : 40;
    World world;
    ScriptedPrompt prompt;
    SimulatedReaderLink link;
    omrsim::Simulator &reader = link.reader();
    reader.setFeedDelay(std::chrono::milliseconds(int(feedMs)));
    RequestTimes requests(reader);
    world.home.writeFile(u"formatfile/mark.txt"_s, "\"B/\"\n");
    sql::exec(world.sysdb(), u"update OMRLX set omrlx = 'scanlink.dll', omrID = 2, speed = 1"_s);
    world.subject(u"1"_s); // creates the score table cj1
    QElapsedTimer build;
    build.start();
    sql::exec(world.gradedb(), u"begin"_s);
    sql::exec(world.gradedb(),
              u"with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) "
              "insert into cj1 (kh, xm, bjdm, zgf, da, gsbz) "
              "select 2000000 + i, '学生' || i, '01', i % 30, 'ABCDHABCDK', 'A卷' from n"_s,
              {rows});
    sql::exec(world.gradedb(), u"commit"_s);
    const double buildS = double(build.nsecsElapsed()) / 1e9;

    std::vector<std::string> deck;
    for (int i = 1; i <= cards; ++i)
        deck.push_back(deckCard(i));

    TFormyj window;
    window.resize(1000, 700);
    window.show();
    for (auto [name, text] : {std::pair{"ComboBoxNJ", u"初一"_s}, std::pair{"ComboBoxKM", u"数学"_s}}) {
        auto *combo = window.findChild<QComboBox *>(QString::fromLatin1(name));
        combo->setCurrentIndex(combo->findText(text));
        emit combo->activated(combo->currentIndex());
    }
    window.findChild<QCheckBox *>(u"CheckXMK"_s)->setChecked(false);
    auto *tracking = window.findChild<QCheckBox *>(u"CheckBoxGZDK"_s);
    window.findChild<QTabWidget *>(u"PageControl1"_s)->setCurrentIndex(2);
    QApplication::processEvents();
    auto *grid = window.findChild<QTableView *>(u"DBGrid1"_s);
    auto *model = static_cast<ScoreGridModel *>(grid->model());
    auto *read = window.findChild<QPushButton *>(u"BitBtn2"_s);

    bool complete = true;
    int expectedRows = rows;
    // One run of the deck through the window; its cards are deleted afterwards (untimed).
    const auto windowRun = [&](bool track, std::vector<double> *cpuMs = nullptr) {
        tracking->setChecked(track);
        reader.loadDeck(deck);
        requests.clear();
        const double cpuBefore = threadCpuMs();
        read->click();
        if (cpuMs)
            cpuMs->push_back((threadCpuMs() - cpuBefore) / cards);
        reader.settle();
        // One cycle a card: the last ends at the request answered "16" (the hopper is empty).
        const std::vector<double> cycles = requests.cycles(feedMs);
        expectedRows = rows + cards;
        const int stored = sql::scalar(world.gradedb(), u"select count(*) from cj1"_s).toInt();
        const qint64 differences = deckDifferences(world.gradedb(), cards);
        if (stored != expectedRows || differences != 0 || model->rowCount() != expectedRows ||
            !prompt.shown().isEmpty() || int(cycles.size()) != cards) {
            std::printf(
                "  INCOMPLETE: %d rows stored (%lld differ from the deck), %d in the grid, %d cycles, "
                "%lld messages%s%s\n",
                stored, static_cast<long long>(differences), model->rowCount(), int(cycles.size()),
                static_cast<long long>(prompt.shown().size()), prompt.shown().isEmpty() ? "" : ": ",
                prompt.shown().isEmpty() ? "" : qPrintable(prompt.texts().first()));
            complete = false;
        }
        prompt.clear();
        sql::exec(world.gradedb(), u"delete from cj1 where kh like '01%'"_s);
        model->reload();
        return cycles;
    };
    // The link's exchanges of the same cards without the program: request, fetch, acknowledge.
    const auto linkRun = [&] {
        reader.loadDeck(deck);
        requests.clear();
        const std::optional<DriverFunctions> functions = bindScanlink();
        LibraryTransport transport(*functions);
        const QByteArray fetch = fetchCommand(254);
        for (int i = 0; i < cards; ++i) {
            transport.send("/ ");
            if (transport.get() != "OK")
                complete = false;
            transport.send(fetch);
            if (transport.get().toStdString() != deck[std::size_t(i)])
                complete = false;
            transport.send("-/");
        }
        reader.settle();
        return requests.cycles(feedMs);
    };

    std::vector<double> tracked, untracked, linkOnly, trackedCpu, untrackedCpu;
    const long rssBefore = bench::statusKb("VmRSS:");
    bench::Load load = bench::loadNow();
    for (int run = 0; run < runs; ++run) {
        // The order changes every run, so a load that comes and goes falls on all three.
        if (run % 2 == 0) {
            const auto a = windowRun(true, &trackedCpu);
            const auto b = windowRun(false, &untrackedCpu);
            const auto c = linkRun();
            tracked.push_back(mean(a));
            untracked.push_back(mean(b));
            linkOnly.push_back(mean(c));
            if (run == 0)
                std::printf("  first run, tracking on: median %.3f ms, 99th percentile %.3f ms a card\n",
                            percentile(a, 0.5), percentile(a, 0.99));
        } else {
            const auto c = linkRun();
            const auto b = windowRun(false, &untrackedCpu);
            const auto a = windowRun(true, &trackedCpu);
            tracked.push_back(mean(a));
            untracked.push_back(mean(b));
            linkOnly.push_back(mean(c));
        }
        load = load.max(bench::loadNow());
    }
    const double trackedMs = bench::median(tracked);
    std::printf(
        "rows %d, cards %d, runs %d (table built in %.1f s, platform %s, reader feed delay %.0f ms)\n", rows,
        cards, runs, buildS, qPrintable(QGuiApplication::platformName()), feedMs);
    std::printf("  host time per card, tracking on    %7.3f ms (median of the runs' means; goal <= %.1f ms) "
                "%s  (%s)\n",
                trackedMs, GoalMs, trackedMs <= GoalMs ? "met" : "MISSED", bench::loadText(load).c_str());
    std::printf("  host time per card, tracking off   %7.3f ms\n", bench::median(untracked));
    std::printf("  processor time of the window's thread per card: %.3f ms tracking on, %.3f ms off\n",
                bench::median(trackedCpu), bench::median(untrackedCpu));
    std::printf("  the link alone per card            %7.3f ms (no program: request, fetch, acknowledge)\n",
                bench::median(linkOnly));
    std::printf("  grid rows held                     %d of %d\n", model->heldRows(), model->rowCount());
    std::printf("  memory                             %ld KiB resident before the runs, %ld KiB peak\n",
                rssBefore, bench::statusKb("VmHWM:"));
    bench::printLoad();
    window.done(0);
    return complete && trackedMs <= GoalMs ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    // A real display: under X, or an X server of its own. The offscreen platform paints nothing
    // to a screen and would measure less than the program costs.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (qEnvironmentVariableIsEmpty("DISPLAY") && !platform.startsWith("wayland")) {
        if (!qEnvironmentVariableIsEmpty("BENCH_UNDER_XVFB")) {
            std::fprintf(stderr, "bench_marking_window: xvfb-run gave no display\n");
            return 2;
        }
        std::vector<char *> args = {const_cast<char *>("xvfb-run"), const_cast<char *>("-a"),
                                    const_cast<char *>("-s"), const_cast<char *>("-screen 0 1366x768x24")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        setenv("BENCH_UNDER_XVFB", "1", 1);
        ::execvp("xvfb-run", args.data());
        std::fprintf(stderr, "bench_marking_window: no display and no xvfb-run (install xvfb)\n");
        return 2;
    }
    if (platform == "offscreen" || platform == "minimal") {
        std::fprintf(stderr, "bench_marking_window: runs on a real display only, not on %s\n",
                     platform.constData());
        return 2;
    }
    QApplication app(argc, argv);
    if (argc > 1) {
        const int rows = std::atoi(argv[1]);
        const int cards = argc > 2 ? std::atoi(argv[2]) : 300;
        const int runs = argc > 3 ? std::atoi(argv[3]) : bench::MinRuns;
        if (rows < 0 || rows > 5000000 || cards < 2 || cards > 99999 || runs < bench::MinRuns || runs > 99) {
            std::fprintf(stderr, "usage: bench_marking_window [rows [cards 2-99999 [runs 5-99]]]\n");
            return 2;
        }
        return runSize(rows, cards, runs);
    }
    // Each size in a process of its own, so that each peak is its own.
    int result = 0;
    for (const char *rows : {"50000", "500000"}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(rows)});
        if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit)
            return 2;
        result = std::max(result, child.exitCode());
    }
    return result;
}
