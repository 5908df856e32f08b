#pragma once

#include <QList>
#include <QString>

// What a bar chart shows, and the scale of its value axis. The windows' charts are built from this
// by one builder (platform/report/bar_chart.h); nothing here draws.
namespace report {

// One bar: the label under it and its height.
struct Bar {
    QString label;
    double value = 0;
    friend bool operator==(const Bar &, const Bar &) = default;
};

struct ChartData {
    QString title; // its lines separated by '\n'; every blank is shown as it is
    QList<Bar> bars;
};

// A value axis from bottom to top in steps of a round size (1, 2 or 5 times a power of ten), the
// values' range inside it: 0..3 by 1 for the counts {1, 1, 3, 1}, 0..100 by 20 for {90, 50, 72.5}.
struct ValueScale {
    double bottom = 0;
    double top = 1;
    int intervals = 1; // steps between bottom and top; the axis has one tick more
    int decimals = 0;  // of the tick labels
    friend bool operator==(const ValueScale &, const ValueScale &) = default;
};

// The scale for values that may be whole numbers only (counts): its steps are then whole too. The
// axis starts at 0 unless a value is negative.
ValueScale valueScale(const QList<double> &values);

// The tick labels of a scale, from bottom to top.
QList<QString> tickLabels(const ValueScale &scale);

} // namespace report
