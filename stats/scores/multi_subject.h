#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "data/data_functions.h"
#include "data/paged_rows_model.h"
#include "data/score_columns.h"
#include "stats/scores/standard_scores.h"

#include <optional>
#include <utility>

class LongRun;

// The multi-subject table: every examinee's total over a chosen set of subjects with each
// subject's score and ranks, read from the grade's merged table zcj, or from the work table zcj2
// built for a subset of the subjects. No widget here.
namespace multisubject {

inline const QString NoGradeMessage = QStringLiteral("请选择年级处理的年级！");
inline const QString NoClassMessage = QStringLiteral("请选择班级代码！");
inline const QString NoRangeMessage = QStringLiteral("请输入考号范围！");
inline const QString BadRangeMessage = QStringLiteral("输入的考号范围错误,请查证");
inline const QString NoPartialMessage = QStringLiteral("请输入完整考号的部分设置！");
inline const QString BadPartialMessage = QStringLiteral("指定的考号位置错误,请查证");
inline const QString NoTotalTableMessage = QStringLiteral("未生成总成绩库，请进行成绩合成！");
inline const QString DropSubsetFailedMessage = QStringLiteral("删除原多科总成绩数据失败！");
inline const QString CreateSubsetFailedMessage = QStringLiteral("临时总成绩库创建失败!");

inline const QString StopQuestion = QStringLiteral("正在处理多科成绩。是否停止处理？");
inline const QString StopAndCloseQuestion = QStringLiteral("正在处理多科成绩。是否停止处理并关闭窗口？");

inline const QString Subset = QStringLiteral("zcj2");

// The subjects of KMZD that have a "km" k "_zcj" column in the grade's zcj, in KMZD's order.
// Raises DbError.
QList<SubjectRef> mergedSubjects(const QSqlDatabase &gradedb, const QSqlDatabase &sysdb);

// Which examinees are shown.
struct Filter {
    enum class Kind { All, Classes, Range, Partial };
    Kind kind = Kind::All;
    QStringList classes;        // ticked class codes, in list order
    QString from, to;           // exam-number range
    QString begin, end, digits; // partial exam number: positions (from 1) and the digits
};

// The refusal of a filter (trimmed inputs), or nothing.
std::optional<QString> filterRefusal(const Filter &filter);

enum class Order { ExamNumber, GradeRank, ClassRank };

// What the table shows: other windows read this state (statistics, export, print).
struct State {
    QString grade;                          // grade name
    QString source = QStringLiteral("ZCj"); // zcj or zcj2
    QList<SubjectRef> subjects;             // the subjects shown, in list order
    QList<SubjectRef> ticked;               // the ticked subjects, in list order (empty: none ticked)
    QString where;                          // restriction with ? placeholders
    QVariantList values;                    // in placeholder order
    Order order = Order::ExamNumber;
    QString classLabel; // the class codes of a class filter, each followed by one blank

    // The names of the data query's output columns, in query order (the grid's model columns):
    // "考号", "姓名", "备注", "班级", "总成绩", then per subject its name, name + "级名次" and
    // name + "班名次".
    QStringList columnNames() const;
    // The data query without the order clause (what statistics wrap as a derived table) and
    // with it.
    QString sqlWithoutOrder() const;
    QString sql() const;
    // The order clause of the data query, without "order by".
    QString orderClause() const;
    // The data query for a paged grid: the source's rows and columns in query order.
    PagedQuery paged() const;
    // The source columns of the output columns, in their order.
    QStringList sources() const;
};

// The state for a filter, order and subject choice; source is zcj2 when subsetBuilt.
State makeState(const QString &grade, const QList<SubjectRef> &listed, const QList<SubjectRef> &ticked,
                bool subsetBuilt, const Filter &filter, Order order);

// Whether ticking these subjects out of the listed ones needs the work table: some but not all.
bool needsSubset(int ticked, int listed);

// Builds zcj2 for the ticked subjects: one row per examinee found in any of them (the class code
// the first non-empty one in list order), each subject's score and ranks as stored (0 for all
// three where the subject has no score for the examinee), the total over the subjects that are not
// combined papers (0 when all are), and the total's grade and class ranks. Names and remarks come
// from the system database's name table "xmk" + gradeNumber when it exists. Reports its progress
// on run and stops when the run asks to: then, as after a failure, the previous zcj2 is kept and
// false is returned. Raises AppError with the messages above for a drop or create that fails,
// DbError otherwise.
bool buildSubset(const QSqlDatabase &gradedb, const QSqlDatabase &sysdb, const QString &gradeNumber,
                 const QList<SubjectRef> &ticked, LongRun &run);

// The summed full mark of the band limits: csk.zfs of the ticked subjects that count in a total
// (no combined paper); with none ticked, of the subjects shown. A zfs that is no number raises
// AppError.
double fullMark(const QSqlDatabase &gradedb, const QList<SubjectRef> &ticked, const QList<SubjectRef> &shown);

// How a standard-score run of the total and the ticked subjects ended.
struct StandardScoresRun {
    zscores::Outcome total = zscores::Outcome::Done;    // GradeZeroSigma or Stopped ends the run
    zscores::Outcome subjects = zscores::Outcome::Done; // how the subject loop ended
    QString subjectStopped; // the subject at which the loop ended, when it did not end Done
    bool stopped = false;   // the user stopped the run: zcjbzf is as it was before
};

// The standard-score table zcjbzf of the whole source table (every row, whatever the filter),
// rebuilt, with the standard scores of the total and then of each ticked subject within the grade
// and within each class. The first subject without spread, or a stop at a class, ends the subject
// loop; the subjects after it keep no standard scores and the rows are still shown. Raises
// AppError TotalTableFailedMessage when the table cannot be made (also with no subject ticked).
// Reports its progress on run and stops when the run asks to, leaving zcjbzf as it was (stopped).
StandardScoresRun multiStandardScores(const QSqlDatabase &gradedb, const State &state,
                                      const zscores::ZeroClassQuestion &askZeroClass);
StandardScoresRun multiStandardScores(const QSqlDatabase &gradedb, const State &state,
                                      const zscores::ZeroClassQuestion &askZeroClass, LongRun &run);

// The rows of zcjbzf under the state's filter and order, with the columns of the grid: field and
// its two-level title ("总成绩|成绩").
QList<FieldTitle> standardColumns(const State &state);
PagedQuery standardQuery(const State &state);

} // namespace multisubject
