// Peak memory and time of the score windows at district scale, through the windows as a user drives
// them (offscreen): a grade of many examinees and nine subjects (the ninth a combined paper), each
// action in a process of its own, its peak resident memory (VmHWM) read at its end:
//   query          单科成绩处理: the subject's query, every row shown, the grid scrolled to its end
//   multi          多科成绩处理 → 数据显示 with every subject ticked (the merged table)
//   multi-standard the same → 数据统计 → 标准分统计 (total and nine subjects)
//   multi-subset   one subject unticked → 数据显示 (zcj2 of eight subjects built)
//   standard       单科成绩处理 → 数据统计 → 标准分统计 (bzfdk)
// Goal: at the larger size, every action's peak at most 2 times the query's. Grids page their
// rows, so the peak must not follow the table. At both sizes each grid's rows must number those of
// the table it shows (cj1, ZCj, zcjbzf, zcj2, bzfdk), counted by a plain statement, and no message
// may appear. Exits 1 when a goal is missed, an action shows rows other than its table's or a
// message appears; 2 when it cannot run.
//
// bench_window_memory [examinees]   (default 500000, at least 3000; runs examinees / 10 first,
// without the memory goal)
#include "bench/support/bench.h"
#include "bench/support/district_grade.h"
#include "data/data_functions.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "reading/grade_merge.h"
#include "stats/scores/multi_subject.h"
#include "stats/scores/multi_subject_window.h"
#include "stats/scores/subject_query_window.h"
#include "tests/support/choose_item.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_world.h"
#include "tests/support/when_modal.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int Subjects = 9;
constexpr int Unticked = 5; // the subject left out of the subset
constexpr double Goal = 2.0;
const QString Exam = QStringLiteral("期末");
const QString Grade = QStringLiteral("初一");

template <typename T> T *child(const QObject &parent, const char *name) {
    T *found = parent.findChild<T *>(QString::fromLatin1(name));
    if (!found) {
        std::fprintf(stderr, "no widget %s\n", name);
        std::exit(2);
    }
    return found;
}

// Shows the grid's last rows, as a user scrolling to the end does; answers its row count.
int scrolledToEnd(QTableView &grid) {
    grid.scrollToBottom();
    QApplication::processEvents();
    return grid.model()->rowCount();
}

// The standard-score page of a statistics window: started, shown to its end, the window closed.
int standardScores(QWidget &window) {
    auto *pages = child<QTabWidget>(window, "PageControl1");
    pages->setCurrentIndex(pages->indexOf(child<QWidget>(window, "TabSheet4")));
    child<QPushButton>(window, "BitBtn8")->click();
    const int rows = scrolledToEnd(*child<QTableView>(window, "DBGridEh2"));
    window.close();
    return rows;
}

// The table each action's grid shows.
QString shownTable(const QString &action) {
    if (action == QLatin1String("query"))
        return QStringLiteral("cj1");
    if (action == QLatin1String("multi"))
        return QStringLiteral("ZCj");
    if (action == QLatin1String("multi-standard"))
        return QStringLiteral("zcjbzf");
    if (action == QLatin1String("multi-subset"))
        return QStringLiteral("zcj2");
    return QStringLiteral("bzfdk");
}

// Runs one action in this process; prints its time, its rows, the rows of the table it shows, the
// messages that appeared and the peak memory.
int runAction(const QString &action) {
    Tdm dm;
    dm.openSystemDatabase();
    ScriptedPrompt prompt;
    prompt.setAcceptAll(true);
    const long before = bench::statusKb("VmHWM:");
    QElapsedTimer timer;
    timer.start();
    int rows = 0;
    if (action == QLatin1String("query") || action == QLatin1String("standard")) {
        TFormCJCLS window;
        window.show();
        chooseItem(child<QComboBox>(window, "ComboBoxNJ"), Grade);
        chooseItem(child<QComboBox>(window, "ComboBoxKM"), QStringLiteral("科目1"));
        auto *grid = child<QTableView>(window, "DBGridEh1");
        rows = scrolledToEnd(*grid);
        if (action == QLatin1String("standard")) {
            // The first examinee has no score; the statistics start from a scored row.
            grid->setCurrentIndex(grid->model()->index(1, 0));
            whenModal([&](QWidget *w) { rows = standardScores(*w); }, std::chrono::minutes(10));
            child<QPushButton>(window, "BitBtn2")->click();
        }
    } else {
        TFormDKCLM window;
        window.show();
        chooseItem(child<QComboBox>(window, "ComboBoxNJ"), Grade);
        if (action == QLatin1String("multi-subset"))
            child<QListWidget>(window, "CheckListBox1")->item(Unticked - 1)->setCheckState(Qt::Unchecked);
        child<QTabWidget>(window, "PageControl1")->setCurrentIndex(1);
        rows = scrolledToEnd(*child<QTableView>(window, "DBGridEh1"));
        if (action == QLatin1String("multi-standard")) {
            whenModal([&](QWidget *w) { rows = standardScores(*w); }, std::chrono::minutes(10));
            child<QPushButton>(window, "BitBtn3")->click();
        }
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const long peak = bench::statusKb("VmHWM:");
    for (const auto &shown : prompt.shown())
        std::fprintf(stderr, "  message: %s\n", qPrintable(shown.text));
    const int tableRows =
        sql::scalar(dm.gradedb(), QStringLiteral("select count(*) from ") + shownTable(action)).toInt();
    std::printf("RESULT %.0f %d %d %d %ld %ld\n", ms, rows, tableRows, int(prompt.shown().size()), before,
                peak);
    return 0;
}

// A program folder with the exam, the grade and its nine subjects, the grade's score tables, its
// name table and the merged table of every subject, built by the grade merge.
bool buildGrade(TestWorld &world, int examinees) {
    world.addExam(1, Exam, true);
    world.addGrade(QStringLiteral("01"), Grade);
    QList<SubjectRef> all;
    for (int k = 1; k <= Subjects; ++k) {
        all.append({QString::number(k), QStringLiteral("科目%1").arg(k), k == Subjects});
        sql::exec(world.sysdb(), QStringLiteral("insert into KMZD (KMID, KMName, TFKM) values (?, ?, ?)"),
                  {k, all.last().name, k == Subjects ? 1 : 0});
    }
    world.addGradeDatabase(Exam, 1);
    if (Adoinit(Grade) != AdoinitResult::Connected)
        return false;
    const QSqlDatabase grade = world.dm->gradedb();
    bench::fillDistrictGrade(grade, world.sysdb(), examinees, Subjects);
    GradeMergeRequest merge;
    merge.subjects = subjectEntries(world.sysdb(), grade);
    for (Tkmsz &s : merge.subjects)
        s.chosen = true;
    merge.gradeName = Grade;
    merge.gradeNumber = QStringLiteral("1");
    merge.systemDatabase = world.sysdb().databaseName();
    merge.examName = Exam;
    merge.connectionString = grade.databaseName();
    merge.date = QDate::currentDate();
    return mergeGrade(grade, merge).rows > 0;
}

struct Measured {
    double ms = 0;
    int rows = 0;
    int tableRows = 0; // the rows of the table the grid shows
    int messages = 0;
    long peakKb = 0;
    bool complete() const { return rows > 0 && rows == tableRows && messages == 0; }
};

bool measure(const QString &action, Measured &out) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--action"), action});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.trimmed().split(' ');
        if (f.size() == 7 && f[0] == "RESULT") {
            out = {f[1].toDouble(), f[2].toInt(), f[3].toInt(), f[4].toInt(), f[6].toLong()};
            return true;
        }
    }
    return false;
}

struct Size {
    int examinees = 0;
    QList<std::pair<QString, Measured>> actions;
};

bool runSize(int examinees, Size &size) {
    TestWorld world; // its program folder is the actions' too (TESSARINE_HOME, TESSARINE_CONFIG)
    QElapsedTimer t;
    t.start();
    if (!buildGrade(world, examinees))
        return false;
    std::printf("%d examinees x %d subjects built in %.1f s\n", examinees, Subjects,
                double(t.nsecsElapsed()) / 1e9);
    size.examinees = examinees;
    // The query first: opening a subject completes its names, as it does for a user.
    for (const char *action : {"query", "multi", "multi-standard", "multi-subset", "standard"}) {
        Measured m;
        if (!measure(QString::fromLatin1(action), m)) {
            std::fprintf(stderr, "action %s failed\n", action);
            return false;
        }
        std::printf("  %-15s %8.0f ms  %7d rows of %7d in %-6s  %d messages  peak %6.0f MiB  %s\n", action,
                    m.ms, m.rows, m.tableRows, qPrintable(shownTable(QString::fromLatin1(action))),
                    m.messages, double(m.peakKb) / 1024.0, m.complete() ? "complete" : "INCOMPLETE");
        size.actions.append({QString::fromLatin1(action), m});
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 2 && qstrcmp(argv[1], "--action") == 0)
        return runAction(QString::fromLatin1(argv[2]));
    const int examinees = bench::rowsArgument(argc, argv, 500000);
    // Fewer leave classes of one examinee at the smaller size, whose zero spread asks a question.
    if (examinees < 3000) {
        std::fprintf(stderr, "usage: bench_window_memory [examinees >= 3000]\n");
        return 2;
    }
    bench::printLoad();
    const bench::Load before = bench::loadNow();
    Size small, large;
    if (!runSize(examinees / 10, small) || !runSize(examinees, large))
        return 2;
    const bench::Load load = before.max(bench::loadNow());
    bool ok = true;
    for (const Size *size : {&small, &large})
        for (const auto &[action, m] : std::as_const(size->actions))
            ok &= m.complete();
    const long base = large.actions.first().second.peakKb;
    for (const auto &[action, m] : std::as_const(large.actions)) {
        const double ratio = double(m.peakKb) / double(base);
        const bool met = ratio <= Goal;
        std::printf("%-15s peak %6.0f MiB  %.2f x the query's  goal <= %.1f  %s  (%s)\n", qPrintable(action),
                    double(m.peakKb) / 1024.0, ratio, Goal, met ? "met" : "MISSED",
                    bench::loadText(load).c_str());
        ok &= met;
    }
    bench::printLoad();
    return ok ? 0 : 1;
}
