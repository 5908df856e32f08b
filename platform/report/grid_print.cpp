/*
 * Turns a model's rows and the chosen columns into a Document of text bands measured in
 * millimetres. gridPrint reads the cells once and records what each column needs, fit chooses
 * orientation, font size, title wrapping and widths from those needs, and the bands are then laid
 * out from the stored texts. The widths hold only for the page fit chose, so its orientation goes
 * onto the document before the bands are measured against the page. A run that is stopped gives
 * nullopt, whichever stage it had reached.
 */
#include "platform/report/grid_print.h"

#include "platform/column_groups.h"
#include "platform/long_run.h"
#include "platform/report/report_painter.h"

#include <QAbstractItemModel>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace report {

namespace {

constexpr double HeaderRowHeight = 7;
constexpr double RowHeight = 6;
constexpr double TitleHeight = 10;
constexpr double LineHeight = 6;

// Only the horizontal part of the model's alignment is used; cells are centred vertically whatever
// the model says, and a model without an alignment gives left.
Qt::Alignment alignmentOf(const QAbstractItemModel &model, const QModelIndex &index) {
    const QVariant value = model.data(index, Qt::TextAlignmentRole);
    if (!value.isValid())
        return Qt::AlignLeft | Qt::AlignVCenter;
    return (Qt::Alignment(value.toInt()) & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
}

// What a column's text needs at the options' font size, in millimetres without the cell's room.
struct ColumnNeed {
    double cells = 0;       // the widest cell
    double title = 0;       // the title on one line
    double titleNarrow = 0; // the title wrapped to at most three lines
};

double textNeed(const ColumnNeed &need, bool wrapTitles) {
    return std::max(need.cells, wrapTitles ? need.titleNarrow : need.title);
}

// How the grid goes on paper: the orientation, the font size, whether titles wrap and the width of
// every column; `parts` lists the columns of each part when they print in parts.
struct Fit {
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    double points = 9;
    bool wrapTitles = false;
    QList<double> widths;
    QList<QList<qsizetype>> parts;
};

// The widest font size (from base down to MinimumPointSize) at which every column shows its widest
// text side by side within width; 0 when none does.
double fittingPoints(const QList<ColumnNeed> &needs, bool wrapTitles, double base, double width) {
    double text = 0;
    for (const ColumnNeed &need : needs)
        text += textNeed(need, wrapTitles) * MeasureSlack;
    // Only the text shrinks with the font; the room inside each cell stays the same, so it is
    // taken off the width first.
    const double room = width - CellRoom * double(needs.size());
    if (text <= room)
        return base;
    if (room <= 0)
        return 0;
    // Rounds down to a tenth of a point so that the text still fits: base 9, room 160 and text 210
    // give 6.857, hence 6.8. A base already below MinimumPointSize is not shrunk further, because
    // a smaller result fails the test below.
    const double points = std::floor(base * room / text * 10) / 10;
    return points >= std::min(base, MinimumPointSize) ? points : 0;
}

// The result runs parallel to columns, not to needs. scale is the chosen font size over the
// measured one and applies to the text alone; limit caps a single column.
QList<double> widthsAt(const QList<ColumnNeed> &needs, const QList<qsizetype> &columns, bool wrapTitles,
                       double scale, double limit) {
    QList<double> out;
    for (const qsizetype i : columns)
        out.append(std::min(textNeed(needs[i], wrapTitles) * MeasureSlack * scale + CellRoom, limit));
    return out;
}

// Needs at least one column, since the fallback reads the width of column key. page is a copy, so
// trying orientations here leaves the caller's page as it was.
Fit fit(const QList<ColumnNeed> &needs, const QList<double> &screen, const GridPrintOptions &options,
        PageSetup page, qsizetype key) {
    const double base = options.textStyle.pointSize > 0 ? options.textStyle.pointSize : 9;
    QList<qsizetype> all(needs.size());
    std::iota(all.begin(), all.end(), 0);
    QList<QPageLayout::Orientation> orientations{page.orientation};
    if (page.orientation == QPageLayout::Portrait && !options.fixedOrientation)
        orientations.append(QPageLayout::Landscape);
    for (const QPageLayout::Orientation orientation : orientations) {
        page.orientation = orientation;
        const double width = page.printableSize().width();
        // Titles whole at the full size, else wrapped titles at the full size, else a smaller font.
        for (const bool wrapTitles : {false, true}) {
            // Unwrapped titles are accepted only at the full size; wrapped ones also at a smaller
            // size. Both are tried before the page turns, so a portrait page with a smaller font
            // wins over a landscape page at full size.
            const double points = fittingPoints(needs, wrapTitles, base, width);
            if (points <= 0 || (!wrapTitles && points < base))
                continue;
            Fit out{orientation, points, wrapTitles, {}, {all}};
            // The widths passed in are minimums at the chosen size; fitWidths shares out what is
            // left of the page in proportion to the screen widths.
            out.widths = fitWidths(widthsAt(needs, all, wrapTitles, points / base, width), screen, width);
            return out;
        }
    }
    // Too many columns for the widest page allowed even in the smallest font: the key column (the
    // exam number) and as many others as fit on each part's pages, the others on the next part's.
    page.orientation = orientations.back();
    const double width = page.printableSize().width();
    Fit out{page.orientation, std::min(base, MinimumPointSize), true, {}, {}};
    const double scale = out.points / base;
    // Capping each column at half the page keeps the key column from taking more than that, so at
    // least half remains for the others in each part.
    out.widths = widthsAt(needs, all, true, scale, width / 2);
    const double room = width - out.widths[key];
    for (const qsizetype i : all) {
        // A column no wider than the room fits beside the key column in a fresh part, so each new
        // part takes at least one further column.
        out.widths[i] = std::min(out.widths[i], room);
        if (i == key)
            continue;
        double used = 0;
        if (!out.parts.isEmpty()) {
            for (const qsizetype j : out.parts.back())
                used += j == key ? 0 : out.widths[j];
        }
        // Columns are taken in order and an earlier part is not revisited: with a room of 100,
        // widths 60, 30 and 20 give one part with the first two and a second with the last.
        if (out.parts.isEmpty() || used + out.widths[i] > room + 1e-9)
            out.parts.append(QList<qsizetype>{key});
        out.parts.back().append(i);
    }
    // Reached with no part when the key column is the only one, which then prints alone.
    if (out.parts.isEmpty())
        out.parts.append(QList<qsizetype>{key});
    return out;
}

// The key column that every part repeats: the exam number's when the grid has one, else the first.
qsizetype keyColumn(const QList<GridColumn> &columns) {
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns[i].title == QStringLiteral("考号"))
            return i;
    }
    return 0;
}

} // namespace

// The result is dereferenced unchecked, which relies on a run that nobody asks to cancel.
Document gridPrint(QAbstractItemModel &model, const QList<GridColumn> &columns,
                   const GridPrintOptions &options) {
    LongRun quiet;
    return *gridPrint(model, columns, options, quiet);
}

std::optional<Document> gridPrint(QAbstractItemModel &model, const QList<GridColumn> &columns,
                                  const GridPrintOptions &options, LongRun &run) {
    // A model may load its rows in batches; rowCount below counts the whole grid only once nothing
    // is left to fetch.
    while (model.canFetchMore({})) {
        model.fetchMore({});
        if (run.cancelRequested())
            return std::nullopt;
    }

    const int rows = model.rowCount();
    // Every row is read once, then laid out once in each part: the steps are rows, counted twice.
    constexpr int Step = 1000;
    // 2500 rows give a range of 4: reading reports 1 and 2, and laying out one part reports 3 and
    // 4.
    run.setRange(0, 2 * (rows / Step));
    const qsizetype n = columns.size();
    QList<QStringList> cells(rows);
    QList<QList<Qt::Alignment>> aligns(rows);
    QList<ColumnNeed> needs(n);
    {
        // Needs are measured at the options' full size; fit scales them down later instead of
        // measuring the cells again for each size it tries.
        const TextMeasure text(options.textStyle);
        TextStyle boldText = options.textStyle;
        boldText.bold = true;
        const TextMeasure head(boldText);
        for (qsizetype i = 0; i < n; ++i) {
            needs[i].title = head.width(columns[i].title);
            // A third of the title plus one wide character, as a line may break before it is quite
            // full: a title of 30 with a character of 3 needs 13. A short title is not given more
            // than its single-line width.
            needs[i].titleNarrow =
                std::min(needs[i].title, needs[i].title / 3 + head.width(QStringLiteral("宽")));
        }
        for (int row = 0; row < rows; ++row) {
            if (row % Step == 0 && row > 0 && !run.advance(row / Step))
                return std::nullopt;
            cells[row].reserve(n);
            aligns[row].reserve(n);
            for (qsizetype i = 0; i < n; ++i) {
                const QModelIndex index = model.index(row, columns[i].section);
                // The texts are kept because a row is laid out only after every row has been
                // measured, and once more for each further part.
                QString value = model.data(index, Qt::DisplayRole).toString();
                needs[i].cells = std::max(needs[i].cells, text.width(value));
                cells[row].append(std::move(value));
                aligns[row].append(alignmentOf(model, index));
            }
        }
    }
    QList<double> screen;
    // A width of zero or less still counts as 1, so the column keeps a share of the spare room.
    for (const GridColumn &c : columns)
        screen.append(std::max(c.width, 1.0));

    Document doc;
    doc.name = options.pageTitle;
    doc.page.size = options.pageSize;
    doc.page.orientation = options.landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    doc.page.margins = options.margins;
    const qsizetype key = keyColumn(columns);
    const Fit placed =
        n > 0 ? fit(needs, screen, options, doc.page, key) : Fit{doc.page.orientation, 9, false, {}, {}};
    doc.page.orientation = placed.orientation;

    TextStyle textStyle = options.textStyle;
    textStyle.pointSize = placed.points;
    // The cell style must be first: the cells and the right footer refer to it as style 0.
    doc.styles = {textStyle};
    const int titleStyle = doc.addStyle(options.pageTitleStyle);
    TextStyle boldText = textStyle;
    boldText.bold = true;
    const int headStyle = doc.addStyle(boldText);
    const TextMeasure text(textStyle);
    const TextMeasure head(boldText);

    const double pageWidth = doc.page.printableSize().width();
    Band header;
    header.height = TitleHeight + LineHeight + 2;
    header.text(QRectF(0, 0, pageWidth, TitleHeight), options.pageTitle, titleStyle, Qt::AlignCenter);
    header.text(QRectF(0, TitleHeight, pageWidth, LineHeight), options.title);
    doc.pageHeader.append(header);

    // A column wider than its part's room wraps its cells, and its rows grow to hold them.
    QList<bool> wraps(n, false);
    // Compares the need at the printed size with the width granted. Widths capped for printing in
    // parts can fall short; only those columns pay for measuring wrapped lines in every row.
    for (qsizetype i = 0; i < n; ++i)
        wraps[i] =
            needs[i].cells * MeasureSlack * placed.points / std::max(options.textStyle.pointSize, 1.0) +
                CellRoom >
            placed.widths.value(i) + 1e-9;
    const double cellLine = text.lineHeight();

    const qsizetype partCount = placed.parts.size();
    for (qsizetype partIndex = 0; partIndex < partCount; ++partIndex) {
        const QList<qsizetype> &partColumns = placed.parts[partIndex];
        Part part;
        QList<double> lefts;
        double x = 0;
        QStringList groups;
        double titleLines = 1;
        for (const qsizetype i : partColumns) {
            lefts.append(x);
            x += placed.widths[i];
            groups.append(columns[i].group);
            // The highest title sets the height of the title row for the whole part, so each part
            // can have a header of its own height.
            titleLines = std::max<double>(titleLines,
                                          head.wrappedLines(columns[i].title, placed.widths[i] - CellRoom));
        }
        const double titleHeight = std::max(HeaderRowHeight, titleLines * head.lineHeight() + 1.5);
        // Spans are found among this part's columns, so span.first indexes partColumns and lefts,
        // not columns. A group split between two parts gets its upper title in both.
        const QList<columngroups::Span> spans = columngroups::spans(groups);
        Band columnHeader;
        columnHeader.height = spans.isEmpty() ? titleHeight : HeaderRowHeight + titleHeight;
        for (const columngroups::Span &span : spans) {
            const qsizetype last = span.first + span.count - 1;
            columnHeader.text(QRectF(lefts[span.first], 0,
                                     lefts[last] + placed.widths[partColumns[last]] - lefts[span.first],
                                     HeaderRowHeight),
                              span.group, headStyle, Qt::AlignCenter, true);
        }
        for (qsizetype p = 0; p < partColumns.size(); ++p) {
            const qsizetype i = partColumns[p];
            // A grouped column's title starts below the upper row; one without a group starts at 0
            // and takes the full height.
            const double top = columns[i].group.isEmpty() ? 0 : columnHeader.height - titleHeight;
            columnHeader.text(QRectF(lefts[p], top, placed.widths[i], columnHeader.height - top),
                              columns[i].title, headStyle, Qt::AlignCenter, true);
        }
        part.columnHeader.append(columnHeader);

        part.lines.reserve(rows);
        for (int row = 0; row < rows; ++row) {
            // Progress spreads the second half of the range over the parts: with 2500 rows in two
            // parts, row 1000 of the second reports (2500 + 1750) / 1000 = 4.
            if (row % Step == 0 && row > 0 &&
                !run.advance(int((rows + (partIndex * rows + row) / partCount) / Step)))
                return std::nullopt;
            Band line;
            line.height = RowHeight;
            for (const qsizetype i : partColumns) {
                // The cell with the most lines decides: three lines of 4 mm need 13.5 mm. Each
                // cell of the row is then framed at that height, so the boxes stay aligned.
                if (wraps[i])
                    line.height = std::max(
                        line.height,
                        text.wrappedLines(cells[row][i], placed.widths[i] - CellRoom) * cellLine + 1.5);
            }
            for (qsizetype p = 0; p < partColumns.size(); ++p) {
                const qsizetype i = partColumns[p];
                line.text(QRectF(lefts[p], 0, placed.widths[i], line.height), cells[row][i], 0,
                          aligns[row][i], true);
            }
            part.lines.append(std::move(line));
        }
        doc.parts.append(std::move(part));
    }
    // A grid that fits side by side is stored as the document's own header and lines; pagination
    // reads those only while parts is empty.
    if (doc.parts.size() == 1) {
        doc.columnHeader = doc.parts[0].columnHeader;
        doc.lines = std::move(doc.parts[0].lines);
        doc.parts.clear();
    }

    if (!options.textAfter.isEmpty()) {
        Band after;
        after.height = LineHeight + 2;
        after.text(QRectF(0, 2, pageWidth, LineHeight), options.textAfter);
        doc.summary.append(after);
    }

    Band footer;
    footer.height = LineHeight;
    // Both footer texts share one full-width rectangle and differ by alignment, so long ones can
    // meet in the middle.
    footer.text(QRectF(0, 0, pageWidth, LineHeight), options.footerLeft);
    footer.text(QRectF(0, 0, pageWidth, LineHeight), options.footerRight, 0,
                Qt::AlignRight | Qt::AlignVCenter);
    doc.pageFooter.append(footer);
    return doc;
}

} // namespace report
