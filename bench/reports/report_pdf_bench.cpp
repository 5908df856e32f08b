// Lays out the exam-number list of a large subject (four examinees a line, 37 lines a page) and
// writes it as PDF, printing the time of each step per page and the file's size.
//
// bench_report_pdf [rows]   (default 50000 rows); runs on the offscreen platform unless told
// otherwise; exits 1 when the PDF cannot be written or has not the expected number of pages.
#include "platform/report/report_painter.h"
#include "stats/scores/subject_lists.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 50000;
    if (rows <= 0) {
        std::fprintf(stderr, "usage: bench_report_pdf [rows]\n");
        return 2;
    }

    QList<SubjectListRow> list;
    list.reserve(rows);
    for (int i = 0; i < rows; ++i)
        list.append(
            {QStringLiteral("2026%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("考生%1").arg(i),
             QStringLiteral("%1").arg(i % 20 + 1, 2, 10, QLatin1Char('0')),
             QString::number(150 - (i % 301) * 0.5), QString::number(i % 60 + 1), QString::number(i + 1)});
    const SubjectListTitles titles{
        QStringLiteral("期中考试"), QStringLiteral("高一"), QStringLiteral("数学"), QString(), 0,
        QDate::currentDate()};

    QElapsedTimer timer;
    timer.start();
    const report::Document doc = subjectListReport(SubjectList::ExamNumbers, list, titles);
    const QList<report::Page> pages = report::paginate(doc);
    const double layoutMs = double(timer.nsecsElapsed()) / 1e6;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.pdf"));
    timer.restart();
    QString error;
    const bool written = report::writePdf(doc, path, &error);
    const double writeMs = double(timer.nsecsElapsed()) / 1e6;
    if (!written) {
        std::fprintf(stderr, "writing the PDF failed: %s\n", qPrintable(error));
        return 1;
    }

    const qsizetype expected = (rows + 4 * SortedListLinesPerPage - 1) / (4 * SortedListLinesPerPage);
    const double n = double(pages.size());
    std::printf("rows %d, pages %lld, PDF %.1f MiB\n", rows, static_cast<long long>(pages.size()),
                double(QFileInfo(path).size()) / (1024.0 * 1024.0));
    std::printf("layout and pagination: %.1f ms (%.3f ms a page)\n", layoutMs, layoutMs / n);
    std::printf("PDF written (layout, painting, file): %.1f ms (%.3f ms a page)\n", writeMs, writeMs / n);
    if (pages.size() != expected) {
        std::fprintf(stderr, "expected %lld pages\n", static_cast<long long>(expected));
        return 1;
    }
    return 0;
}
