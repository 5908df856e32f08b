/*
 * Places a document's bands on pages, in millimetres. A band's items are positioned relative to
 * the band, and place moves copies of them to their spot on the page. One Paginator makes every
 * run: paginate keeps all pages, while PageIndex first measures to learn the page count and then
 * lays out pages on demand with that total. Runs over the same document must break pages alike, so
 * the document has to stay alive and unchanged while a PageIndex is in use.
 */
#include "platform/report/report_layout.h"

#include "platform/dates.h"

#include <QLocale>

#include <algorithm>
#include <functional>
#include <limits>
#include <numeric>

namespace report {

Band &Band::text(const QRectF &rect, const QString &value, int style, Qt::Alignment align, bool framed) {
    Item item;
    item.rect = rect;
    item.text = value;
    item.style = style;
    item.align = align;
    item.framed = framed;
    items.append(item);
    return *this;
}

Band &Band::line(const QPointF &from, const QPointF &to) {
    Item item;
    item.kind = Item::Kind::Line;
    // The rectangle carries the two end points as its corners, so its width or height may be zero
    // or negative.
    item.rect = QRectF(from, to);
    items.append(item);
    return *this;
}

Band &Band::box(const QRectF &rect) {
    Item item;
    item.kind = Item::Kind::Box;
    item.rect = rect;
    items.append(item);
    return *this;
}

QPageLayout PageSetup::pageLayout() const {
    return QPageLayout(size, orientation, margins, QPageLayout::Millimeter);
}

// The paper less its margins: portrait JIS B5, 182 by 257 mm, with margins of 10 leaves 162 by
// 237.
QSizeF PageSetup::printableSize() const {
    return pageLayout().paintRect(QPageLayout::Millimeter).size();
}

// Returns the index by which items name the style; equal styles are not merged.
int Document::addStyle(const TextStyle &style) {
    styles.append(style);
    return int(styles.size() - 1);
}

// Lines inside parts are not counted.
qsizetype Document::lineCount() const {
    return lines.size() + madeLines.count;
}

// There is one gap fewer than columns: 190 mm in two columns with a gap of 10 gives 90 each. A
// column count below 1 is taken as 1.
double Document::columnWidth() const {
    const int n = std::max(columns, 1);
    return (page.printableSize().width() - columnGap * (n - 1)) / n;
}

QStringList Page::texts() const {
    QStringList out;
    for (const Item &item : items) {
        if (item.kind == Item::Kind::Text)
            out.append(item.text);
    }
    return out;
}

namespace {

double heightOf(const QList<Band> &bands) {
    double h = 0;
    for (const Band &band : bands)
        h += band.height;
    return h;
}

// Places bands one below the other from (x, y) on a page (none: only measures); returns the y
// below the last one.
double place(Page *page, const Band &band, double x, double y) {
    if (page) {
        // Items are copied because the same band is placed again, as page headers are on each
        // page.
        for (Item item : band.items) {
            item.rect.translate(x, y);
            page->items.append(std::move(item));
        }
    }
    return y + band.height;
}

double place(Page *page, const QList<Band> &bands, double x, double y) {
    for (const Band &band : bands)
        y = place(page, band, x, y);
    return y;
}

void resolveTokens(QList<Page> &pages, int total) {
    const QString count = QString::number(total);
    for (Page &page : pages) {
        const QString number = QString::number(page.number);
        for (Item &item : page.items) {
            // The test for '&' spares most texts the replacement, so a token has to contain that
            // character to be found.
            if (item.kind == Item::Kind::Text && item.text.contains(u'&'))
                item.text.replace(PageToken, number).replace(PagesToken, count);
        }
    }
}

// Runs through the document page by page. Only the pages first to last (from 1) get their items;
// the others are only measured, and the run ends after page last.
class Paginator {
public:
    // With a sink, each finished page goes to the sink (tokens replaced with total) instead of the
    // run's result; a sink that answers false ends the run.
    using Sink = std::function<bool(Page &)>;

    Paginator(const Document &document, int first, int last, Sink sink = {}, int total = 0)
        : m_sink(std::move(sink)), m_total(total), m_doc(document), m_size(document.page.printableSize()),
          m_bodyTop(heightOf(document.pageHeader)),
          m_bodyBottom(m_size.height() - heightOf(document.pageFooter)),
          m_columnWidth(document.columnWidth()), m_columns(std::max(document.columns, 1)), m_first(first),
          m_last(last) {}

    // The pages first to last with their items, page tokens not yet replaced.
    QList<Page> run() {
        if (m_doc.parts.isEmpty()) {
            runPart(m_doc.columnHeader, m_doc.lines, &m_doc.madeLines);
        } else {
            for (const Part &part : m_doc.parts) {
                if (m_done)
                    break;
                runPart(part.columnHeader, part.lines);
            }
        }
        // The summary starts below the deepest column of the last page, not below the column
        // filled last.
        double y = m_lowest;
        for (const Band &band : m_doc.summary) {
            if (m_done)
                break;
            // A band that does not fit moves to a new page without column headers. At the top of
            // the body it is placed regardless, since a further page would offer no more room.
            if (y + band.height > m_bodyBottom + Tolerance && y > m_bodyTop + Tolerance) {
                startPage(false);
                if (m_done)
                    break;
                y = m_bodyTop;
            }
            y = place(current(), band, 0, y);
        }
        // startPage hands over a page only when the next one begins, so the last page is handed
        // over here.
        flush();
        return m_pages;
    }

    // This is the document's total only when the run was not ended early, by its last page or by
    // the sink.
    int pageCount() const { return m_number; }

private:
    static constexpr double Tolerance = 0.001;

    void runPart(const QList<Band> &columnHeader, const QList<Band> &lines, const MadeLines *made = nullptr) {
        m_columnHeader = &columnHeader;
        // Each part begins on a new page, and a document without lines still gets one. The column
        // header must be set before this call, which places it.
        startPage(true);
        for (const Band &line : lines) {
            if (!nextLine(line.height))
                return;
            placeLine(line);
        }
        if (!made || !made->make)
            return;
        for (qsizetype i = 0; i < made->count; ++i) {
            if (!nextLine(made->height))
                return;
            // A line is only made for a page that is laid out; the others are only measured.
            placeLine(current() ? made->make(i) : Band{made->height, {}});
        }
    }

    // Starts a new column or page when a line of this height does not fit in the current one;
    // false when the run has ended.
    bool nextLine(double height) {
        if (m_done)
            return false;
        const bool full = (m_doc.linesPerColumn > 0 && m_linesInColumn >= m_doc.linesPerColumn) ||
                          m_y + height > m_bodyBottom + Tolerance;
        // An empty column takes its line even when the line is too high; otherwise such a line
        // would open page after page.
        if (m_linesInColumn > 0 && full) {
            if (m_column + 1 < m_columns)
                startColumn(m_column + 1);
            else
                startPage(true);
        }
        return !m_done;
    }

    void placeLine(const Band &line) {
        m_y = place(current(), line, columnX(), m_y);
        m_lowest = std::max(m_lowest, m_y);
        ++m_linesInColumn;
    }

    // With columns 90 wide and a gap of 10, the second one starts at 100.
    double columnX() const { return m_column * (m_columnWidth + m_doc.columnGap); }

    // Null while the current page is only measured; place then adds up heights without storing
    // items.
    Page *current() {
        return m_number >= m_first && m_number <= m_last && !m_pages.isEmpty() ? &m_pages.back() : nullptr;
    }

    void flush() {
        if (!m_sink || m_pages.isEmpty())
            return;
        // With a sink at most one page is held at a time, which keeps memory small for long
        // documents.
        QList<Page> finished{m_pages.takeLast()};
        resolveTokens(finished, m_total);
        if (!m_sink(finished.first()))
            m_done = true;
    }

    void startPage(bool withColumnHeader) {
        // The finished page must leave before the next is appended, as flush takes the last one.
        // The sink may end the run here, and then no page is counted.
        flush();
        if (m_done)
            return;
        ++m_number;
        if (m_number > m_last) {
            m_done = true;
            return;
        }
        if (m_number >= m_first) {
            Page page;
            page.number = m_number;
            m_pages.append(std::move(page));
        }
        place(current(), m_doc.pageHeader, 0, 0);
        // Header and footer go in before the body, so a page's items and Page::texts list the
        // footer ahead of the lines.
        place(current(), m_doc.pageFooter, 0, m_bodyBottom);
        m_lowest = m_bodyTop;
        if (withColumnHeader)
            startColumn(0);
    }

    void startColumn(int column) {
        m_column = column;
        // Every column repeats the column header, and its lines begin below it.
        m_y = place(current(), *m_columnHeader, columnX(), m_bodyTop);
        m_lowest = std::max(m_lowest, m_y);
        m_linesInColumn = 0;
    }

    Sink m_sink;
    int m_total;
    const Document &m_doc;
    // Must stay declared before m_bodyBottom, whose initializer reads it.
    QSizeF m_size;
    double m_bodyTop;
    double m_bodyBottom;
    double m_columnWidth;
    int m_columns;
    int m_first;
    int m_last;
    QList<Page> m_pages;
    const QList<Band> *m_columnHeader = nullptr;
    int m_number = 0;
    bool m_done = false;
    int m_column = 0;
    int m_linesInColumn = 0;
    double m_y = 0;
    double m_lowest = 0;
};

} // namespace

QList<Page> paginate(const Document &document) {
    Paginator paginator(document, 1, std::numeric_limits<int>::max());
    QList<Page> pages = paginator.run();
    // The total is known only after the run, so the page tokens are replaced at the end.
    resolveTokens(pages, paginator.pageCount());
    return pages;
}

PageIndex::PageIndex(const Document &document) : m_document(&document) {
    // No page is placed: the run only measures.
    Paginator measure(document, std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
    measure.run();
    m_count = measure.pageCount();
}

// Lays the document out afresh on each call and gives visit one finished page at a time; false
// when visit stopped it.
bool PageIndex::forEach(const std::function<bool(const Page &)> &visit) const {
    bool stopped = false;
    Paginator paginator(
        *m_document, 1, std::numeric_limits<int>::max(),
        [&](Page &page) {
            stopped = !visit(page);
            return !stopped;
        },
        m_count);
    paginator.run();
    return !stopped;
}

// The pages before number are measured again on each call, so later pages take longer. A number
// outside 1 to the page count gives an empty Page.
Page PageIndex::page(int number) const {
    if (number < 1 || number > m_count)
        return {};
    Paginator paginator(*m_document, number, number);
    QList<Page> pages = paginator.run();
    resolveTokens(pages, m_count);
    return pages.isEmpty() ? Page{} : pages.takeFirst();
}

QList<double> fitWidths(const QList<double> &needed, const QList<double> &preferred, double width) {
    const qsizetype n = needed.size();
    const double total = std::accumulate(needed.begin(), needed.end(), 0.0);
    QList<double> out = needed;
    // When even the needs exceed the width, all shrink by one factor and columns end up narrower
    // than they need.
    if (total > width) {
        for (double &w : out)
            w *= width / total;
        return out;
    }
    QList<bool> fixed(n, false);
    // Needs {50, 10, 10} with equal preferences in 100 first get 33.3 each; the first is fixed at
    // 50 and the others share the rest, 25 each. Each further round fixes at least one more
    // column, so the loop ends.
    for (;;) {
        double rest = width;
        double share = 0;
        for (qsizetype i = 0; i < n; ++i) {
            if (fixed[i])
                rest -= needed[i];
            else
                share += std::max(preferred.value(i), 0.0);
        }
        bool changed = false;
        for (qsizetype i = 0; i < n; ++i) {
            if (fixed[i])
                continue;
            // Without any positive preference there is nothing to share by, and the columns keep
            // their needed widths.
            out[i] = share > 0 ? rest * std::max(preferred.value(i), 0.0) / share : needed[i];
            if (out[i] < needed[i] - 1e-9) {
                out[i] = needed[i];
                fixed[i] = true;
                changed = true;
            }
        }
        if (!changed)
            return out;
    }
}

QString dateText(const QDate &date) {
    return dates::shortDate(date);
}

} // namespace report
