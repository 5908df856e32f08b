#include "platform/report/grid_print.h"

#include "platform/report/column_groups.h"

#include <QAbstractItemModel>

#include <algorithm>
#include <numeric>

namespace report {

namespace {

constexpr double HeaderRowHeight = 7;
constexpr double RowHeight = 6;
constexpr double TitleHeight = 10;
constexpr double LineHeight = 6;

Qt::Alignment alignmentOf(const QAbstractItemModel &model, const QModelIndex &index) {
    const QVariant value = model.data(index, Qt::TextAlignmentRole);
    if (!value.isValid())
        return Qt::AlignLeft | Qt::AlignVCenter;
    return (Qt::Alignment(value.toInt()) & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
}

} // namespace

Document gridPrint(QAbstractItemModel &model, const QList<GridColumn> &columns,
                   const GridPrintOptions &options) {
    while (model.canFetchMore({}))
        model.fetchMore({});

    Document doc;
    doc.name = options.pageTitle;
    doc.page.orientation = options.landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    doc.page.margins = options.margins;
    doc.styles = {options.textStyle};
    const int titleStyle = doc.addStyle(options.pageTitleStyle);
    TextStyle boldText = options.textStyle;
    boldText.bold = true;
    const int headStyle = doc.addStyle(boldText);

    const double pageWidth = doc.page.printableSize().width();
    const double totalWidth =
        std::accumulate(columns.begin(), columns.end(), 0.0,
                        [](double sum, const GridColumn &c) { return sum + std::max(c.width, 0.0); });
    QList<double> lefts;
    QList<double> widths;
    double x = 0;
    for (const GridColumn &c : columns) {
        const double w = totalWidth > 0 ? std::max(c.width, 0.0) / totalWidth * pageWidth
                                        : pageWidth / double(columns.size());
        lefts.append(x);
        widths.append(w);
        x += w;
    }

    Band header;
    header.height = TitleHeight + LineHeight + 2;
    header.text(QRectF(0, 0, pageWidth, TitleHeight), options.pageTitle, titleStyle, Qt::AlignCenter);
    header.text(QRectF(0, TitleHeight, pageWidth, LineHeight), options.title);
    doc.pageHeader.append(header);

    QStringList groups;
    for (const GridColumn &c : columns)
        groups.append(c.group);
    const QList<columngroups::Span> spans = columngroups::spans(groups);
    Band columnHeader;
    columnHeader.height = spans.isEmpty() ? HeaderRowHeight : 2 * HeaderRowHeight;
    for (const columngroups::Span &span : spans) {
        const qsizetype last = span.first + span.count - 1;
        columnHeader.text(
            QRectF(lefts[span.first], 0, lefts[last] + widths[last] - lefts[span.first], HeaderRowHeight),
            span.group, headStyle, Qt::AlignCenter, true);
    }
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const double top = columns[i].group.isEmpty() ? 0 : columnHeader.height - HeaderRowHeight;
        columnHeader.text(QRectF(lefts[i], top, widths[i], columnHeader.height - top), columns[i].title,
                          headStyle, Qt::AlignCenter, true);
    }
    doc.columnHeader.append(columnHeader);

    const int rows = model.rowCount();
    doc.lines.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        Band line;
        line.height = RowHeight;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const QModelIndex index = model.index(row, columns[i].section);
            line.text(QRectF(lefts[i], 0, widths[i], RowHeight),
                      model.data(index, Qt::DisplayRole).toString(), 0, alignmentOf(model, index), true);
        }
        doc.lines.append(std::move(line));
    }

    if (!options.textAfter.isEmpty()) {
        Band after;
        after.height = LineHeight + 2;
        after.text(QRectF(0, 2, pageWidth, LineHeight), options.textAfter);
        doc.summary.append(after);
    }

    Band footer;
    footer.height = LineHeight;
    footer.text(QRectF(0, 0, pageWidth, LineHeight), options.footerLeft);
    footer.text(QRectF(0, 0, pageWidth, LineHeight), options.footerRight, 0,
                Qt::AlignRight | Qt::AlignVCenter);
    doc.pageFooter.append(footer);
    return doc;
}

} // namespace report
