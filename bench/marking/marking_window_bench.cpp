// The marking window's host cost per card with card tracking ("跟踪读卡") on, over a score table
// that already holds many rows: each card goes through the marking intake (committed) into the
// window, which counts it, appends its row to the grid, scrolls to it and paints. The time is taken
// around each card's handler call and around the window's part of it, and set against the card
// cycle of a reader feeding 140 sheets a minute (428 ms). Peak memory and the rows the grid holds
// show whether memory stays flat as the table grows.
//
// bench_marking_window                 runs 50,000 and 500,000 rows, each in a process of its own
// bench_marking_window ROWS [CARDS]    one size (default 2,000 cards)
// Exits 1 when a card is not stored or host time per card exceeds 2 % of the card cycle.
#include "data/sql.h"
#include "reading/marking_intake.h"
#include "reading/marking_window.h"
#include "reading/score_grid_model.h"
#include "tests/reading/marking_fixture.h"
#include "tests/support/scripted_prompt.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace marking_fixture;

constexpr double CardCycleUs = 60e6 / 140; // 140 sheets a minute

// Passes the intake's events on to the window, timing the window's part of each card.
class TimedEvents final : public MarkingEvents {
public:
    explicit TimedEvents(MarkingEvents &window) : m_window(window) {}
    void message(const QString &title, const QString &text, Icon icon) override {
        ++messages;
        m_window.message(title, text, icon);
    }
    Answer askOverwrite(const QString &text) override { return m_window.askOverwrite(text); }
    void examNumberRead(const QString &kh) override {
        timed([&] { m_window.examNumberRead(kh); });
    }
    void rowStored(qint64 rowid, qint64 replaced) override {
        const qint64 before = nanoseconds;
        timed([&] { m_window.rowStored(rowid, replaced); });
        gridNanoseconds += nanoseconds - before;
    }
    void cardStored(int session, int table) override {
        timed([&] { m_window.cardStored(session, table); });
    }

    qint64 nanoseconds = 0;
    qint64 gridNanoseconds = 0; // taking the row into the grid's model
    int messages = 0;

private:
    template <typename F> void timed(F f) {
        QElapsedTimer t;
        t.start();
        f();
        nanoseconds += t.nsecsElapsed();
    }
    MarkingEvents &m_window;
};

long statusKb(const char *key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

int runSize(int rows, int cards) {
    World world;
    ScriptedPrompt prompt;
    const MarkingSubject subject = world.subject(QStringLiteral("1")); // creates the score table cj1
    // The table's rows, built by one statement in one transaction.
    QElapsedTimer build;
    build.start();
    sql::exec(world.gradedb(), QStringLiteral("begin"));
    sql::exec(world.gradedb(),
              QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) "
                             "insert into cj1 (kh, xm, bjdm, zgf, da, gsbz) "
                             "select 2000000 + i, '学生' || i, '01', i % 30, 'ABCDHABCDK', 'A卷' from n"),
              {rows});
    sql::exec(world.gradedb(), QStringLiteral("commit"));
    const double buildS = double(build.nsecsElapsed()) / 1e9;
    const long rssBefore = statusKb("VmRSS:");

    TFormyj window;
    window.resize(1000, 700);
    window.show();
    QElapsedTimer open;
    open.start();
    for (auto [name, text] :
         {std::pair{"ComboBoxNJ", QStringLiteral("初一")}, std::pair{"ComboBoxKM", QStringLiteral("数学")}}) {
        auto *combo = window.findChild<QComboBox *>(QString::fromLatin1(name));
        combo->setCurrentIndex(combo->findText(text));
        emit combo->activated(combo->currentIndex());
    }
    window.findChild<QTabWidget *>(QStringLiteral("PageControl1"))->setCurrentIndex(2);
    QApplication::processEvents();
    const double openMs = double(open.nsecsElapsed()) / 1e6;
    auto *grid = window.findChild<QTableView *>(QStringLiteral("DBGrid1"));
    auto *model = static_cast<ScoreGridModel *>(grid->model());

    TimedEvents events(window.markingEvents());
    // Choosing the grade in the window connected its database again.
    const QSqlDatabase db = world.gradedb();
    MarkingIntake intake(db, world.sysdb(), subject, CreateElementArray(world.sysdb()), events);
    intake.setOptions({});
    intake.runStarted();
    std::vector<double> hostUs;
    hostUs.reserve(size_t(cards));
    qint64 windowNs = 0;
    for (int i = 1; i <= cards; ++i) {
        const QString kh = QStringLiteral("01%1").arg(i, 5, 10, QLatin1Char('0'));
        const QString record = card(QLatin1Char(i % 2 ? 'A' : 'B'), kh, QLatin1Char('1'),
                                    QStringLiteral("0%1").arg(10 + i % 20), QLatin1Char('.'), kKeyA);
        const qint64 before = events.nanoseconds;
        QElapsedTimer t;
        t.start();
        intake.inserCJB(record);
        hostUs.push_back(double(t.nsecsElapsed()) / 1e3);
        windowNs += events.nanoseconds - before;
    }
    const int stored = sql::scalar(db, QStringLiteral("select count(*) from cj1")).toInt();
    double total = 0;
    for (double us : hostUs)
        total += us;
    const double meanUs = total / cards;
    const double windowUs = double(windowNs) / 1e3 / cards;
    const bool complete = stored == rows + cards && model->rowCount() == rows + cards &&
                          events.messages == 0 && prompt.shown().isEmpty();

    std::printf("rows %d, cards %d (table built in %.1f s, window opened in %.1f ms)\n", rows, cards, buildS,
                openMs);
    std::printf("  host time per card     %.3f ms mean, %.3f ms median, %.3f ms 99th percentile\n",
                meanUs / 1e3, percentile(hostUs, 0.5) / 1e3, percentile(hostUs, 0.99) / 1e3);
    std::printf("  of which the window    %.3f ms (counters, grid row, scroll, paint), %.3f ms the grid's "
                "model\n",
                windowUs / 1e3, double(events.gridNanoseconds) / 1e6 / cards);
    std::printf("  per card / card cycle  %.3f %% of %.1f ms (goal under 2 %%)\n",
                100.0 * meanUs / CardCycleUs, CardCycleUs / 1e3);
    std::printf("  grid rows held         %d of %d\n", model->heldRows(), model->rowCount());
    std::printf("  memory                 %ld KiB resident before the window, %ld KiB after the cards, "
                "%ld KiB peak\n",
                rssBefore, statusKb("VmRSS:"), statusKb("VmHWM:"));
    if (!complete)
        std::printf("  INCOMPLETE: %d rows stored, %d in the grid, %d messages\n", stored, model->rowCount(),
                    events.messages + int(prompt.shown().size()));
    window.done(0);
    return complete && meanUs <= 0.02 * CardCycleUs ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1) {
        const int rows = std::atoi(argv[1]);
        const int cards = argc > 2 ? std::atoi(argv[2]) : 2000;
        if (rows < 0 || rows > 5000000 || cards <= 0 || cards > 99999) {
            std::fprintf(stderr, "usage: bench_marking_window [rows [cards <= 99999]]\n");
            return 2;
        }
        return runSize(rows, cards);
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
