#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <initializer_list>
#include <optional>
#include <span>

// Number formatting and rounding shared by every report, statistic and export: one shortest
// decimal form, and rounding with halves going to the even neighbour done on the decimal value a
// user sees, never on the binary double (80.125 rounds to 80.12 and 80.375 to 80.38, while the
// double nearest to 170.125 still rounds to 170.12).
namespace numbers {

// The shortest decimal text that reads back as value, without exponent and without trailing zeros:
// 85, 72.5, 0.001, -3.25. Negative zero prints as 0; NaN and infinities print empty.
QString shortest(double value);

// decimalText (an optional sign, digits, an optional point and digits, as shortest() writes)
// rounded to `decimals` places, halves to the even neighbour, written in the shortest form. Text that
// is not such a number comes back empty.
QString roundHalfEvenText(QStringView decimalText, int decimals);

// value rounded to `decimals` places, halves to the even neighbour, deciding on the shortest
// decimal text of value.
double roundHalfEven(double value, int decimals);

// The mean of values rounded to `decimals` places (halves to even), in the shortest form; empty
// text for no values. The sum is kept exact in decimal units where the values allow it (up to six
// decimals each), so an average that is exactly half a unit is treated as such.
QString roundedMean(const QList<double> &values, int decimals);

// The sum of scores as they were entered: each value is taken in its shortest decimal form (as
// shortest() writes it), the decimals are added exactly, and the exact sum is turned into the
// double nearest to it once. 85.3 + 90.4 + 77.1 gives 252.8 where adding the doubles gives
// 252.79999999999998. Values with more than nine decimals, too many digits or no finite value are
// added as doubles.
double exactSum(std::span<const double> values);
inline double exactSum(std::initializer_list<double> values) {
    return exactSum(std::span<const double>(values.begin(), values.size()));
}

// The population standard deviation (divided by the count); nullopt for no values.
std::optional<double> populationStdDev(const QList<double> &values);

// Whether the value holds one of the integer or floating-point types (digits held as text, such as
// an exam number, are not a number here).
bool isNumberType(const QVariant &value);
// The alignment of a grid cell holding value, for Qt::TextAlignmentRole: a number right-aligned,
// anything else left to the view (left-aligned).
QVariant cellAlignment(const QVariant &value);

} // namespace numbers
