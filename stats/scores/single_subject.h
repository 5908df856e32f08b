#pragma once

#include "data/exam_number_range.h"
#include "reader/card_fields.h"
#include "stats/scores/subject_query.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

class LongRun;

// The steps of the single-subject query: choosing a subject (which completes its score table),
// the class list, and the queries that the range, the class choice, the order and the finds build.
// Each builder returns a new query state; the window runs it and keeps it.

inline const QString NoGradeMessage = QStringLiteral("请选择您要查询的年级！");
inline const QString ChoiceRequiredMessage = QStringLiteral("请选择您要查询的年级及科目！");
inline const QString SubjectNotFoundMessage = QStringLiteral("没有找到此科目，请重新选择！");
inline const QString NoScoresMessage = QStringLiteral("没有此科目的成绩数据！");
inline const QString NoClassesShownMessage = QStringLiteral("请选择指定班级显示!");
inline const QString NoClassTickedMessage = QStringLiteral("请选择班级代码!");
inline const QString NoExamNumberMessage = QStringLiteral("请输入要查询的考号！");
inline const QString NoNameMessage = QStringLiteral("请输入要查询的考生姓名！");
inline const QString NoRangeMessage = QStringLiteral("请输入要查询的考号范围！");
inline const QString BadRangeMessage = QStringLiteral("要查询的考号范围不正确，请查证！");
inline const QString NothingFoundMessage = QStringLiteral("未找到符合条件的记录！");
inline const QString ExamNumberNotFoundMessage = QStringLiteral("没有找到此考号！");
inline const QString NameNotFoundMessage = QStringLiteral("没有找到此考生姓名！");
inline const QString UnscoredMessage = QStringLiteral("此科目无成绩，请先进行判分！");
inline const QString NothingToPrintMessage = QStringLiteral("无成绩数据进行打印！");

// Where the class code sits in an exam number: the characters from start (counted from 0), length
// of them. start is -1 when the class element has no place in the exam number.
struct ClassPlace {
    int start = -1;
    int length = 0;
    bool isPlaced() const { return start >= 0; }
};
ClassPlace classPlace(const QVector<TElement> &elements);

// Completes the score table of subject kmid from the grade's name table "xmk" + gradeNumber of the
// system database, when that table exists: every registered examinee without a row gets one (kh,
// xm = ksname, zcj = 0; bjdm = the class segment of kh when the class has a place, as scoring
// gives it), and every row of a registered examinee takes its name from the name table. The system
// database is attached to the grade connection for the two statements, which run in one
// transaction. Returns the number of rows added. Raises DbError; nothing is changed then.
int completeScoreTable(const QSqlDatabase &gradedb, const QSqlDatabase &sysdb, const QString &kmid,
                       const QString &gradeNumber, const ClassPlace &place);
// The same, showing its progress on run, which may stop it: nothing then, and the table as it was.
std::optional<int> completeScoreTable(const QSqlDatabase &gradedb, const QSqlDatabase &sysdb,
                                      const QString &kmid, const QString &gradeNumber,
                                      const ClassPlace &place, LongRun &run);

// The distinct non-blank class codes of the subject's score table, in code order. Raises DbError.
QStringList subjectClassCodes(const QSqlDatabase &gradedb, const QString &kmid);

// Every row, in exam-number order, no class restriction.
SubjectQuery allRows(SubjectQuery query);
// The rows of the given classes (every row when classes is empty) in the given order; classes
// become the query's class codes.
SubjectQuery classRows(SubjectQuery query, const QStringList &classes, SubjectOrder order);
// The rows whose exam number matches pattern, "*" standing for exactly one character and every
// other character for itself, over the whole exam number; restricted to classes when not empty.
SubjectQuery patternRows(SubjectQuery query, const QString &pattern, const QStringList &classes,
                         SubjectOrder order);
// The rows whose exam number lies from `from` to `to` inclusive, compared as digit strings (see
// compareExamNumbers); restricted to classes when not empty. Check the bounds with rangeRefusal.
SubjectQuery rangeRows(SubjectQuery query, const QString &from, const QString &to, const QStringList &classes,
                       SubjectOrder order);

// The message refusing a range (trimmed bounds): missing bound, a bound that is no digit string,
// or an end before its start; nothing when the range may be run.
std::optional<QString> rangeRefusal(const QString &from, const QString &to);

// A LIKE pattern (ESCAPE '\') for an exam-number pattern: "*" is one arbitrary character.
QString examNumberLike(const QString &pattern);

// The export title: grade name and subject name, followed by the ticked class codes run together
// and "班" while the class list is enabled and has ticked classes.
QString exportTitle(const QString &grade, const QString &subject, bool classListEnabled,
                    const QStringList &tickedClasses);
