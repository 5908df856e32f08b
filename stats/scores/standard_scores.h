#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>

// Standard scores (z-scores): (x − mean) / σ over a set of rows, σ the population standard
// deviation, rounded to four decimals with halves to the even neighbour. Rows without a value get
// none and do not count in the mean or σ.
namespace zscores {

inline const QString GradeZeroSigmaMessage = QStringLiteral("标准差统计为零值!");
inline const QString ClassZeroSigmaQuestion = QStringLiteral(" 班级标准差统计为零值!是否继续?");
inline const QString UpdateFailedMessage = QStringLiteral("统计标准分失败！");
inline const QString ClassUpdateFailedMessage = QStringLiteral("不能更新班级标准差!");
inline const QString SubjectFillFailedMessage = QStringLiteral("处理标准分成绩失败！");
inline const QString TotalTableFailedMessage = QStringLiteral("创建总成绩标准分表失败！");

// The standard scores of values, in their order; nothing when the values give no spread: no
// value at all, or every value equal. Equality is decided on the values themselves, so a σ that
// comes out as 1e-17 from rounding never divides.
std::optional<QList<std::optional<double>>> standardScores(const QList<std::optional<double>> &values);

// The standard score of one value against a mean and a population standard deviation, rounded as
// standardScores() rounds.
double standardScore(double value, double mean, double sd);

// Installs on the connection the SQL function zscore4(x, mean, sd): standardScore(x, mean, sd), or
// NULL when an argument is NULL or x is blank text. Raises DbError.
void installScoreFunction(const QSqlDatabase &db);

// Where one column's standard scores go in a work table that has the columns kh and bjdm.
struct Target {
    QString column;      // the score
    QString gradeColumn; // its standard score within all rows
    QString classColumn; // its standard score within the rows of its class
};

enum class Outcome {
    Done,
    GradeZeroSigma, // every score equal: nothing written for this column
    Stopped,        // the user chose not to go on after a class without spread
};

// Asked for a class whose scores are all equal: true goes on with the next class (leaving this
// class without class scores), false stops.
using ZeroClassQuestion = std::function<bool(const QString &classCode)>;

// Writes the grade and class standard scores of one column of table (a work table of the grade
// database), in one transaction: reads the rows once, computes in memory and writes by rowid.
// Rows without a class code get no class score. What was written before a stop is kept. Raises
// DbError.
Outcome writeStandardScores(const QSqlDatabase &db, const QString &table, const Target &target,
                            const ZeroClassQuestion &askZeroClass);

// The single-subject run: reads kh, xm, bjdm, zcj, njmc, bjmc of every row of the score table of
// subject kmid (the whole subject, whatever the query shows) and writes them to bzfdk, dropped
// and created anew, with zcj's standard scores in njbzf and bjbzf (none when the grade has no
// spread), in one transaction. Raises AppError SubjectFillFailedMessage (with the database's
// reason) when the subject cannot be read, DbError otherwise.
Outcome subjectStandardScores(const QSqlDatabase &db, const QString &kmid,
                              const ZeroClassQuestion &askZeroClass);

} // namespace zscores
