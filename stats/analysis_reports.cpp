/*
 * Turns rates and examinee lists into the text cells of reports, and works out how many lines go
 * on each page.
 */
#include "stats/analysis_reports.h"

#include <QLocale>

#include <cmath>

using namespace Qt::StringLiterals;

// Rounds up to whole lines, then fills pages in turn: 25 groups at 3 a line make 9 lines, so 5
// lines a page give 5 and 4. No groups give no pages. Both grid values must be positive.
QVector<int> pageLineCounts(int groups, ReportGrid grid) {
    QVector<int> pages;
    int lines = (groups + grid.groupsPerLine - 1) / grid.groupsPerLine;
    while (lines > 0) {
        pages.append(std::min(lines, grid.linesPerPage));
        lines -= pages.last();
    }
    return pages;
}

QString difficultyCoefficient(double rate) {
    // The rate is a percentage with one decimal; round its tenths exactly, halves to even.
    const auto tenths = static_cast<long long>(std::llround(rate * 10.0));
    // A rate of 62.5 stays at 62 and gives 0.38, while 63.5 goes up to 64 and gives 0.36.
    long long whole = tenths / 10;
    const long long rest = tenths % 10;
    if (rest > 5 || (rest == 5 && whole % 2 != 0))
        ++whole;
    return QString::number(double(100 - whole) / 100.0, 'g', QLocale::FloatingPointShortest);
}

QString difficultyText(const QString &th, double rate) {
    return u"P"_s + th + u'=' + difficultyCoefficient(rate);
}

QStringList difficultyGroups(const QVector<RateRow> &rows) {
    QStringList groups;
    for (const RateRow &row : rows)
        groups << difficultyText(row.th, row.rate);
    return groups;
}

QVector<QStringList> choiceGroups(const QVector<ListedExaminee> &examinees) {
    QVector<QStringList> groups;
    for (const ListedExaminee &e : examinees)
        groups.append({e.kh, e.xm});
    return groups;
}

QVector<QStringList> rightWrongGroups(const QVector<ListedExaminee> &examinees, int q) {
    QVector<QStringList> groups;
    for (const ListedExaminee &e : examinees)
        groups.append({e.kh, e.xm, answerLetters(e.da, q)});
    return groups;
}
