#pragma once

#include "transfer/import_wizard.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Scores produced outside the system, read by the import wizard from a sheet or a DBF table: the
// subjective scores of a subject into "cjzgf" + code, and the scores of a subject into its score
// table "cj" + code. Each import runs in one transaction: a row that cannot be stored ends it with
// AppError naming the row and the column, and nothing of the import is stored.

// The boxes of the subjective-score instance, in their fill order: 考号 (zgfkh), 主观分数 (zgf).
const QList<ImportTarget> &subjectiveImportTargets();

// Stores the source rows into "cjzgf" + kmid: mapped[i] is the source column mapped onto
// subjectiveImportTargets()[i]; both must be mapped. A row with an empty exam number is skipped; an
// exam number the table holds gets the new score, others are added; a later source row wins over an
// earlier one of the same exam number. The score must be a number: an empty cell or any other text
// is refused, as is an import that stores no row (refuseEmptyImport). Returns the rows added,
// updated and skipped.
ImportCounts importSubjectiveScores(const QSqlDatabase &db, const QString &kmid, const SourceTable &source,
                                    const QStringList &mapped);

// The boxes of the score instance, in their fill order: 考号 (kh), 姓名 (xm), 班级 (bjdm), 成绩 (zcj),
// 班级名次 (bjmc), 年级名次 (njmc), 试卷类型 (gsbz), 答案字串 (da).
const QList<ImportTarget> &scoreImportTargets();

// Stores the source rows into the score table "cj" + kmid, which must exist: mapped[i] is the source
// column mapped onto scoreImportTargets()[i] (empty for none); the exam number and the score must be
// mapped. A row with an empty exam number is skipped; a row whose exam number the table holds is
// updated in its mapped columns only, other rows are added with their mapped columns. Values are
// trimmed and stored by their column's type: an empty value stores NULL, the score must be a number,
// the ranks whole numbers, and a text no longer than its column. The options may empty the table
// first and count the ranks of the whole table afterwards: a refused import then leaves the table's
// rows and ranks as they were; so does one that stores no row (refuseEmptyImport). Returns the rows
// added, updated and skipped.
struct ScoreImportOptions {
    bool clear = false; // empty the table first, in the import's transaction
    bool rank = false;  // count the grade and class ranks afterwards, in the same transaction
};
ImportCounts importScores(const QSqlDatabase &db, const QString &kmid, const SourceTable &source,
                          const QStringList &mapped, ScoreImportOptions options);

// Rows of the score table "cj" + kmid. Raises DbError.
int scoreRowCount(const QSqlDatabase &db, const QString &kmid);
// Deletes every row of the score table "cj" + kmid. Raises DbError.
void clearScoreTable(const QSqlDatabase &db, const QString &kmid);
