/*
 * Turns a chart's values into a round-stepped axis and the texts of its ticks. valueScale picks
 * the step from the values' range, and tickLabels rebuilds that step from the finished scale
 * alone.
 */
#include "platform/report/chart_data.h"

#include <algorithm>
#include <cmath>

namespace report {

namespace {

// The smallest of 1, 2, 5 and 10 times the power of ten below raw that is not below raw.
double roundStep(double raw) {
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0}) {
        // The margin absorbs rounding in the logarithm and the power. A raw of 18 has magnitude 10
        // and gives 20; 0.6 passes 0.5 and falls through to 1.
        if (raw <= factor * magnitude * (1 + 1e-9))
            return factor * magnitude;
    }
    return 10 * magnitude;
}

bool allWhole(const QList<double> &values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return v == std::floor(v); });
}

} // namespace

ValueScale valueScale(const QList<double> &values) {
    double low = 0;
    double high = 0;
    for (const double v : values) {
        if (!std::isfinite(v))
            continue;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    // About five steps over the values' range.
    const double span = high - low > 0 ? high - low : 1;
    double step = roundStep(span / 5);
    if (allWhole(values))
        step = std::max(step, 1.0);
    ValueScale scale;
    scale.bottom = std::floor(low / step) * step;
    // With only zeros, or no values, the ceiling is 0, so the second term puts the top one step
    // above the bottom.
    scale.top = std::max(std::ceil(high / step), std::floor(low / step) + 1) * step;
    scale.intervals = int(std::lround((scale.top - scale.bottom) / step));
    // A step of 0.05 needs 2 decimals; the small subtraction keeps 0.1 at 1 when its logarithm is
    // slightly off.
    scale.decimals = step >= 1 ? 0 : int(std::ceil(-std::log10(step) - 1e-9));
    return scale;
}

QList<QString> tickLabels(const ValueScale &scale) {
    QList<QString> labels;
    const double step = (scale.top - scale.bottom) / std::max(scale.intervals, 1);
    for (int i = 0; i <= scale.intervals; ++i)
        labels.append(QString::number(scale.bottom + i * step, 'f', scale.decimals));
    return labels;
}

} // namespace report
