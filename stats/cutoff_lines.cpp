/*
 * Checks the typed cut-off scores of a subject, turns them into numbers and writes them to the
 * subject's FSX row. Saving repeats the refusal check that a window can run beforehand, then
 * converts, and only then touches the database.
 */
#include "stats/cutoff_lines.h"

#include "data/sql.h"
#include "platform/app_error.h"

#include <QRegularExpression>

std::optional<QString> cutoffInputRefusal(const CutoffInput &input) {
    if (input.grade.isEmpty() || input.subject.isEmpty())
        return cutoffChoiceMessage();
    for (const QString *score : {&input.excellent, &input.good, &input.pass}) {
        if (score->trimmed().isEmpty())
            return QStringLiteral("请输入完整的分数设置！");
    }
    return std::nullopt;
}

QString cutoffChoiceMessage() {
    return QStringLiteral("请选择您要设置的年级及科目！");
}

double cutoffScore(const QString &text) {
    const QString trimmed = text.trimmed();
    // Plain decimal notation only: digits with at most one point and at least one digit.
    static const QRegularExpression decimal(QStringLiteral("^(\\d+\\.?\\d*|\\.\\d+)$"));
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!decimal.match(trimmed).hasMatch() || !ok)
        throw AppError(QStringLiteral("'%1' 不是有效的分数").arg(trimmed));
    return value;
}

void saveCutoffLines(QSqlDatabase db, const CutoffInput &input) {
    if (const auto refusal = cutoffInputRefusal(input))
        throw AppError(*refusal);
    // All three are converted before the transaction starts, so a bad number throws with nothing
    // written.
    const QVariant excellent = cutoffScore(input.excellent);
    const QVariant good = cutoffScore(input.good);
    const QVariant pass = cutoffScore(input.pass);

    sql::Transaction transaction(db);
    QSqlQuery update =
        sql::exec(db, QStringLiteral("UPDATE FSX SET YUXU = ?, LIHA = ?, JIGE = ? WHERE KMMC = ?"),
                  {excellent, good, pass, input.subject});
    // No row was updated, so the subject gets a new one; here the subject is bound first, not
    // last.
    if (update.numRowsAffected() == 0) {
        sql::exec(db, QStringLiteral("INSERT INTO FSX(KMMC, YUXU, LIHA, JIGE) VALUES (?,?,?,?)"),
                  {input.subject, excellent, good, pass});
    }
    transaction.commit();
}
