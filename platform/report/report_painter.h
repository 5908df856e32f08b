#pragma once

#include "platform/report/report_layout.h"

#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>

class QPagedPaintDevice;
class QPainter;

// Painting laid-out reports with QPainter on any paged device: a printer, the print preview's
// printer, or a PDF writer. Needs a QGuiApplication (fonts).
namespace report {

// The installed family that prints a font name the reports use: serif CJK for 宋体, 华文中宋,
// 楷体_GB2312, 仿宋 and the like, sans CJK for 黑体, 微软雅黑, Arial, Tahoma and unknown names, falling
// back to whatever the system offers when no CJK font is installed.
QString installedFamily(const QString &reportFamily);
// The families a report font prints with: a Latin family of the same kind first, then the CJK one.
// Latin letters and digits drawn from the CJK fonts do not come back out of a PDF's text (Qt maps
// their glyphs to no character), so they are drawn from the Latin family.
QStringList installedFamilies(const QString &reportFamily);
QFont fontFor(const TextStyle &style);

// Paints one page; the painter's origin is the printable area's top-left corner and dotsPerMm
// converts millimetres to device units.
void paintPage(QPainter &painter, const Document &document, const Page &page, double dotsPerMm);

// Sets the device's page layout to the document's and paints every page. False (with the reason in
// error) when painting cannot start.
bool render(const Document &document, QPagedPaintDevice &device, QString *error = nullptr);
bool render(const Document &document, const QList<Page> &pages, QPagedPaintDevice &device,
            QString *error = nullptr);

// The document as PDF bytes, and written to path whole or not at all.
QByteArray toPdf(const Document &document, QString *error = nullptr);
bool writePdf(const Document &document, const QString &path, QString *error = nullptr);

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
