#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

class LongRun;

#include <cmath>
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

// The standard score of one value against a mean and a population standard deviation, rounded to
// four decimals with halves to the even neighbour.
double standardScore(double value, double mean, double sd);

// Installs on the connection the SQL function zscore4(x, mean, sd): standardScore(x, mean, sd), or
// NULL when an argument is NULL or x is blank text. Raises DbError.
void installScoreFunction(const QSqlDatabase &db);

enum class Outcome {
    Done,
    GradeZeroSigma, // every score equal: nothing written for this column
    Stopped,        // the user chose not to go on after a class without spread
};

// Asked for a class whose scores are all equal: true goes on with the next class (leaving this
// class without class scores), false stops.
using ZeroClassQuestion = std::function<bool(const QString &classCode)>;

// The single-subject run: reads kh, xm, bjdm, zcj, njmc, bjmc of every row of the score table of
// subject kmid (the whole subject, whatever the query shows) and writes them to bzfdk, dropped
// and created anew, with zcj's standard scores in njbzf and bjbzf (none when the grade has no
// spread), in one transaction. Raises AppError SubjectFillFailedMessage (with the database's
// reason) when the subject cannot be read, DbError otherwise.
Outcome subjectStandardScores(const QSqlDatabase &db, const QString &kmid,
                              const ZeroClassQuestion &askZeroClass);
// The same, showing its progress on run, which may stop it: nothing then, and bzfdk as it was.
std::optional<Outcome> subjectStandardScores(const QSqlDatabase &db, const QString &kmid,
                                             const ZeroClassQuestion &askZeroClass, LongRun &run);

// Sums of one column over a set of rows, in row order, as the standard scores need them: the
// count, the sum, whether two values differ, then the squared deviations from the mean.
struct Moments {
    qint64 count = 0;
    double sum = 0;
    double first = 0;
    bool spread = false;
    double squares = 0;

    void add(double v) {
        if (count == 0)
            first = v;
        else if (v != first)
            spread = true;
        ++count;
        sum += v;
    }
    double mean() const { return sum / double(count); }
    void addSquare(double v) {
        const double d = v - mean();
        squares += d * d;
    }
    double sd() const { return std::sqrt(squares / double(count)); }
};

// The columns' sums within the grade and within each class (trimmed class code, in the order the
// classes first come; rows without one count in the grade only), read from source in row order in
// two passes: sums first, then squared deviations from the means.
struct Sums {
    QList<Moments> grade;          // per column
    QStringList classes;           // in the order they first come
    QList<QList<Moments>> inClass; // per class, per column
};

// The sums of the fields of source within the grade and within each class, read in the order
// given (an order clause) in two passes, each reported as passSteps steps of run; nothing when the
// run asked to stop. Fields that are NULL or blank text count nowhere. Raises DbError.
std::optional<Sums> readSums(const QSqlDatabase &db, const QString &source, const QStringList &fields,
                             const QString &order, LongRun &run, int passSteps);

// What is written for one column: the grade's mean and σ (none: no grade scores) and, per class,
// its mean and σ (none: no class scores).
struct ColumnPlan {
    std::optional<std::pair<double, double>> grade;
    QList<std::optional<std::pair<double, double>>> classes;
};

// The plan of column c, asking for each class without spread whether to go on (classes in the
// order they first come): Done, GradeZeroSigma when the grade has no spread, Stopped when the
// question is answered with a stop.
Outcome planColumn(const Sums &sums, int c, const ZeroClassQuestion &askZeroClass, ColumnPlan &plan);

// A planned mean (sd false) or σ (sd true) as a bound value: NULL when there is none.
QVariant planned(const std::optional<std::pair<double, double>> &v, bool sd);

// A temporary table "temp.<name>" (bjdm text primary key, m0, s0, m1, s1 ...) holding each class's
// planned mean and σ of every column, to join with trim(bjdm); dropped first. Raises DbError.
void writeClassTable(const QSqlDatabase &db, const QString &name, const Sums &sums,
                     const QList<ColumnPlan> &plans);

} // namespace zscores
