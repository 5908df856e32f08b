// Lays out the exam-number list of a large subject (four examinees a line, 37 lines a page) and
// writes it as PDF, beside a reference that writes the same entries with Qt alone (QPdfWriter and
// QPainter, one text a cell, same page size and line count). Both PDFs are read back word by word
// with their positions (pdftotext -bbox): each must have the expected number of pages, and every
// entry must be printed whole where the list puts it: in order, four a line (exam number, then
// score), 37 lines a page at one pitch from the same height on every page; in ours also every exam
// number and score centred at its group's place on every line, the groups at one pitch. Goal: at
// most 2 times the reference (median of at least five runs taken in turn). Exits 1 when the PDF
// cannot be written, a page count differs, an entry is missing, wrong or out of place, or the goal
// is missed.
//
// bench_report_pdf [rows] [runs]   (defaults 50000, 5); runs on the offscreen platform unless told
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
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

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

// One word of a PDF as pdftotext -bbox reads it: its text (in compatibility normal form), its page
// and its box in points.
struct Word {
    QString text;
    int page = 0;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    double x() const { return (xMin + xMax) / 2; }
    double y() const { return (yMin + yMax) / 2; }
};

// A PDF's words with their positions, page by page; no pages (-1) when pdftotext fails.
struct PdfWords {
    QList<Word> words;
    qsizetype pages = -1;
};

PdfWords readPdf(const QString &path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return {};
    PdfWords out;
    out.pages = 0;
    QXmlStreamReader xml(p.readAllStandardOutput());
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"page") {
            ++out.pages;
        } else if (xml.name() == u"word") {
            const QXmlStreamAttributes a = xml.attributes();
            Word w;
            w.page = int(out.pages);
            w.xMin = a.value(QLatin1StringView("xMin")).toDouble();
            w.yMin = a.value(QLatin1StringView("yMin")).toDouble();
            w.xMax = a.value(QLatin1StringView("xMax")).toDouble();
            w.yMax = a.value(QLatin1StringView("yMax")).toDouble();
            w.text = xml.readElementText().normalized(QString::NormalizationForm_KC);
            out.words.append(w);
        }
    }
    if (xml.hasError())
        out.pages = -1;
    return out;
}

// The printed lines of a PDF that hold entries (those whose first word is an exam number), in
// reading order: each a page's words of one height, left to right.
QList<QList<Word>> entryLines(const PdfWords &pdf) {
    static const QRegularExpression examNumber(QStringLiteral("^\\d{12}$"));
    QList<Word> words = pdf.words;
    std::stable_sort(words.begin(), words.end(), [](const Word &a, const Word &b) {
        return a.page != b.page    ? a.page < b.page
               : a.y() < b.y() - 1 ? true
               : b.y() < a.y() - 1 ? false
                                   : a.x() < b.x();
    });
    QList<QList<Word>> lines;
    for (const Word &w : words) {
        if (lines.isEmpty() || lines.last().first().page != w.page ||
            std::abs(lines.last().first().y() - w.y()) > 1)
            lines.append(QList<Word>());
        lines.last().append(w);
    }
    lines.removeIf([](const QList<Word> &line) { return !examNumber.match(line.first().text).hasMatch(); });
    return lines;
}

// Entries not printed where the list puts them: read in order, every line holds `across` entries
// (the last line what is left), each its exam number then its score, with nothing else; the lines
// of a page `down` at most, at one pitch, the first at the same height on every page; and with
// `centred`, each entry's exam number and score centred at the same place on every line, the groups
// at one pitch across.
qint64 misplaced(const QList<SubjectListRow> &list, const PdfWords &pdf, int across, int down, bool centred) {
    const QList<QList<Word>> lines = entryLines(pdf);
    qint64 wrong = 0;
    qsizetype at = 0;
    std::vector<double> numberX(std::size_t(across), -1), scoreX(std::size_t(across), -1);
    double firstY = -1, pitch = -1;
    int lineOnPage = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QList<Word> &line = lines[i];
        lineOnPage = i > 0 && lines[i - 1].first().page == line.first().page ? lineOnPage + 1 : 0;
        const qsizetype entries = std::min<qsizetype>(across, list.size() - at);
        if (entries <= 0 || line.size() != 2 * entries || lineOnPage >= down) {
            wrong += std::max<qsizetype>(entries, 1);
            at += std::max<qsizetype>(entries, 0);
            continue;
        }
        // Every line at its place on the page.
        const double y = line.first().y();
        if (lineOnPage == 0) {
            if (firstY < 0)
                firstY = y;
            wrong += std::abs(y - firstY) > 0.5;
        } else {
            const double step = y - lines[i - 1].first().y();
            if (pitch < 0)
                pitch = step;
            wrong += std::abs(step - pitch) > 0.5 || std::abs(y - (firstY + lineOnPage * pitch)) > 0.5;
        }
        for (qsizetype g = 0; g < entries; ++g, ++at) {
            const Word &number = line[2 * g], &score = line[2 * g + 1];
            bool ok = number.text == list[at].kh && score.text == list[at].zcj && number.xMax < score.xMin;
            if (centred) {
                auto &nx = numberX[std::size_t(g)], &sx = scoreX[std::size_t(g)];
                if (nx < 0) {
                    nx = number.x();
                    sx = score.x();
                }
                ok &= std::abs(number.x() - nx) < 0.5 && std::abs(score.x() - sx) < 0.5;
            }
            wrong += ok ? 0 : 1;
        }
    }
    wrong += list.size() - std::min(at, list.size());
    // The groups across at one pitch: each starts where the one before it plus the same step.
    if (centred && across > 2 && list.size() >= across) {
        const double step = numberX[1] - numberX[0];
        for (int g = 1; g < across; ++g)
            wrong += std::abs(numberX[std::size_t(g)] - numberX[std::size_t(g - 1)] - step) > 0.5 ||
                     std::abs(scoreX[std::size_t(g)] - scoreX[std::size_t(g - 1)] - step) > 0.5;
    }
    return wrong;
}

} // namespace

int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rows = bench::rowsArgument(argc, argv, 50000);
    const int runs = bench::runsArgument(argc, argv, 2);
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
    const PdfWords ours = readPdf(path), reference = readPdf(plainPath);
    const qsizetype expected = (rows + 4 * SortedListLinesPerPage - 1) / (4 * SortedListLinesPerPage);
    std::printf("rows %d, pages %lld, reference %lld (expected %lld), PDF %.1f MiB, reference %.1f MiB\n",
                rows, static_cast<long long>(ours.pages), static_cast<long long>(reference.pages),
                static_cast<long long>(expected), double(QFileInfo(path).size()) / (1024.0 * 1024.0),
                double(QFileInfo(plainPath).size()) / (1024.0 * 1024.0));
    std::printf("of ours: building and laying out the pages alone %.1f ms, the rest is painting the PDF\n",
                layoutMs);
    bool ok = bench::same("pages of both against the expected count",
                          std::abs(ours.pages - expected) + std::abs(reference.pages - expected));
    ok &= bench::same("reference: entries printed in place",
                      misplaced(list, reference, 4, SortedListLinesPerPage, false));
    ok &=
        bench::same("list: entries printed in place", misplaced(list, ours, 4, SortedListLinesPerPage, true));
    ok &= bench::goal("exam-number list to PDF", times, Goal);
    bench::printLoad();
    return ok ? 0 : 1;
}
