#pragma once

#include "platform/report/grid_print.h"
#include "platform/report/report_layout.h"
#include "platform/report/report_painter.h"

#include <QList>
#include <QString>

#include <functional>

class QPrinter;
class QTableView;
class QWidget;

// The windows of the page engine: the print preview (from which the user prints or saves a PDF),
// the print dialog, and the columns of a grid as the grid print takes them.
namespace report {

// Shows the document in a modal print preview ("reportPreview") on JIS B5 or the document's paper,
// one page at a time ("pageNumber" chooses it), each laid out when it is shown: a document of
// 100,000 pages opens as fast as one of a page. The preview's tool bar prints ("print") and saves
// the pages as PDF ("savePdf", file name through the Prompt seam), both with a progress dialog
// whose Cancel stops them.
void preview(const Document &document, QWidget *parent);

// Chooses the printer and its settings for a print; false when the user cancelled.
using PrinterChoice = std::function<bool(QPrinter &printer, QWidget *parent)>;
// The print dialog over parent.
bool askPrinter(QPrinter &printer, QWidget *parent);

// The one way a document is printed: a printer whose print job is named after the document, chosen
// by choose (the print dialog unless replaced), the pages printed on the document's page under a
// progress dialog over parent whose Cancel stops them, and a failure shown through the Prompt seam
// as "打印失败！" with the reason. True when every page was printed.
bool print(const Document &document, QWidget *parent, const PrinterChoice &choose = askPrinter);

// The file name the preview proposes for a document's PDF: its name made safe as export names are
// (gridexport::safeFileName) and ".pdf".
QString pdfFileName(const QString &name);

// Asks for a PDF file name through the Prompt seam, proposing proposedPath, and writes the
// document there; a failure is shown through the seam. With a parent, a progress dialog over it
// shows the pages written and can stop the writing (nothing is written then). True when written.
bool savePdfAs(const Document &document, const QString &proposedPath, QWidget *parent = nullptr);

// The same preview and PDF saving for a picture on one page (a chart).
void preview(const Picture &picture, QWidget *parent);
bool savePdfAs(const Picture &picture, const QString &proposedPath);

// The visible columns of view in their visual order, with the header's titles and the columns'
// widths on screen; under a GroupHeaderView each title's group too.
QList<GridColumn> visibleColumns(const QTableView &view);

} // namespace report
