#pragma once

#include "data/data_functions.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

// The class summary of one grade: per class of the merged table zcj the sum and the average of
// the totals, the class's rank by that average, and per merged subject the class average and the
// rank by it, stored in the grade database's table bjzh.

inline const QString NoTotalTableMessage = QStringLiteral("未生成总成绩库，请进行成绩合成！");
inline const QString NoGradeChosenMessage = QStringLiteral("请选择您要操作的年级");
inline const QString SummaryCreateFailed = QStringLiteral("班级综合成绩库创建失败!");
inline const QString SummaryRankFailed = QStringLiteral("班级综合成绩库中统计名次失败!");

// The column of subject kmid in zcj: "km" + kmid + "_zcj".
QString mergedColumn(const QString &kmid);

// The subjects of the list that zcj has merged (its column "km" k "_zcj" exists, compared exactly),
// in list order. Raises DbError.
QList<SubjectRef> mergedSubjects(const QSqlDatabase &grade, const QList<SubjectRef> &subjects);

// The class codes of zcj: its distinct bjdm, a missing class code (NULL) last. Raises DbError.
QVariantList summaryClasses(const QSqlDatabase &grade);

// Drops bjzh when it exists and creates it empty with the columns of the merged subjects. Raises
// AppError SummaryCreateFailed (with the database's reason), also when no subject is merged.
void rebuildBjzh(const QSqlDatabase &grade, const QList<SubjectRef> &merged);

// Fills bjzh once: when it already holds rows nothing happens and false comes back (the table
// belongs to the last grade choice until the grade is chosen again). Otherwise one row per class,
// averages rounded to two decimals with halves to even, sums as they are, then the competition
// ranks by each subject's average and by the total's average, all in one transaction: every row is
// stored or none. Raises AppError SummaryRankFailed or DbError.
bool fillBjzh(const QSqlDatabase &grade, const QList<SubjectRef> &merged);
