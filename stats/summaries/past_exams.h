#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

// Comparing one grade across the exams merged for it (the register BAK): a chart value per exam
// for the total or one subject, and the report table LCzcj of the system database with the score,
// grade rank and class rank of every examinee per exam and subject. Each exam's grade database is
// read through a connection or attachment of its own; exam names become neither SQL text nor a
// path unless they are plain folder names.

inline const QString TotalEntry = QStringLiteral("总成绩");
inline const QString NoPastExamsMessage = QStringLiteral("该年级没有历次成绩!");
inline const QString CreateReportFailed = QStringLiteral("不能创建历次成绩表!");

// The merged exams of the grade named gradeName (BAK.njmc, exact), trimmed, in table order. Raises
// DbError.
QStringList mergedExams(const QSqlDatabase &sys, const QString &gradeName);

// The grade database of exam e for grade number n: program folder + e + "/GRADE" + n +
// "/gradedata.db"; empty when e is not a plain folder name ("..", "/", quotes, control characters).
QString pastExamDatabase(const QString &examName, const QString &gradeNumber);

enum class ChartScope { Grade, Class, ExamNumber };

struct ChartRequest {
    QString gradeNumber;
    QStringList exams; // ticked exams, in list order
    QString entry;     // TotalEntry or a subject name
    QString kmid;      // the subject's code; empty for the total
    ChartScope scope = ChartScope::Grade;
    QString code; // class code or exam number of the scope
};

struct ChartPoint {
    enum class Status {
        Value,           // value holds the point
        MissingDatabase, // the exam's grade database is not there: the loop ends
        NoTotalTable,    // it has no merged table: the loop ends
        NoExamNumber,    // the examinee is not in this exam: the loop ends
        SubjectMissing,  // this exam did not merge the subject: no point, the loop goes on
    };
    QString exam;
    QString label; // exam name followed by the entry
    Status status = Status::Value;
    double value = 0;
    QString name; // the examinee's name in scope ExamNumber
};

// The chart's points in exam order; the list ends with the outcome that stopped the loop.
QVector<ChartPoint> chartPoints(const ChartRequest &request);

// The message of a point that is not drawn, empty for a value.
QString chartMessage(const ChartPoint &point);

class LongRun;

struct ReportExam {
    QString name;
    QString path; // its grade database
};
struct ReportSubject {
    QString table; // tables::Total for the total, tables::score(code) for a subject
    QString name;  // TotalEntry or the subject name
};

// The three columns of one exam and subject in LCzcj.
QString scoreColumn(const QString &exam, const QString &subject);
QString gradeRankColumn(const QString &exam, const QString &subject);
QString classRankColumn(const QString &exam, const QString &subject);

// Drops LCzcj when there and creates it with "考号", "姓名", "班级" and the three columns of every
// exam and subject. Raises AppError CreateReportFailed (with the database's reason).
void createReportTable(const QSqlDatabase &sys, const QVector<ReportExam> &exams,
                       const QVector<ReportSubject> &subjects);

struct ReportScope {
    QString classCode;  // only this class when not empty
    QString examNumber; // only this examinee when not empty
};

// Asked when a pair cannot be read or written: the message; true to go on with the next pair.
using ReportFailure = std::function<bool(const QString &message)>;

// Fills LCzcj, exam by exam and subject by subject: adds the examinees not yet there, then writes
// the pair's score and ranks. Returns false when the user chose not to go on after a pair that
// failed (the pairs before it stay) or stopped the run (LCzcj is left empty). The run's value goes
// from 0 to 100 for each exam and subject pair; a stop interrupts the statement running.
bool fillReportTable(const QSqlDatabase &sys, const QVector<ReportExam> &exams,
                     const QVector<ReportSubject> &subjects, const ReportScope &scope,
                     const QString &gradeName, const ReportFailure &onFailure, LongRun &run);
// The same without progress.
bool fillReportTable(const QSqlDatabase &sys, const QVector<ReportExam> &exams,
                     const QVector<ReportSubject> &subjects, const ReportScope &scope,
                     const QString &gradeName, const ReportFailure &onFailure);

struct ReportColumn {
    QString field;
    QString upper; // shared by the exam's columns
    QString lower;
    int width = 40;
};

// The grid's columns: 考号, 姓名, 班级, then per exam and subject the score and, when asked, the ranks.
QVector<ReportColumn> reportColumns(const QVector<ReportExam> &exams, const QVector<ReportSubject> &subjects,
                                    bool gradeRanks, bool classRanks);

// The chart's title for the scope: "  " grade [" " class "班" | " 考号:" x " 姓名：" name] " 历次统计数据显示
// ".
QString chartTitle(ChartScope scope, const QString &gradeName, const QString &code, const QString &name);
