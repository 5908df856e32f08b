/*
 * Checks the analysis reports at three levels: the texts on each laid-out page, the memory and
 * time a very long comparison takes, and the text read back from PDFs. The tests build a
 * report::Document from made-up data and pass it to report::paginate, a PageIndex or a PDF writer.
 * The expected counts per page follow from lines per page times cells per line, so a change to a
 * report's layout moves them.
 */
#include "platform/report/report_painter.h"
#include "stats/analysis/analysis_documents.h"
#include "tests/support/preview_pdf.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QDate Today(2026, 12, 17);

// How many texts of each page match pattern.
QList<int> perPage(const report::Document &doc, const QString &pattern) {
    // The result has one entry per page, 0 for a page without a match, so comparing it also checks
    // the number of pages. Patterns match anywhere in a text unless anchored.
    const QRegularExpression re(pattern);
    QList<int> counts;
    for (const report::Page &page : report::paginate(doc)) {
        int n = 0;
        for (const QString &text : page.texts())
            n += re.match(text).hasMatch() ? 1 : 0;
        counts.append(n);
    }
    return counts;
}

QVector<ListedExaminee> examinees(int n) {
    QVector<ListedExaminee> list;
    for (int i = 1; i <= n; ++i)
        list.append({u"K%1"_s.arg(i, 4, 10, QLatin1Char('0')), u"名"_s, u"HA"_s});
    return list;
}

QVector<RateRow> rates(int n) {
    QVector<RateRow> rows;
    for (int i = 1; i <= n; ++i)
        rows.append({u"A%1"_s.arg(i), 33.3});
    return rows;
}

TEST(DifficultyReport, FiveBoxesALineAnd43LinesAPage) {
    // Each rate is 33.3 percent, and the report prints the share left over as the difficulty: 1 -
    // 0.333 = 0.667, shown as 0.67.
    EXPECT_EQ(
        perPage(difficultyReport(u"期末难度系数表"_s, u"初一 数学"_s, rates(12), Today), u"^PA\\d+=0.67$"_s),
        QList<int>{12});
    EXPECT_EQ(report::paginate(difficultyReport(u"t"_s, {}, rates(12), Today)).size(), 1);
    // 216 questions: 43 lines of 5 on the first page, one box on the second.
    EXPECT_EQ(perPage(difficultyReport(u"t"_s, {}, rates(216), Today), u"^PA\\d+="_s), (QList<int>{215, 1}));
}

TEST(ListReports, FourPairsOrThreeGroupsALineAnd37LinesAPage) {
    EXPECT_EQ(perPage(choiceListReport(u"t"_s, examinees(38), Today), u"^K\\d{4}$"_s), QList<int>{38});
    // 37 lines of 4 pairs hold 148 examinees, so the 149th opens page 2.
    EXPECT_EQ(perPage(choiceListReport(u"t"_s, examinees(149), Today), u"^K\\d{4}$"_s), (QList<int>{148, 1}));
    // 149 examinees: 37 lines of 3 on page 1, 13 lines on page 2.
    const report::Document rw = rightWrongReport(u"t"_s, examinees(149), 2, Today);
    EXPECT_EQ(perPage(rw, u"^K\\d{4}$"_s), (QList<int>{111, 38}));
    // Every examinee has the answers HA, so question 2 prints A once for each of them.
    EXPECT_EQ(perPage(rw, u"^A$"_s), (QList<int>{111, 38}));
    EXPECT_EQ(perPage(rw, u"^考号$"_s), (QList<int>{3, 3}));
}

TEST(SheetReport, ThirtyLinesAPageThenTheScores) {
    QVector<KeyEntry> key;
    for (int i = 1; i <= 155; ++i)
        key.append({i, u"A"_s});
    const SheetHeader header{u"初一"_s, u"数学"_s, {},      u"1001"_s, u"甲"_s,
                             u"40"_s,   u"50"_s,   u"90"_s, u"2"_s,    u"7"_s};
    const report::Document doc = sheetReport(header, u"A"_s.repeated(155), &key, Today);
    // 30 lines of 5 questions fill page 1 with 150; the other 5 go to page 2, where the scores
    // follow.
    EXPECT_EQ(perPage(doc, u"\\( A \\)$"_s), (QList<int>{150, 5}));
    EXPECT_EQ(perPage(doc, u"^总成绩：90$"_s), (QList<int>{0, 1}));
    // An absentee: header and scores, no question lines.
    const report::Document absent = sheetReport(header, QString(), nullptr, Today);
    EXPECT_EQ(perPage(absent, u" \\)$"_s), QList<int>{0});
    EXPECT_EQ(perPage(absent, u"^年级名次：7$"_s), QList<int>{1});
}

TEST(SheetReport, ColoursFollowTheCells) {
    const QVector<KeyEntry> key{{1, u"ABC"_s}, {2, u"ABC"_s}, {3, u"A"_s}};
    const report::Document doc = sheetReport({}, u"HKA"_s, &key, Today);
    QList<QColor> colours;
    // The list is kept in a local because the loop refers into its first page; before C++23 a
    // temporary list would be destroyed before the loop ran.
    const QList<report::Page> pages = report::paginate(doc);
    for (const report::Item &item : pages.first().items) {
        if (item.text.endsWith(u" )"_s))
            colours << doc.styles.at(item.style).color;
    }
    // H and K stand against the same key ABC yet differ in colour, so the colour depends on the
    // answer as well as the key.
    EXPECT_EQ(colours, (QList<QColor>{Qt::blue, Qt::red, Qt::black}));
}

TEST(ComparisonReport, ABlockPerExamineeOfItsOwnLength) {
    const SheetKeys keys{{{1, u"A"_s}}, {{1, u"B"_s}, {2, u"C"_s}, {3, u"D"_s}}};
    const QVector<ComparisonSource> list{{u"1001"_s, 80, u"A卷"_s, u"A"_s},
                                         {u"2001"_s, 70, u"B卷"_s, u"BCA"_s}};
    const report::Document doc = comparisonReport(u"初一    数学"_s, comparisonLines(list, keys), Today);
    // Paper A has one question and paper B three, and each block adds a header line: (1 + 1) + (1
    // + 3) = 6.
    ASSERT_EQ(doc.lineCount(), 6);
    QStringList texts = report::paginate(doc).first().texts();
    const qsizetype from = texts.indexOf(u"2001"_s);
    ASSERT_GE(from, 0);
    // After the header's three cells come question, key and answer in threes; the last three show
    // key D against answer A.
    EXPECT_EQ(
        texts.mid(from, 12),
        (QStringList{
            u"2001"_s, {}, u"70"_s, u"1"_s, u"B"_s, u"B"_s, u"2"_s, u"C"_s, u"C"_s, u"3"_s, u"D"_s, u"A"_s}));
    EXPECT_TRUE(texts.contains(u"第1页"_s));
}

// Resident memory of this process in kilobytes.
long residentKb() {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Linux gives the figure in a line of the form "VmRSS: number kB"; the label's six characters
    // are cut and the first word of the rest is the number. -1 means it could not be read.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// 50,000 examinees of 100 questions give 5,050,000 lines. Holding them as laid-out lines takes
// gigabytes; the document holds none, opens at once, and its first and last pages show the right
// examinees and questions.
TEST(ComparisonReport, MillionsOfLinesAreMadeAsTheirPagesAreLaidOut) {
    constexpr int Examinees = 50000;
    constexpr int Questions = 100;
    SheetKeys keys;
    // Key letters cycle by th % 4 and answers by i % 4: question 1 has key B and question 100 key
    // A, while examinee 1 answers B throughout and examinee 50000 answers A.
    for (int th = 1; th <= Questions; ++th)
        keys.a.append({th, QString(QChar(u'A' + th % 4))});
    QVector<ComparisonSource> list;
    list.reserve(Examinees);
    for (int i = 1; i <= Examinees; ++i)
        list.append({u"2026%1"_s.arg(i, 8, 10, QLatin1Char('0')), 60 + i % 40, u"A卷"_s,
                     QString(Questions, QChar(u'A' + i % 4))});
    // The baseline is taken after the input list is built, so grown covers the document, its index
    // and the two pages, not the list itself.
    const long before = residentKb();
    QElapsedTimer clock;
    clock.start();
    const report::Document doc =
        comparisonReport(u"初一    数学"_s, std::make_shared<const ComparisonBlocks>(list, keys), Today);
    const report::PageIndex index(doc);
    const QStringList first = index.page(1).texts();
    const QStringList last = index.page(index.count()).texts();
    const qint64 elapsed = clock.elapsed();
    const long grown = residentKb() - before;

    EXPECT_EQ(doc.lineCount(), qsizetype(Examinees) * (Questions + 1));
    EXPECT_TRUE(doc.lines.isEmpty());
    EXPECT_LT(grown, 100 * 1024) << "kilobytes";
    EXPECT_LT(elapsed, 20000) << "milliseconds";
    // Page 1: the first examinee's header line in bold, then question 1 (key B, answer B).
    const qsizetype at = first.indexOf(u"202600000001"_s);
    ASSERT_GE(at, 0);
    EXPECT_EQ(first.mid(at, 6), (QStringList{u"202600000001"_s, {}, u"61"_s, u"1"_s, u"B"_s, u"B"_s}));
    // The last page ends with the last examinee's question 100 (key A, answer A) and its number.
    EXPECT_TRUE(last.contains(u"第%1页"_s.arg(index.count())));
    const qsizetype q = last.lastIndexOf(u"100"_s);
    ASSERT_GE(q, 0);
    EXPECT_EQ(last.mid(q, 3), (QStringList{u"100"_s, u"A"_s, u"A"_s}));
    // The last examinee's block of 101 lines starts on one of the last four pages (40 lines a page).
    bool lastExaminee = false;
    // 5,050,000 lines at 40 a page make 126,250 full pages, and the last 101 lines begin on the
    // third page from the end, within the four searched.
    for (int p = index.count() - 3; p <= index.count(); ++p)
        lastExaminee = lastExaminee || index.page(p).texts().contains(u"202600050000"_s);
    EXPECT_TRUE(lastExaminee);
}

// The bytes go through a file in a temporary directory that is removed on return; a failed write
// gives an empty text, which fails the caller's check for the title.
QString pdfText(const QByteArray &pdf) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"r.pdf"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return {};
    file.close();
    return pdfText(path);
}

// The sheet of an examinee who marked every letter ("_", the code of ABCDE), against keys as long,
// prints every question's "answer( key )" whole, where partial credit is read: no "…", every label
// read back from the PDF.
TEST(AnalysisPdf, TheSheetPrintsLongAnswersAndKeysWhole) {
    QVector<KeyEntry> key;
    for (int th = 1; th <= 120; ++th)
        key.append({th, th % 2 ? u"ABCDE"_s : u"ABCD"_s});
    const report::Document doc = sheetReport({u"高一"_s, u"数学"_s, u"03"_s, u"202612170000000001"_s,
                                              u"王小明"_s, u"66.25"_s, u"20"_s, u"86.25"_s, u"3"_s, u"12"_s},
                                             QString(120, u'_'), &key, Today);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"sheet.pdf"_s);
    QString error;
    ASSERT_TRUE(report::writePdf(doc, path, &error)) << error.toStdString();
    static const QRegularExpression blanks(u"\\s+"_s);
    const QString raw = pdfText(path, {u"-raw"_s});
    // U+2026 is the ellipsis, the mark of a shortened text.
    EXPECT_FALSE(raw.contains(QChar(0x2026)));
    const QString read = QString(raw).remove(blanks);
    // "  1  ABCDE( ABCDE )", "  2  ABCDE( ABCD )", ... "120  ABCDE( ABCD )", read without blanks.
    for (int th = 1; th <= 120; ++th) {
        const QString label = QString::number(th) + (th % 2 ? u"ABCDE(ABCDE)"_s : u"ABCDE(ABCD)"_s);
        EXPECT_TRUE(read.contains(label)) << label.toStdString();
    }
    EXPECT_TRUE(read.contains(u"考号：202612170000000001"_s));
}

TEST(AnalysisPdf, EachReportWritesItsTitle) {
    QVector<KeyEntry> key{{1, u"AB"_s}};
    const std::pair<report::Document, QString> docs[] = {
        {difficultyReport(u"期末难度系数表"_s, u"初一 数学"_s, rates(3), Today), u"期末难度系数表"_s},
        {choiceListReport(u"期末初一数学A卷第1题答AB人数统计"_s, examinees(5), Today), u"答AB人数统计"_s},
        {rightWrongReport(u"期末初一数学第1题正答人数统计"_s, examinees(5), 1, Today), u"正答人数统计"_s},
        {sheetReport({}, u"H"_s, &key, Today), u"考生答卷分析"_s},
        {comparisonReport(u"初一"_s, {{u"1001"_s, {}, u"80"_s}}, Today), u"考生答卷对照表"_s},
    };
    for (const auto &[doc, title] : docs) {
        QString error;
        // toPdf returns the bytes in memory, where the test above has writePdf fill a file; an
        // empty result ends the test with the error text.
        const QByteArray pdf = report::toPdf(doc, &error);
        ASSERT_FALSE(pdf.isEmpty()) << error.toStdString();
        const QString text = pdfText(pdf);
        EXPECT_TRUE(text.contains(title)) << title.toStdString() << " in " << text.left(200).toStdString();
    }
}

} // namespace
