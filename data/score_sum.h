#pragma once

#include <QSqlDatabase>

// Sums of scores written by SQL: the totals of several subjects and of a subject's objective and
// subjective parts, stored exact to the scores' decimals.
namespace scoresum {

// Installs on the connection the SQL function scoresum(x, ...): numbers::exactSum of its arguments,
// so that 85.3 + 90.4 + 77.1 is stored as 252.8. NULL and blank text add nothing; no argument, or
// none with a value, sums to 0. Raises DbError.
void install(const QSqlDatabase &db);

} // namespace scoresum
