#pragma once

#include "platform/report/report_layout.h"

#include <QList>
#include <QString>

class QAbstractItemModel;

// The grid print: the columns of a grid as a boxed table on pages, the header repeated on every
// page, with a centred page title, a title line (often the date), a text after the grid and a page
// footer. Columns keep their relative widths and are fitted to the page's width. When columns have
// groups the header has two rows: each run of neighbouring columns of one group under one framed
// upper title, a column without a group framed over both rows.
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
    bool landscape = false;
    QMarginsF margins{10, 10, 10, 10}; // millimetres
    TextStyle pageTitleStyle{QStringLiteral("宋体"), pixelsToPoints(19), true};
    TextStyle textStyle{QStringLiteral("宋体"), 9, false};
};

// Lays out every row of model (rows still to be fetched are fetched first) under the given columns.
Document gridPrint(QAbstractItemModel &model, const QList<GridColumn> &columns,
                   const GridPrintOptions &options);

} // namespace report
