#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVector>

// Ranks of a score table "cj" + suffix over its totals zcj: competition ranks (one plus the number
// of rows with a strictly higher total), a row without a total counting as 0, totals compared after
// rounding to four decimals so that totals that print alike share a rank; the table ranks and
// competitionRanks() below agree exactly. Each reads the table once, counts the ranks in memory
// and writes only the rows whose ranks change, under a savepoint: it happens whole or not at all,
// inside a running transaction or not.

inline const QString GradeRankFailed = QStringLiteral("总成绩库中统计年级名次失败!");
inline const QString ClassRankFailed = QStringLiteral("不能统计班级名次！");

// Grade ranks into njmc over every row of the table, absentees and unscored rows included.
// Raises AppError GradeRankFailed (with the database's reason).
void TJNJMC(const QSqlDatabase &db, const QString &suffix);
// Class ranks into bjmc: the rows of each class code apart; rows whose class code is blank keep
// their bjmc. Raises AppError ClassRankFailed (with the database's reason).
void TJBJMC(const QSqlDatabase &db, const QString &suffix);

// Both ranks in one pass over the table: what TJNJMC and then TJBJMC write. Raises AppError
// GradeRankFailed (with the database's reason).
void rankScoreTable(const QSqlDatabase &db, const QString &suffix);

// The same on the data module's grade connection.
void TJNJMC(const QString &suffix);
void TJBJMC(const QString &suffix);

// A total as ranks compare it: in ten-thousandths (rounded to four decimals, halves away from
// zero); a missing total reads 0.
qint64 rankKey(double total);

// Competition ranks of a list of totals, compared by rankKey: {98, 95, 95, 90} gives {1, 2, 2, 4}.
QVector<int> competitionRanks(const QVector<double> &totals);
