#pragma once

#include "platform/report/report_layout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>

class LongRun;
class QPagedPaintDevice;
class QPainter;

// Painting laid-out reports with QPainter on any paged device: a printer, the print preview's
// printer, or a PDF writer. Needs a QGuiApplication (fonts).
namespace report {

// The report font name of the fixed-pitch 宋体: text lined up with blanks (the statistics lists) is
// set in it, each ideograph exactly as wide as two Latin letters, digits or blanks.
inline const QString FixedPitchFamily = QStringLiteral("新宋体");

// Text shrinks down to this size, no further, to fit its cell (points); beyond it, it wraps.
inline constexpr double MinimumPointSize = 6;
// The blank at either side of a text in its cell, in millimetres.
inline constexpr double CellPadding = 0.8;
// What a cell needs beyond its measured text: the padding on both sides, and a margin for the
// printing device's rounding of the advances (a share of the text's width and a little more).
inline constexpr double CellRoom = 2 * CellPadding + 0.6;
inline constexpr double MeasureSlack = 1.03;

// The installed family that prints a font name the reports use: a Ming face (AR PL UMing) for 宋体,
// 华文中宋, 仿宋 and the like, a Kai face (AR PL UKai) for 楷体_GB2312, a Hei face (WenQuanYi Zen Hei)
// for 黑体, 微软雅黑, Arial, Tahoma and unknown names, and a fixed-width Hei face (WenQuanYi Zen Hei
// Mono) for FixedPitchFamily; each maps every ideograph to a glyph of its own, so a PDF's text reads
// back as the characters shown. Falls back to another CJK face, then to whatever the system offers.
QString installedFamily(const QString &reportFamily);
// The families a report font prints with: a Latin family of the same kind first, then the CJK one.
// Latin letters and digits drawn from the CJK fonts do not come back out of a PDF's text (Qt maps
// their glyphs to no character), so they are drawn from the Latin family.
QStringList installedFamilies(const QString &reportFamily);
QFont fontFor(const TextStyle &style);
// Makes the report font names map to the same families on screen (QFont substitutions), so a widget
// set in 宋体 or FixedPitchFamily looks as the printout does. Run once at start-up.
void installFontSubstitutions();

// The resolution PDFs are written at. Text is measured at it too, so a PDF is painted with the very
// metrics its layout measured.
inline constexpr int PdfDpi = 600;

// Measures text as a style prints it, in millimetres (at PdfDpi).
class TextMeasure {
public:
    explicit TextMeasure(const TextStyle &style);
    // The width of the widest line of text.
    double width(const QString &text) const;
    // The width of a cell that shows text whole on one line.
    double cellWidth(const QString &text) const { return width(text) * MeasureSlack + CellRoom; }
    // The distance from one line of text to the next.
    double lineHeight() const;
    // How many lines text takes wrapped (anywhere) to width.
    int wrappedLines(const QString &text, double width) const;

private:
    QFontMetricsF m_metrics;
    double m_mmPerDot;
};

// What a stopped printing says.
inline const QString StoppedText = QStringLiteral("已停止");

// Paints one page; text wider than its cell is set smaller (down to MinimumPointSize) or wrapped,
// never cut. The painter's origin is the printable area's top-left corner and dotsPerMm
// converts millimetres to device units.
void paintPage(QPainter &painter, const Document &document, const Page &page, double dotsPerMm);

// Sets the device's page layout to the document's and paints every page. False (with the reason in
// error) when painting cannot start.
// The pages are laid out one at a time as they are painted. With a run, the run shows the pages
// painted and may stop the painting (false, with "已停止" in error).
bool render(const Document &document, QPagedPaintDevice &device, QString *error = nullptr,
            LongRun *run = nullptr);

// The document as PDF bytes, and written to path whole or not at all.
QByteArray toPdf(const Document &document, QString *error = nullptr, LongRun *run = nullptr);
bool writePdf(const Document &document, const QString &path, QString *error = nullptr,
              LongRun *run = nullptr);

// A picture (a chart) printed on one page: paint draws it into area, the printable area of the page
// in device units, with the painter's origin at its top-left corner.
struct Picture {
    QString name; // the print job's and the PDF's title
    PageSetup page;
    std::function<void(QPainter &painter, const QRectF &area)> paint;
};

// Sets the device's page layout to the picture's and paints it. False (with the reason in error)
// when painting cannot start.
bool render(const Picture &picture, QPagedPaintDevice &device, QString *error = nullptr);
// The picture as a one-page PDF written to path whole or not at all.
bool writePdf(const Picture &picture, const QString &path, QString *error = nullptr);

} // namespace report
