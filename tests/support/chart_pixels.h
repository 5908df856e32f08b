#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

class BarChartView;

// Finding what a chart drew in a picture of it (a saved bitmap, a grab, a printed page).

// For each colour, the height in pixels of the tallest column of pixels near it (each channel
// within tolerance), 0 when the picture has none: the height of the bar drawn in that colour, a
// value written inside the bar notwithstanding.
QList<int> barHeights(const QImage &image, const QList<QColor> &colours, int tolerance = 16);

// The colours of the bars of a chart, in the order of its bars.
QList<QColor> barColours(const BarChartView &view);

// The number of bands of rows inside area that hold pixels of the given colour (within tolerance):
// the lines of a text written in that colour.
int rowBands(const QImage &image, const QColor &colour, const QRect &area, int tolerance = 60);

// The first page of a PDF as pdftoppm renders it at dpi; a null image when it cannot.
QImage pdfPage(const QString &path, int dpi = 50);
