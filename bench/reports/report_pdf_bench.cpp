// Lays out the exam-number list of a large subject (four examinees a line, 37 lines a page) and
// writes it as PDF, beside a reference that writes the same entries with Qt alone (QPdfWriter and
// QPainter, one text a cell, same page size and line count). Checks that both PDFs have the expected
// number of pages (the form feeds of their text as pdftotext reads it) and that no value is cut:
// every exam number (12 digits) and every score is read back whole from the PDF's text. Goal: at
// most 2 times the reference (median of runs taken in turn). Exits 1 when the PDF cannot be
// written, a page count differs, a value is missing or the goal is missed.
//
// bench_report_pdf [rows] [runs]   (defaults 50000, 3); runs on the offscreen platform unless told
// otherwise.
#include "bench/support/bench.h"
#include "platform/report/report_painter.h"
#include "stats/scores/subject_lists.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr double Goal = 2.0;

// The same entries as four columns of 37 lines a page on A4, with Qt alone.
void plainPdf(const QList<SubjectListRow> &list, const QString &path) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(300);
    QPainter painter(&writer);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPointSizeF(9);
    painter.setFont(font);
    const QRect page = painter.viewport();
    const int lineHeight = page.height() / (SortedListLinesPerPage + 4);
    const int cellWidth = page.width() / 4;
    qsizetype at = 0;
    int pageNumber = 0;
    while (at < list.size()) {
        if (pageNumber++ > 0)
            writer.newPage();
        painter.drawText(QRect(0, 0, page.width(), lineHeight), Qt::AlignCenter,
                         QStringLiteral("第%1页").arg(pageNumber));
        for (int line = 0; line < SortedListLinesPerPage && at < list.size(); ++line) {
            for (int c = 0; c < 4 && at < list.size(); ++c, ++at) {
                const SubjectListRow &r = list.at(at);
                painter.drawText(QRect(c * cellWidth, (line + 2) * lineHeight, cellWidth, lineHeight),
                                 Qt::AlignLeft | Qt::AlignVCenter, r.kh + QLatin1Char(' ') + r.zcj);
            }
        }
    }
}

// A PDF's text as pdftotext reads it: its words (in compatibility normal form) and its pages (the
// form feeds that end each page); no words and -1 pages when pdftotext fails.
struct PdfText {
    QSet<QString> words;
    qsizetype pages = -1;
};

PdfText readPdf(const QString &path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return {};
    const QString text =
        QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    PdfText out;
    out.pages = text.count(QLatin1Char('\f'));
    for (const QString &w : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        out.words.insert(w);
    return out;
}

// Entries whose exam number or score is not read back whole.
qint64 cut(const QList<SubjectListRow> &list, const QSet<QString> &read) {
    qint64 n = 0;
    for (const SubjectListRow &r : list)
        n += read.contains(r.kh) && read.contains(r.zcj) ? 0 : 1;
    return n;
}

} // namespace

int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rows = bench::rowsArgument(argc, argv, 50000);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    if (rows <= 0) {
        std::fprintf(stderr, "usage: bench_report_pdf [rows] [runs]\n");
        return 2;
    }
    bench::printLoad();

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

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.pdf"));
    const QString plainPath = dir.filePath(QStringLiteral("plain.pdf"));
    bool written = true;
    QString error;
    const auto times = bench::inTurn(
        runs, [] {},
        [&] {
            const report::Document doc = subjectListReport(SubjectList::ExamNumbers, list, titles);
            written &= report::writePdf(doc, path, &error);
        },
        [&] { plainPdf(list, plainPath); });
    if (!written) {
        std::fprintf(stderr, "writing the PDF failed: %s\n", qPrintable(error));
        return 1;
    }
    // The layout alone, timed apart from the runs, to show what of ours is painting.
    const double layoutMs =
        bench::millis([&] { report::paginate(subjectListReport(SubjectList::ExamNumbers, list, titles)); });
    // The pages are counted in the PDFs as written, from their text.
    const PdfText ours = readPdf(path), reference = readPdf(plainPath);
    const qsizetype expected = (rows + 4 * SortedListLinesPerPage - 1) / (4 * SortedListLinesPerPage);
    std::printf("rows %d, pages %lld, reference %lld (expected %lld), PDF %.1f MiB, reference %.1f MiB\n",
                rows, static_cast<long long>(ours.pages), static_cast<long long>(reference.pages),
                static_cast<long long>(expected), double(QFileInfo(path).size()) / (1024.0 * 1024.0),
                double(QFileInfo(plainPath).size()) / (1024.0 * 1024.0));
    std::printf("of ours: building and laying out the pages alone %.1f ms, the rest is painting the PDF\n",
                layoutMs);
    bool ok = bench::same("pages of both against the expected count",
                          std::abs(ours.pages - expected) + std::abs(reference.pages - expected));
    ok &= bench::same("reference: entries read back whole", cut(list, reference.words));
    ok &= bench::same("list: entries read back whole", cut(list, ours.words));
    ok &= bench::goal("exam-number list to PDF", times, Goal);
    bench::printLoad();
    return ok ? 0 : 1;
}
