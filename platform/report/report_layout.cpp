#include "platform/report/report_layout.h"

#include "platform/dates.h"

#include <QLocale>

#include <algorithm>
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

QSizeF PageSetup::printableSize() const {
    return pageLayout().paintRect(QPageLayout::Millimeter).size();
}

int Document::addStyle(const TextStyle &style) {
    styles.append(style);
    return int(styles.size() - 1);
}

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

// Places bands one below the other from (x, y) on a page; returns the y below the last one.
double place(Page &page, const QList<Band> &bands, double x, double y) {
    for (const Band &band : bands) {
        for (Item item : band.items) {
            item.rect.translate(x, y);
            page.items.append(std::move(item));
        }
        y += band.height;
    }
    return y;
}

class Paginator {
public:
    explicit Paginator(const Document &document)
        : m_doc(document), m_size(document.page.printableSize()), m_bodyTop(heightOf(document.pageHeader)),
          m_bodyBottom(m_size.height() - heightOf(document.pageFooter)),
          m_columnWidth(document.columnWidth()), m_columns(std::max(document.columns, 1)) {}

    QList<Page> run() {
        if (m_doc.parts.isEmpty()) {
            runPart(m_doc.columnHeader, m_doc.lines);
        } else {
            for (const Part &part : m_doc.parts)
                runPart(part.columnHeader, part.lines);
        }
        double y = m_lowest;
        for (const Band &band : m_doc.summary) {
            if (y + band.height > m_bodyBottom + Tolerance && y > m_bodyTop + Tolerance) {
                startPage(false);
                y = m_bodyTop;
            }
            y = place(m_pages.back(), {band}, 0, y);
        }
        resolveTokens();
        return m_pages;
    }

private:
    static constexpr double Tolerance = 0.001;

    void runPart(const QList<Band> &columnHeader, const QList<Band> &lines) {
        m_columnHeader = &columnHeader;
        startPage(true);
        for (const Band &line : lines) {
            const bool full = (m_doc.linesPerColumn > 0 && m_linesInColumn >= m_doc.linesPerColumn) ||
                              m_y + line.height > m_bodyBottom + Tolerance;
            if (m_linesInColumn > 0 && full) {
                if (m_column + 1 < m_columns)
                    startColumn(m_column + 1);
                else
                    startPage(true);
            }
            m_y = place(m_pages.back(), {line}, columnX(), m_y);
            m_lowest = std::max(m_lowest, m_y);
            ++m_linesInColumn;
        }
    }

    double columnX() const { return m_column * (m_columnWidth + m_doc.columnGap); }

    void startPage(bool withColumnHeader) {
        Page page;
        page.number = int(m_pages.size() + 1);
        place(page, m_doc.pageHeader, 0, 0);
        place(page, m_doc.pageFooter, 0, m_bodyBottom);
        m_pages.append(std::move(page));
        m_lowest = m_bodyTop;
        if (withColumnHeader)
            startColumn(0);
    }

    void startColumn(int column) {
        m_column = column;
        m_y = place(m_pages.back(), *m_columnHeader, columnX(), m_bodyTop);
        m_lowest = std::max(m_lowest, m_y);
        m_linesInColumn = 0;
    }

    void resolveTokens() {
        const QString total = QString::number(m_pages.size());
        for (Page &page : m_pages) {
            const QString number = QString::number(page.number);
            for (Item &item : page.items) {
                if (item.kind == Item::Kind::Text && item.text.contains(u'&'))
                    item.text.replace(PageToken, number).replace(PagesToken, total);
            }
        }
    }

    const Document &m_doc;
    QSizeF m_size;
    double m_bodyTop;
    double m_bodyBottom;
    double m_columnWidth;
    int m_columns;
    QList<Page> m_pages;
    const QList<Band> *m_columnHeader = nullptr;
    int m_column = 0;
    int m_linesInColumn = 0;
    double m_y = 0;
    double m_lowest = 0;
};

} // namespace

QList<Page> paginate(const Document &document) {
    return Paginator(document).run();
}

QList<double> fitWidths(const QList<double> &needed, const QList<double> &preferred, double width) {
    const qsizetype n = needed.size();
    const double total = std::accumulate(needed.begin(), needed.end(), 0.0);
    QList<double> out = needed;
    if (total > width) {
        for (double &w : out)
            w *= width / total;
        return out;
    }
    QList<bool> fixed(n, false);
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
