#include "platform/report/report_preview.h"

#include "platform/files/grid_export.h"
#include "platform/files/outfile.h"
#include "platform/prompt.h"
#include "platform/report/column_groups.h"
#include "platform/report/group_header_view.h"
#include "platform/report/report_painter.h"
#include "platform/ui/save_dialog.h"

#include <QAction>
#include <QHeaderView>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTableView>
#include <QToolBar>

#include <algorithm>
#include <functional>

namespace report {

namespace {

// The modal preview named "reportPreview" of whatever paint draws on the printer, with a tool bar
// action "savePdf" that runs savePdf.
void runPreview(const QString &name, const QPageLayout &layout, const std::function<void(QPrinter &)> &paint,
                const std::function<void()> &savePdf, QWidget *parent) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(name);
    printer.setPageLayout(layout);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("reportPreview"));
    dialog.setWindowTitle(name.isEmpty() ? QStringLiteral("打印预览") : name);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&paint](QPrinter *target) { paint(*target); });
    if (QToolBar *toolBar = dialog.findChild<QToolBar *>()) {
        QAction *pdf = toolBar->addAction(QStringLiteral("保存为PDF"));
        pdf->setObjectName(QStringLiteral("savePdf"));
        QObject::connect(pdf, &QAction::triggered, &dialog, savePdf);
    }
    dialog.exec();
}

const savedialog::Kind PdfFiles{
    QStringLiteral("pdf"), QStringLiteral("PDF 文件 (*.pdf)"), {QStringLiteral("pdf")}};

// Asks for the file through the save-dialog helper and writes it with write; the path written or a
// failure is shown.
bool askAndWritePdf(const QString &proposedPath,
                    const std::function<bool(const QString &, QString *)> &write) {
    Prompt &prompt = Prompt::instance();
    const auto chosen = savedialog::askSave(QStringLiteral("保存为PDF"), PdfFiles, proposedPath);
    if (!chosen)
        return false;
    QString error;
    if (!write(chosen->file, &error)) {
        prompt.error(QStringLiteral("文件保存失败！") + u'\n' + error);
        return false;
    }
    prompt.information(savedialog::writtenMessage(QStringLiteral("文件已保存："), chosen->file));
    return true;
}

} // namespace

QString pdfFileName(const QString &name) {
    return gridexport::safeFileName(name) + QStringLiteral(".pdf");
}

void preview(const Document &document, QWidget *parent) {
    const QList<Page> pages = paginate(document);
    runPreview(
        document.name, document.page.pageLayout(), [&](QPrinter &target) { render(document, pages, target); },
        [&document] { savePdfAs(document, pdfFileName(document.name)); }, parent);
}

bool savePdfAs(const Document &document, const QString &proposedPath) {
    return askAndWritePdf(proposedPath, [&document](const QString &path, QString *error) {
        return writePdf(document, path, error);
    });
}

void preview(const Picture &picture, QWidget *parent) {
    runPreview(
        picture.name, picture.page.pageLayout(), [&](QPrinter &target) { render(picture, target); },
        [&picture] { savePdfAs(picture, pdfFileName(picture.name)); }, parent);
}

bool savePdfAs(const Picture &picture, const QString &proposedPath) {
    return askAndWritePdf(proposedPath, [&picture](const QString &path, QString *error) {
        return writePdf(picture, path, error);
    });
}

QList<GridColumn> visibleColumns(const QTableView &view) {
    QList<GridColumn> columns;
    const QAbstractItemModel *model = view.model();
    if (!model)
        return columns;
    // A two-level header prints in two rows.
    const bool grouped = qobject_cast<const GroupHeaderView *>(view.horizontalHeader()) != nullptr;
    for (const int section : ::visibleColumns(view)) {
        const QString text = model->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
        const columngroups::Title title =
            grouped ? columngroups::split(text) : columngroups::Title{QString(), text};
        columns.append({section, title.title, double(std::max(view.columnWidth(section), 1)), title.group});
    }
    return columns;
}

} // namespace report
