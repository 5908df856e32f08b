#pragma once

#include "data/data_functions.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

// The absentee list of one grade: the examinees whose score row carries an absence mark (qk), for
// one subject or every subject and one class or every class, built into the grade database's work
// table QKWJ (考号, 姓名, 班级, 科目, 缺考).

inline const QString AllSubjects = QStringLiteral("<所有科目>");
inline const QString AllClasses = QStringLiteral("<所有班级>");
inline const QString NoAbsenceColumnMessage = QStringLiteral("此科目不包含缺考与违纪字段不能进行统计！");

struct AbsenteeRequest {
    QList<SubjectRef> subjects; // the subjects to list, in list order (one, or every one)
    bool allSubjects = false;   // a subject whose table cannot be read is then skipped
    QString classCode;          // empty for every class
    QString gradeNumber;        // n of the name table xmk<n>; empty when unknown
    QString systemDatabase;     // path of the system database, which holds the name table
};

enum class AbsenteeResult {
    Listed,          // QKWJ holds the list, names from the score rows
    ListedWithNames, // the names were taken from the grade's name table: show them by 考号
    NoAbsenceColumn, // the one subject's score table has no absence column; QKWJ stays empty
};

// The class codes of subject kmid's score table, in the order the database returns them. Raises
// DbError.
QStringList absenteeClasses(const QSqlDatabase &grade, const QString &kmid);

// Empties QKWJ (creating it when missing) and lists the absentees of the request into it, in one
// transaction. Raises DbError.
AbsenteeResult buildAbsentees(const QSqlDatabase &grade, const AbsenteeRequest &request);

// The query that shows QKWJ: by 考号 after a name update, else in the order the rows were listed.
QString absenteeSelect(AbsenteeResult result);

// The export file name and the print title: exam and grade, then what was chosen (subject empty or
// AllSubjects for every subject, class code empty or AllClasses for every class).
QString absenteeFileName(const QString &exam, const QString &grade, const QString &subject,
                         const QString &classCode);
QString absenteePrintTitle(const QString &exam, const QString &grade, const QString &subject,
                           const QString &classCode);
