/*
 * Measures drawings by colour instead of comparing whole pictures, so a test depends on bar sizes
 * and not on fonts or layout. The colours come from the live chart, and the picture may be a
 * bitmap or a PDF page rendered by an external tool.
 */
#include "tests/support/chart_pixels.h"

#include "platform/report/bar_chart.h"

#include <QBarSet>
#include <QProcess>
#include <QStackedBarSeries>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>

namespace {

// The tolerance is inclusive and applies to the channels separately; alpha is ignored.
bool near(QRgb pixel, const QColor &colour, int tolerance) {
    return std::abs(qRed(pixel) - colour.red()) <= tolerance &&
           std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

} // namespace

QList<int> barHeights(const QImage &picture, const QList<QColor> &colours, int tolerance) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    QList<int> heights;
    for (const QColor &colour : colours) {
        int tallest = 0;
        for (int x = 0; x < image.width(); ++x) {
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                count += near(image.pixel(x, y), colour, tolerance) ? 1 : 0;
            // Matching pixels are counted, so a label inside the bar shortens the columns it
            // crosses, while a column beside it keeps the full height. Bars that share a colour
            // cannot be told apart.
            tallest = std::max(tallest, count);
        }
        heights.append(tallest);
    }
    return heights;
}

QList<QColor> barColours(const BarChartView &view) {
    QList<QColor> colours;
    for (QBarSet *set : view.series()->barSets())
        colours.append(set->color());
    return colours;
}

int rowBands(const QImage &picture, const QColor &colour, const QRect &area, int tolerance) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    // Clipping keeps the pixel reads within the picture; an area wholly outside gives no rows and
    // the answer 0.
    const QRect inside = area.intersected(image.rect());
    int bands = 0;
    bool inBand = false;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        bool hit = false;
        for (int x = inside.left(); x <= inside.right() && !hit; ++x)
            hit = near(image.pixel(x, y), colour, tolerance);
        // A band is counted where it begins: rows reading no, yes, yes, no, yes make 2.
        if (hit && !inBand)
            ++bands;
        inBand = hit;
    }
    return bands;
}

QImage pdfPage(const QString &path, int dpi) {
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    QProcess pdftoppm;
    pdftoppm.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                                QStringLiteral("-r"), QString::number(dpi), path, prefix});
    // A tool that cannot be started also ends here, since the wait then fails.
    if (!pdftoppm.waitForFinished(60000) || pdftoppm.exitCode() != 0)
        return {};
    // The picture is loaded before the temporary directory and its file are removed on return.
    return QImage(prefix + QStringLiteral(".png"));
}
