#pragma once

#include "platform/long_run.h"
#include "platform/report/grid_print.h"
#include "platform/report/report_layout.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class QSqlDatabase;
class QSqlQuery;
struct SubjectQuery;

// The printed lists of the single-subject query: the exam-number list (four exam numbers and
// scores a line), the score list (three exam numbers, scores and ranks a line), the one-column
// score table, the two- and three-column lists, and the page titles of the grid print. Each is
// laid out from the rows the query shows, in their order, and from the query's titles.

// One examinee's row as the query shows it, every value as text.
struct SubjectListRow {
    QString kh;   // exam number
    QString xm;   // name
    QString bjdm; // class code
    QString zcj;  // score
    QString bjmc; // class rank
    QString njmc; // grade rank
};

// The query window's state that the titles are made of.
struct SubjectListTitles {
    QString examName; // the active exam
    QString gradeName;
    QString subjectName;
    QString classLabel; // the class codes of the class restriction, blank-separated; empty without
    int order = 0;      // 0 "按学生考号", 1 "按年级名次", 2 "按班级名次"
    QDate date = QDate::currentDate();
};

enum class SubjectList {
    ExamNumbers,  // "考号排序表": 4 × (考号, 成绩) a line
    Scores,       // "成绩排序表": 3 × (考号, 成绩, rank) a line
    Table,        // "单列打印" without score columns: one boxed row an examinee, summary line
    TwoColumns,   // "双列打印"
    ThreeColumns, // "三列打印"
};

// Detail lines a page of the exam-number and score lists.
inline constexpr int SortedListLinesPerPage = 37;

// exam name, grade, " ", subject, [" ", class label, "班"], "成绩数据".
QString sortedListTitle(const SubjectListTitles &titles);
// The score list's rank heading: "年级名次" by grade rank, "班级名次" by class rank, else "名次".
QString scoreListRankHeading(int order);
// "最高分数:" max "   最低分数:" min "   平均分数:" average (two decimals, halves to even). Rows
// without a score are left out, as the database's aggregates leave out empty values.
QString summaryLine(const QList<SubjectListRow> &rows);

// The entry point of the printouts: the layout of one list over rows, ready to preview, print or
// write as PDF (platform/report_painter.h, platform/report_preview.h).
report::Document subjectListReport(SubjectList kind, const QList<SubjectListRow> &rows,
                                   const SubjectListTitles &titles);
// The same, showing its progress on run (every value measured, every row laid out), which may stop
// it: nothing then.
std::optional<report::Document> subjectListReport(SubjectList kind, const QList<SubjectListRow> &rows,
                                                  const SubjectListTitles &titles, LongRun &run);

// The titles of the grid print that replaces the table when a score column (objective or
// subjective) is shown: gridPrint(model, visibleColumns(view), subjectGridPrintOptions(...)).
report::GridPrintOptions subjectGridPrintOptions(const SubjectListTitles &titles, const QString &summary);

// Reads the rows of a query that selects the columns kh, xm, bjdm, zcj, bjmc and njmc (by name, in
// any order, others ignored); numbers are written in the shortest form, empty values stay empty.
QList<SubjectListRow> subjectListRows(QSqlQuery &query);

// The rows the single-subject query shows, in its order and under its restriction, read from the
// grade database for a printout, asking run between rows whether to stop: nothing then. Raises
// DbError.
std::optional<QList<SubjectListRow>> subjectListRows(const QSqlDatabase &grade, const SubjectQuery &query,
                                                     LongRun &run);
// The titles of the query's printouts: its grade and subject names, class label and order.
SubjectListTitles subjectListTitles(const SubjectQuery &query, const QString &examName);
