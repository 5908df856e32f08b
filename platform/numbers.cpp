/*
 * Rounds, averages and sums numbers on their shortest decimal digits instead of their binary
 * value, and tells which grid cells hold numbers. Text goes through split() into a sign and two
 * digit strings, is changed there, and join() writes it back without spare zeros. roundedMean()
 * and exactSum() count in 64-bit integers of a decimal unit, and start again with plain double
 * addition when something does not fit.
 */
#include "platform/numbers.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <string>

#include <cmath>
#include <cstdint>
#include <numeric>

namespace numbers {

namespace {

// Sign, integer digits and fraction digits of a plain decimal text; false when it is not one.
struct DecimalParts {
    bool negative = false;
    QString integer;
    QString fraction;
};

bool split(QStringView text, DecimalParts &out) {
    text = text.trimmed();
    if (text.startsWith(u'-') || text.startsWith(u'+')) {
        out.negative = text.front() == u'-';
        text = text.mid(1);
    }
    const qsizetype point = text.indexOf(u'.');
    const QStringView integer = point < 0 ? text : text.left(point);
    const QStringView fraction = point < 0 ? QStringView() : text.mid(point + 1);
    if (integer.isEmpty() && fraction.isEmpty())
        return false;
    for (const QStringView part : {integer, fraction}) {
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return false;
        }
    }
    // A missing integer part becomes 0, so the rounding code has a last kept digit to look at even
    // with no decimals.
    out.integer = integer.isEmpty() ? QStringLiteral("0") : integer.toString();
    out.fraction = fraction.toString();
    return true;
}

// Sign, digits and point put back together without leading or trailing zeros.
QString join(bool negative, QString integer, QString fraction) {
    while (integer.size() > 1 && integer.front() == u'0')
        integer.remove(0, 1);
    while (!fraction.isEmpty() && fraction.back() == u'0')
        fraction.chop(1);
    QString text = integer;
    if (!fraction.isEmpty())
        text += u'.' + fraction;
    if (negative && text != u"0")
        text.prepend(u'-');
    return text;
}

// Adds one to the last digit of a digit string, carrying to the left; "999" becomes "1000".
QString increment(QString digits) {
    qsizetype i = digits.size() - 1;
    for (; i >= 0; --i) {
        if (digits[i] == u'9') {
            digits[i] = u'0';
        } else {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
    }
    return u'1' + digits;
}

constexpr int ExactScale = 6;

// value in millionths when its shortest text has at most six decimals and the result fits.
std::optional<std::int64_t> scaled(double value) {
    DecimalParts parts;
    // Twelve integer digits and six decimals make at most 18 digits, which a 64-bit integer holds
    // in either sign. NaN and infinities have empty text and fail in split().
    if (!split(shortest(value), parts) || parts.fraction.size() > ExactScale || parts.integer.size() > 12)
        return std::nullopt;
    const QString digits = parts.integer + parts.fraction.leftJustified(ExactScale, u'0');
    bool ok = false;
    const qlonglong n = digits.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return parts.negative ? -n : n;
}

} // namespace

QString shortest(double value) {
    if (!std::isfinite(value))
        return {};
    if (value == 0.0)
        return QStringLiteral("0");
    return QLocale::c().toString(value, 'f', QLocale::FloatingPointShortest);
}

QString roundHalfEvenText(QStringView decimalText, int decimals) {
    DecimalParts parts;
    if (decimals < 0 || !split(decimalText, parts))
        return {};
    // Past this point rest has at least one digit.
    if (parts.fraction.size() <= decimals)
        return join(parts.negative, parts.integer, parts.fraction);
    const auto keep = static_cast<qsizetype>(decimals);
    const QString kept = parts.integer + parts.fraction.left(keep);
    const QStringView rest = QStringView(parts.fraction).mid(keep);
    bool up = rest.front() > u'5';
    // Only a first dropped digit of 5 needs a closer look. To no decimals, 2.5 gives 2, 3.5 gives
    // 4, and 2.51 gives 3 because a digit other than 0 follows the 5.
    if (rest.front() == u'5') {
        const bool beyondHalf = std::any_of(rest.begin() + 1, rest.end(), [](QChar c) { return c != u'0'; });
        const bool lastOdd = (kept.back().unicode() - u'0') % 2 == 1;
        up = beyondHalf || lastOdd;
    }
    const QString digits = up ? increment(kept) : kept;
    // Counted from the right, because a carry may add a digit: 99.96 to one decimal keeps 999,
    // which becomes 1000 and splits into 100 and 0.
    const qsizetype integerLength = digits.size() - keep;
    return join(parts.negative, digits.left(integerLength), digits.mid(integerLength));
}

double roundHalfEven(double value, int decimals) {
    // NaN and infinities have empty text, which would read back as 0.
    if (!std::isfinite(value))
        return value;
    return roundHalfEvenText(shortest(value), decimals).toDouble();
}

QString roundedMean(const QList<double> &values, int decimals) {
    if (values.isEmpty())
        return {};
    // Exact path: the sum in millionths, divided by count * 10^(6 - decimals) with the remainder
    // deciding the rounding.
    std::int64_t sum = 0;
    bool exact = decimals >= 0 && decimals <= ExactScale;
    for (const double v : values) {
        const std::optional<std::int64_t> n = exact ? scaled(v) : std::nullopt;
        if (!n || __builtin_add_overflow(sum, *n, &sum)) {
            exact = false;
            break;
        }
    }
    std::int64_t divisor = static_cast<std::int64_t>(values.size());
    // 80.1 and 80.2 to one decimal: 160300000 millionths by 2 * 100000 give 801, remainder 100000.
    // That is exactly half, and 801 is odd, so the result is 80.2.
    for (int i = decimals; exact && i < ExactScale; ++i)
        exact = !__builtin_mul_overflow(divisor, std::int64_t{10}, &divisor);
    if (!exact) {
        const double mean = std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
        return roundHalfEvenText(shortest(mean), decimals);
    }
    const bool negative = sum < 0;
    // Negated as unsigned, because the smallest 64-bit value has no positive counterpart.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(sum) : static_cast<std::uint64_t>(sum);
    const auto div = static_cast<std::uint64_t>(divisor);
    std::uint64_t quotient = magnitude / div;
    const std::uint64_t remainder = magnitude % div;
    // The remainder is below div, which fits a signed 64-bit integer, so doubling it cannot
    // overflow.
    if (remainder * 2 > div || (remainder * 2 == div && quotient % 2 == 1))
        ++quotient;
    // Padding leaves a digit before the point: a quotient of 5 with two decimals becomes 005, then
    // 0.05.
    QString digits = QString::number(quotient).rightJustified(decimals + 1, u'0');
    const qsizetype integerLength = digits.size() - decimals;
    return join(negative, digits.left(integerLength), digits.mid(integerLength));
}

namespace {

// A decimal value as an integer of units of 10^-scale.
struct Scaled {
    std::int64_t units = 0;
    int scale = 0;
};

// Also the last index of Powers, so raising this limit needs a longer table.
constexpr int SumDecimals = 9;
constexpr std::int64_t Powers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// value's shortest decimal form as units; nullopt when it has more than SumDecimals decimals or
// does not fit.
std::optional<Scaled> scaledShortest(double value) {
    // Large enough for a finite double written out in full; exactSum() keeps NaN and infinities
    // away, whose text has no digits.
    char text[400];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    if (written.ec != std::errc())
        return std::nullopt;
    const char *p = text;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    Scaled out;
    bool fraction = false;
    for (; p != written.ptr; ++p) {
        if (*p == '.') {
            fraction = true;
            continue;
        }
        // scale counts the digits after the point as they are read: 72.5 ends as 725 units at
        // scale 1.
        if (fraction && ++out.scale > SumDecimals)
            return std::nullopt;
        if (__builtin_mul_overflow(out.units, std::int64_t{10}, &out.units) ||
            __builtin_add_overflow(out.units, std::int64_t(*p - '0'), &out.units))
            return std::nullopt;
    }
    if (negative)
        out.units = -out.units;
    return out;
}

// units brought to a larger scale; false when they no longer fit.
bool rescale(Scaled &value, int scale) {
    // scale must not be below value.scale, as the difference indexes Powers. A failed call leaves
    // units unusable.
    if (__builtin_mul_overflow(value.units, Powers[scale - value.scale], &value.units))
        return false;
    value.scale = scale;
    return true;
}

} // namespace

double exactSum(std::span<const double> values) {
    Scaled sum;
    bool exact = true;
    for (const double v : values) {
        std::optional<Scaled> term = std::isfinite(v) ? scaledShortest(v) : std::nullopt;
        // The side with fewer decimals is raised to the other's scale before adding. For 0.25 +
        // 1.5 the sum holds 25 at scale 2, 1.5 becomes 150, and the total is 175.
        if (!term || (term->scale > sum.scale && !rescale(sum, term->scale)) ||
            (term->scale < sum.scale && !rescale(*term, sum.scale)) ||
            __builtin_add_overflow(sum.units, term->units, &sum.units)) {
            exact = false;
            break;
        }
    }
    // One unsuitable value sends the whole list through double addition, not just that value.
    if (!exact)
        return std::accumulate(values.begin(), values.end(), 0.0);
    // The exact sum as decimal text, read back as the nearest double.
    const bool negative = sum.units < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(sum.units) : static_cast<std::uint64_t>(sum.units);
    char text[32];
    char *end = std::to_chars(text, text + sizeof text, magnitude).ptr;
    std::string digits(text, end);
    // 5 units at scale 3 become 0005, so that the point lands after a digit: 0.005.
    if (digits.size() <= std::size_t(sum.scale))
        digits.insert(0, std::size_t(sum.scale) + 1 - digits.size(), '0');
    digits.insert(digits.size() - std::size_t(sum.scale), 1, '.');
    if (negative)
        digits.insert(0, 1, '-');
    double out = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), out);
    return out == 0.0 ? 0.0 : out;
}

std::optional<double> populationStdDev(const QList<double> &values) {
    if (values.isEmpty())
        return std::nullopt;
    const double n = double(values.size());
    // Left unrounded, so that display rounding does not skew the deviations.
    const double mean = std::accumulate(values.begin(), values.end(), 0.0) / n;
    double squares = 0.0;
    for (const double v : values)
        squares += (v - mean) * (v - mean);
    return std::sqrt(squares / n);
}

bool isNumberType(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

QVariant cellAlignment(const QVariant &value) {
    // An invalid QVariant tells the view to use its own alignment.
    if (!isNumberType(value))
        return {};
    return QVariant::fromValue(int(Qt::AlignRight | Qt::AlignVCenter));
}

} // namespace numbers
