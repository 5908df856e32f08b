#include "data/exam_number_range.h"

int compareExamNumbers(const QString &a, const QString &b) {
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

ExamNumberRange examNumberRange(const QString &from, const QString &to) {
    // Length first, then text: the order of compareExamNumbers, kept inside SQLite.
    return {QStringLiteral("(length(kh) > ? or (length(kh) = ? and kh >= ?)) and "
                           "(length(kh) < ? or (length(kh) = ? and kh <= ?))"),
            {int(from.size()), int(from.size()), from, int(to.size()), int(to.size()), to}};
}
