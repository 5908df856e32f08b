#pragma once

#include <QString>
#include <QVariantList>

// Exam numbers as digit strings: a shorter number comes first, numbers of equal length compare
// digit by digit. Exam numbers run to 18 digits, past every integer type's range.
int compareExamNumbers(const QString &a, const QString &b);

// A where-fragment on the column `kh` (with its bound values, in order) keeping the exam numbers
// from `from` to `to` inclusive in the order of compareExamNumbers, so 100 lies between 99 and 120.
struct ExamNumberRange {
    QString where;
    QVariantList values;
};
ExamNumberRange examNumberRange(const QString &from, const QString &to);
