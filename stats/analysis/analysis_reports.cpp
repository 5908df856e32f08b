/*
 * Turns analysis rows into the texts that the printed lists show, one group per input row in input
 * order, and works out how many lines each page takes.
 */
#include "stats/analysis/analysis_reports.h"

#include "platform/numbers.h"

using namespace Qt::StringLiterals;

QVector<int> pageLineCounts(int groups, ReportGrid grid) {
    QVector<int> pages;
    // Rounds up so that a part-filled last line still counts: 221 groups at 5 a line give 45
    // lines, and with 43 lines a page the pages hold 43 and 2.
    int lines = (groups + grid.groupsPerLine - 1) / grid.groupsPerLine;
    while (lines > 0) {
        pages.append(std::min(lines, grid.linesPerPage));
        lines -= pages.last();
    }
    return pages;
}

QString difficultyCoefficient(double rate) {
    // Rounding works on the decimal text of the rate, ties to even: 62.5 becomes 62 and prints
    // 0.38.
    const int whole = numbers::roundHalfEvenText(numbers::shortest(rate), 0).toInt();
    return numbers::shortest((100 - whole) / 100.0);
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
