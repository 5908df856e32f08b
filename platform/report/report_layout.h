#pragma once

#include <QColor>
#include <QDate>
#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>

// The page engine's layout model, shared by every printed report and the grid print. A report is
// described as bands of items measured in millimetres: page header and page footer on every page,
// a column header at the top of every column, the detail lines, and summary bands after the last
// line. paginate() places them on pages (one or more "newspaper" columns a page, as many lines as
// fit or a fixed number a column) and resolves the page-number tokens; painting the pages is
// report_painter's job. Nothing here measures text, so a layout is cheap and the same on every
// device.
namespace report {

// Replaced in any text by the page number and by the number of pages.
inline const QString PageToken = QStringLiteral("&[Page]");
inline const QString PagesToken = QStringLiteral("&[Pages]");

// A font as the reports name it (宋体, 黑体, 华文中宋, 楷体_GB2312, Arial); painting maps the name to
// an installed font.
struct TextStyle {
    QString family = QStringLiteral("宋体");
    double pointSize = 9;
    bool bold = false;
    QColor color = Qt::black; // of the text; lines and frames stay black
};

// Converts a height given in screen pixels (96 a inch), as some report fonts are, to points.
constexpr double pixelsToPoints(double pixels) {
    return pixels * 72.0 / 96.0;
}

struct Item {
    enum class Kind {
        Text, // text in rect, aligned, optionally framed
        Line, // a line from rect's top-left to its bottom-right (a zero height gives a rule)
        Box,  // a frame around rect
    };
    Kind kind = Kind::Text;
    QRectF rect; // millimetres: from the band's top-left, or on a page from the printable area's
    QString text;
    int style = 0; // index into Document::styles
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool framed = false;
    // The text was measured (report::TextMeasure, in its style) when laid out and rect made wide
    // enough to show it whole on one line: a painter whose device measures text as TextMeasure
    // does draws it without measuring it again.
    bool whole = false;
};

struct Band {
    double height = 0; // millimetres

    Band &text(const QRectF &rect, const QString &value, int style = 0,
               Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, bool framed = false);
    Band &line(const QPointF &from, const QPointF &to);
    Band &box(const QRectF &rect);

    QList<Item> items;
};

struct PageSetup {
    QPageSize size{QPageSize::JisB5};
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins{10, 10, 10, 10}; // millimetres

    QPageLayout pageLayout() const;
    QSizeF printableSize() const; // millimetres, inside the margins
};

// Detail lines made one at a time when a page that shows them is laid out, for documents too long
// to hold all their lines at once (millions of lines): count lines of the same height, line i
// (from 0) given by make(i). Whatever make() reads must live as long as the document; a copy of the
// document shares it.
struct MadeLines {
    qsizetype count = 0;
    double height = 0; // millimetres, of every line
    std::function<Band(qsizetype)> make;
};

// Lines under their own column header. A wide grid prints its columns in parts, one after the other.
struct Part {
    QList<Band> columnHeader;
    QList<Band> lines;
};

struct Document {
    QString name; // the print job's and the PDF's title
    PageSetup page;
    QList<TextStyle> styles{TextStyle{}};
    QList<Band> pageHeader;   // top of every page
    QList<Band> columnHeader; // top of every column, below the page header
    QList<Band> lines;        // detail lines, in order
    MadeLines madeLines;      // more detail lines, after `lines`
    QList<Part> parts;        // instead of columnHeader and lines: each part from a new page on
    QList<Band> summary;      // after the last line, across the page
    QList<Band> pageFooter;   // bottom of every page
    int columns = 1;          // "newspaper" columns: lines fill one column down, then the next
    double columnGap = 4;     // millimetres between columns
    int linesPerColumn = 0;   // a fixed number of lines a column; 0 for as many as fit

    int addStyle(const TextStyle &style); // index of the new style
    double columnWidth() const;           // millimetres
    qsizetype lineCount() const;          // the detail lines, held and made
};

struct Page {
    int number = 0;    // from 1
    QList<Item> items; // placed on the printable area, page tokens replaced

    QStringList texts() const; // the texts of the page's items, in placing order
};

QList<Page> paginate(const Document &document);

// A long document's pages one at a time: counting them only measures the bands, and a page gets its
// items when it is asked for, so the first page of a 100,000-page document shows at once and no
// more than one page's items are held. The document must outlive the index.
class PageIndex {
public:
    explicit PageIndex(const Document &document);
    int count() const { return m_count; }
    // Page number (from 1) with its items, page tokens replaced; an empty page out of range.
    Page page(int number) const;
    // Visits every page in order, each laid out in turn and dropped after the visit; a visit that
    // answers false ends the run there. False when a visit ended it.
    bool forEach(const std::function<bool(const Page &)> &visit) const;

private:
    const Document *m_document;
    int m_count = 0;
};

// Widths for cells side by side across width, each at least its needed width when they all fit:
// the cells that need no more than their share (in proportion to preferred) keep the proportion,
// the others get what they need. When the needs add up to more than width, each gets its need
// scaled down to fill width, and the painter sets its text smaller to match.
QList<double> fitWidths(const QList<double> &needed, const QList<double> &preferred, double width);

// The date as reports print it: the Chinese short form, "2026/12/17".
QString dateText(const QDate &date);

// Groups values into lines of `perLine` groups: {a, b, c, d, e} with 2 a line gives {a, b}, {c, d},
// {e}. The lists that print several examinees a line build their lines from this.
template <typename T> QList<QList<T>> chunked(const QList<T> &values, int perLine) {
    QList<QList<T>> out;
    const qsizetype step = perLine > 0 ? perLine : 1;
    for (qsizetype i = 0; i < values.size(); i += step)
        out.append(values.mid(i, step));
    return out;
}

} // namespace report
