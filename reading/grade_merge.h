#pragma once

#include "data/data_functions.h"
#include "platform/app_error.h"
#include "platform/long_run.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

#include <functional>

// Merging a grade's subjects into its total table zcj: one row per examinee with the score and
// both ranks of every chosen subject, the total over the ordinary (not combined-paper) subjects
// ranked grade-wide and per class, and the name and remark from the grade's name table.

// One subject of the grade as the merge window offers it; a combined paper is merged, but left out
// of the total.
struct Tkmsz : SubjectRef {
    bool exists = false; // the grade database has its score table tables::score(code)
    bool chosen = false; // ticked for the merge
};

// One entry per row of KMZD in its stored order. Raises DbError.
QVector<Tkmsz> subjectEntries(const QSqlDatabase &sysdb, const QSqlDatabase &gradedb);

struct GradeMergeRequest {
    QVector<Tkmsz> subjects;  // the entries; those that exist and are chosen are merged
    QString gradeName;        // NJName of the grade: BAK.njmc
    QString gradeNumber;      // n of the name table xmk<n>; empty when the grade has none
    QString systemDatabase;   // path of the system database (name table and BAK)
    QString examName;         // the active exam: BAK.ksmc
    QString connectionString; // the grade connection's string: BAK.bak
    QDate date;               // BAK.ksdate
};

struct GradeMergeResult {
    int rows = 0;       // examinees in the new zcj
    QStringList merged; // codes of the merged subjects, in order
    bool names = false; // names came from the name table
};

// Progress of a merge as a callback: value out of maximum (2 * entries + 5).
using MergeProgress = std::function<void(int value, int maximum)>;

// A merge refused for one of the reasons below; the window shows these as information.
class MergeRefused : public AppError {
public:
    using AppError::AppError;
};

inline const QString NoSubjectToMerge = QStringLiteral("无单科成绩数据不能合成总成绩！");
inline const QString CreateTotalTableFailed = QStringLiteral("总成绩库创建失败!");
inline const QString DropTotalTableFailed = QStringLiteral("删除原总成绩数据失败！");
// "创建本次 " + exam + " 备份文件失败!"
QString registerMergeFailed(const QString &examName);

// Builds the grade's new zcj and registers the merge in BAK, in one transaction on gradedb (the
// system database attached for the name table and BAK): the new table is built and ranked under a
// work name and swapped in for the old one only when every step has succeeded, so a refused or
// failed merge leaves the previous zcj and BAK as they were. Raises MergeRefused with one of the
// messages above, or AppError with the database's text for any other failure.
// The merge reports its steps as the run's range (0 to 2 * entries + 5) and value, back to 0 when it
// is refused or fails; it cannot be cancelled, being one transaction.
GradeMergeResult mergeGrade(const QSqlDatabase &gradedb, const GradeMergeRequest &request, LongRun &progress);
GradeMergeResult mergeGrade(const QSqlDatabase &gradedb, const GradeMergeRequest &request,
                            const MergeProgress &progress = {});
