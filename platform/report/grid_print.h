#pragma once

#include "platform/report/report_layout.h"

#include <QList>
#include <QString>

#include <optional>

class LongRun;
class QAbstractItemModel;

// The grid print: the columns of a grid as a boxed table on pages, the header repeated on every
// page, with a centred page title, a title line (often the date), a text after the grid and a page
// footer. No value is ever cut: every column is at least as wide as its widest cell and its title.
// Columns keep their relative widths where the page leaves room; when they do not fit, the titles
// wrap, then the font shrinks (down to MinimumPointSize), then a portrait page turns to landscape
// (unless the orientation is fixed), and as a last resort the columns print in parts, one after
// the other, each part repeating the exam number (the column titled "考号", else the first). The
// whole layout is made for the page the options name: the document is never to be given another
// page afterwards. When columns have groups the header has two
// rows: each run of neighbouring columns of one group under one framed upper title, a column
// without a group framed over both rows.
namespace report {

struct GridColumn {
    int section = 0;  // the model's column
    QString title;    // header text
    double width = 1; // any unit (the view's pixels); only the proportions count
    QString group;    // upper title shared with the neighbouring columns of the same group; empty: none
};

struct GridPrintOptions {
    QString pageTitle;  // centred at the top of every page
    QString title;      // the line below it, at the left
    QString textAfter;  // after the last row
    QString footerLeft; // page footer; PageToken and PagesToken are replaced
    QString footerRight = QStringLiteral("第") + PageToken + QStringLiteral("页");
    QPageSize pageSize{QPageSize::JisB5};
    bool landscape = false;            // a portrait grid turns to landscape when its columns need it
    bool fixedOrientation = false;     // the orientation was chosen: the grid never turns
    QMarginsF margins{10, 10, 10, 10}; // millimetres
    TextStyle pageTitleStyle{QStringLiteral("宋体"), pixelsToPoints(19), true};
    TextStyle textStyle{QStringLiteral("宋体"), 9, false}; // the largest size the values print in
};

// Lays out every row of model (rows still to be fetched are fetched first) under the given columns.
Document gridPrint(QAbstractItemModel &model, const QList<GridColumn> &columns,
                   const GridPrintOptions &options);
// The same, showing its progress on run (the rows read, then laid out), which may stop it: nothing
// then.
std::optional<Document> gridPrint(QAbstractItemModel &model, const QList<GridColumn> &columns,
                                  const GridPrintOptions &options, LongRun &run);

} // namespace report
