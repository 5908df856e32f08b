#pragma once

#include <QSqlDatabase>
#include <QString>

#include <optional>

// The three cut-off scores of one subject of a grade, as typed in the cut-off window.
struct CutoffInput {
    QString grade;     // chosen grade name; empty when none is chosen
    QString subject;   // chosen subject name; empty when none is chosen
    QString excellent; // YUXU
    QString good;      // LIHA
    QString pass;      // JIGE
};

inline constexpr int CutoffScoreMaxLength = 3;

// The message that refuses the input, or nothing when it may be saved. Checks that a grade and a
// subject are chosen and that no score is blank; the numbers themselves are checked on saving.
std::optional<QString> cutoffInputRefusal(const CutoffInput &input);

// The message shown when deleting without a grade and a subject chosen.
QString cutoffChoiceMessage();

// Converts a trimmed score text to a number; raises AppError when it is no decimal number.
double cutoffScore(const QString &text);

// Stores the three scores in the FSX row of the subject (edited when one exists, else appended),
// in one transaction. Raises AppError on a refused input or a bad number, DbError on a database
// error; nothing is written then.
void saveCutoffLines(QSqlDatabase db, const CutoffInput &input);
