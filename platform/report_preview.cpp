/*
 * Previews a document in Qt's print preview dialog and saves it as PDF, and reads a grid's visible
 * columns for printing. All pages are laid out once before the dialog opens, and each paint
 * request draws from that list. The document is referred to, not copied, until the modal dialog
 * closes.
 */
#include "platform/report_preview.h"

#include "platform/column_groups.h"
#include "platform/group_header_view.h"
#include "platform/outfile.h"
#include "platform/prompt.h"
#include "platform/report_painter.h"

#include <QAction>
#include <QHeaderView>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTableView>
#include <QToolBar>

#include <algorithm>

namespace report {

void preview(const Document &document, QWidget *parent) {
    // Must outlive the dialog, since the paint handler below refers to it; repeated paint requests
    // reuse it without a new layout.
    const QList<Page> pages = paginate(document);
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(document.name);
    printer.setPageLayout(document.page.pageLayout());
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("reportPreview"));
    dialog.setWindowTitle(document.name.isEmpty() ? QStringLiteral("打印预览") : document.name);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&](QPrinter *target) { render(document, pages, *target); });
    if (QToolBar *toolBar = dialog.findChild<QToolBar *>()) {
        QAction *pdf = toolBar->addAction(QStringLiteral("保存为PDF"));
        pdf->setObjectName(QStringLiteral("savePdf"));
        QObject::connect(pdf, &QAction::triggered, &dialog,
                         [&document] { savePdfAs(document, document.name + QStringLiteral(".pdf")); });
    }
    dialog.exec();
}

bool savePdfAs(const Document &document, const QString &proposedPath) {
    Prompt &prompt = Prompt::instance();
    const QString path =
        prompt.saveFileName({QStringLiteral("保存为PDF"), proposedPath, QStringLiteral("PDF 文件 (*.pdf)")});
    // An empty path counts as a cancelled question: false is returned and no message is shown.
    if (path.isEmpty())
        return false;
    QString error;
    if (!writePdf(document, path, &error)) {
        prompt.error(QStringLiteral("文件保存失败！") + u'\n' + error);
        return false;
    }
    return true;
}

QList<GridColumn> visibleColumns(const QTableView &view) {
    QList<GridColumn> columns;
    const QAbstractItemModel *model = view.model();
    if (!model)
        return columns;
    // A two-level header prints in two rows.
    const bool grouped = qobject_cast<const GroupHeaderView *>(view.horizontalHeader()) != nullptr;
    // The leading :: selects the global function that yields section numbers, not this function of
    // the same name.
    for (const int section : ::visibleColumns(view)) {
        const QString text = model->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
        const columngroups::Title title =
            grouped ? columngroups::split(text) : columngroups::Title{QString(), text};
        // Raises a width of 0 to 1, so every column keeps a positive width.
        columns.append({section, title.title, double(std::max(view.columnWidth(section), 1)), title.group});
    }
    return columns;
}

} // namespace report
