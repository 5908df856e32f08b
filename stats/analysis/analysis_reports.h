#pragma once

#include "stats/analysis/result_analysis.h"

#include <QString>
#include <QStringList>
#include <QVector>

// The contents of the analysis reports: the difficulty table, the choice list and the right/wrong
// list. Each prints groups of fields, a fixed number of groups to a line and of lines to a page.

struct ReportGrid {
    int groupsPerLine = 1;
    int linesPerPage = 1;
};

inline constexpr ReportGrid DifficultyGrid{5, 43};
inline constexpr ReportGrid ChoiceListGrid{4, 37};
inline constexpr ReportGrid RightWrongGrid{3, 37};

// The number of lines on each page for `groups` groups; no page for none.
QVector<int> pageLineCounts(int groups, ReportGrid grid);

// The difficulty coefficient of a correct rate R (percent): (100 - R') / 100 with R' the rate taken
// to the nearest whole number, halves to the even one, written in its shortest form: 33.3 gives
// "0.67", 12.5 "0.88", 13.5 "0.86", 100 "0", 0 "1".
QString difficultyCoefficient(double rate);

// One box of the difficulty table: "P" + 题号 + "=" + coefficient ("PA1=0.67").
QString difficultyText(const QString &th, double rate);

// One ZDL row as the difficulty table reads it.
struct RateRow {
    QString th;
    double rate = 0;
};

// The boxes of the difficulty table, one per row, in the rows' order.
QStringList difficultyGroups(const QVector<RateRow> &rows);

// The pairs of the choice list: exam number, name.
QVector<QStringList> choiceGroups(const QVector<ListedExaminee> &examinees);

// The groups of the right/wrong list of question q: exam number, name, the letters of the answer.
QVector<QStringList> rightWrongGroups(const QVector<ListedExaminee> &examinees, int q);
