/*
 * Shows, prints and saves documents of many pages and pictures of one. A document opens in
 * DocumentPreview, which takes one page at a time from a PageIndex and hands it to a PageView to
 * paint at the current zoom; a picture goes through Qt's own preview dialog in runPreview. Both
 * save through askAndWritePdf, which asks for the file and shows the messages while its caller
 * supplies the writing. The windows and callbacks refer to the caller's document or picture
 * without copying it, so it must stay alive until the modal dialog closes.
 */
#include "platform/report/report_preview.h"

#include "platform/column_groups.h"
#include "platform/files/grid_export.h"
#include "platform/prompt.h"
#include "platform/report/group_header_view.h"
#include "platform/report/report_painter.h"
#include "platform/ui/grid_editing.h"
#include "platform/ui/save_dialog.h"
#include "platform/ui/window_fit.h"
#include "platform/ui/window_run.h"

#include <QAction>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace report {

namespace {

// A preview opens this large where the screen has room, and at what fits on a smaller one.
const QSize kPreviewSize(900, 800);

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
    // The dialog asks for its pages again when the page setup changes, so paint can run more than
    // once. Capturing it by reference holds because exec() below blocks until the dialog closes.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&paint](QPrinter *target) { paint(*target); });
    // Qt offers no accessor for this tool bar, so it is searched for among the children; were none
    // found, the preview would open without the PDF action.
    if (QToolBar *toolBar = dialog.findChild<QToolBar *>()) {
        QAction *pdf = toolBar->addAction(QStringLiteral("保存为PDF"));
        pdf->setObjectName(QStringLiteral("savePdf"));
        QObject::connect(pdf, &QAction::triggered, &dialog, savePdf);
    }
    resizeToFit(&dialog, kPreviewSize);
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
    // No choice means the user cancelled, which ends quietly: nothing is written and no message
    // appears.
    if (!chosen)
        return false;
    QString error;
    if (!write(chosen->file, &error)) {
        if (error == StoppedText) // the user stopped it: nothing to tell
            return false;
        prompt.error(QStringLiteral("文件保存失败！") + u'\n' + error);
        return false;
    }
    prompt.information(savedialog::writtenMessage(QStringLiteral("文件已保存："), chosen->file));
    return true;
}

// One page of a document drawn on screen at a zoom, white on the window's background.
class PageView final : public QWidget {
    Q_DISABLE_COPY_MOVE(PageView)
public:
    // Keeps a reference to the document, whose page setup gives the sheet size and margins for
    // every page shown.
    PageView(const Document &document, QWidget *parent) : QWidget(parent), m_document(document) {
        setObjectName(QStringLiteral("pageView"));
    }

    // Replaces the page only; the widget's size depends on the paper and the zoom, so it need not
    // change. This name hides QWidget::show() for callers holding a PageView.
    void show(Page page) {
        m_page = std::move(page);
        update();
    }
    void setZoom(double zoom) {
        m_zoom = zoom;
        // The full sheet counts, margins included. At 96 dpi and zoom 1, an upright 182 x 257 mm
        // sheet becomes 688 x 971 dots, and the border on both sides makes the widget 704 x 987.
        const QSizeF mm = m_document.page.pageLayout().fullRect(QPageLayout::Millimeter).size();
        setFixedSize(QSizeF(mm * dotsPerMm()).toSize() + QSize(2 * Border, 2 * Border));
        update();
    }
    double zoom() const { return m_zoom; }
    const Page &page() const { return m_page; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF sheet(Border, Border, width() - 2 * Border, height() - 2 * Border);
        painter.fillRect(sheet, Qt::white);
        painter.setPen(Qt::gray);
        painter.drawRect(sheet);
        const QMarginsF margins = m_document.page.margins;
        // Moves the origin to the corner inside the margins, so the page content is drawn from
        // there. Margins and content use the same dots per millimetre and therefore scale
        // together.
        painter.translate(sheet.left() + margins.left() * dotsPerMm(),
                          sheet.top() + margins.top() * dotsPerMm());
        paintPage(painter, m_document, m_page, dotsPerMm());
    }

private:
    static constexpr int Border = 8;
    // 25.4 mm make an inch: 96 dpi gives about 3.78 dots per millimetre at zoom 1 and 4.72 at zoom
    // 1.25.
    double dotsPerMm() const { return logicalDpiX() / 25.4 * m_zoom; }

    const Document &m_document;
    Page m_page;
    double m_zoom = 1;
};

// The preview of a document: one page on screen at a time, laid out when it is shown, so a
// document of any length opens at once. Printing and saving lay the pages out as they go, with
// their progress shown and a button to stop.
class DocumentPreview final : public QDialog {
    Q_DISABLE_COPY_MOVE(DocumentPreview)
public:
    DocumentPreview(const Document &document, QWidget *parent)
        : QDialog(parent), m_document(document), m_index(document) {
        setObjectName(QStringLiteral("reportPreview"));
        setWindowTitle(document.name.isEmpty() ? QStringLiteral("打印预览") : document.name);
        auto *layout = new QVBoxLayout(this);
        auto *tools = new QToolBar(this);
        layout->addWidget(tools);
        auto action = [&](const char *name, const QString &text, auto slot) {
            QAction *a = tools->addAction(text);
            a->setObjectName(QString::fromLatin1(name));
            connect(a, &QAction::triggered, this, slot);
            return a;
        };
        action("print", QStringLiteral("打印"), [this] { print(); });
        action("savePdf", QStringLiteral("保存为PDF"), [this] { savePdf(); });
        tools->addSeparator();
        action("firstPage", QStringLiteral("首页"), [this] { go(1); });
        action("previousPage", QStringLiteral("上一页"), [this] { go(m_number->value() - 1); });
        m_number = new QSpinBox(tools);
        m_number->setObjectName(QStringLiteral("pageNumber"));
        // A document without pages still gets the range 1 to 1, because the maximum must not fall
        // below the minimum; the label beside it shows the real count.
        m_number->setRange(1, std::max(m_index.count(), 1));
        tools->addWidget(m_number);
        auto *count = new QLabel(QStringLiteral(" / %1 ").arg(m_index.count()), tools);
        count->setObjectName(QStringLiteral("pageCount"));
        tools->addWidget(count);
        action("nextPage", QStringLiteral("下一页"), [this] { go(m_number->value() + 1); });
        action("lastPage", QStringLiteral("末页"), [this] { go(m_index.count()); });
        tools->addSeparator();
        // Zoom moves in factors of 1.25 and is held between 0.25 and 4. From 1, six steps in reach
        // about 3.81 and the seventh stops at 4; stepping back out from there gives 3.2, not 3.81.
        action("zoomIn", QStringLiteral("放大"),
               [this] { m_view->setZoom(std::min(m_view->zoom() * 1.25, 4.0)); });
        action("zoomOut", QStringLiteral("缩小"),
               [this] { m_view->setZoom(std::max(m_view->zoom() / 1.25, 0.25)); });
        action("close", QStringLiteral("关闭"), [this] { reject(); });

        auto *scroll = new QScrollArea(this);
        m_view = new PageView(document, scroll);
        // Sets the fixed size before the scroll area takes the widget over, so it has its real
        // extent from the start.
        m_view->setZoom(1);
        scroll->setWidget(m_view);
        scroll->setAlignment(Qt::AlignHCenter);
        scroll->setBackgroundRole(QPalette::Dark);
        layout->addWidget(scroll, 1);
        // The spin box is the single source of the page number: typing in it and the navigation
        // buttons all arrive here.
        connect(m_number, &QSpinBox::valueChanged, this, [this](int n) { m_view->show(m_index.page(n)); });
        // The box already stood at 1 before the connection was made, so no signal brings up the
        // first page and it is shown directly.
        m_view->show(m_index.page(1));
        resizeToFit(this, kPreviewSize);
    }

private:
    // Clamps first, so "previous" on page 1 asks for 0 and stays on 1; the unchanged value emits
    // no signal and nothing is laid out again.
    void go(int number) { m_number->setValue(std::clamp(number, 1, std::max(m_index.count(), 1))); }

    // The qualifier is needed: inside the class, print alone means this member.
    void print() { report::print(m_document, this); }

    void savePdf() { savePdfAs(m_document, pdfFileName(m_document.name), this); }

    const Document &m_document;
    PageIndex m_index;
    PageView *m_view = nullptr;
    QSpinBox *m_number = nullptr;
};

} // namespace

bool askPrinter(QPrinter &printer, QWidget *parent) {
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool print(const Document &document, QWidget *parent, const PrinterChoice &choose) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(document.name);
    // Set before choose runs, so the print dialog starts from the document's paper, and what the
    // user changes there stays in the printer that render receives.
    printer.setPageLayout(document.page.pageLayout());
    if (!choose(printer, parent))
        return false;
    QString error;
    {
        ProgressDialogRun run(parent, QStringLiteral("打印"), QStringLiteral("正在打印，请稍候..."));
        if (render(document, printer, &error, &run))
            return true;
    }
    // Told once the progress dialog has gone; a stop by the user needs no telling.
    if (error != StoppedText)
        Prompt::instance().error(QStringLiteral("打印失败！") + u'\n' + error);
    return false;
}

QString pdfFileName(const QString &name) {
    return gridexport::safeFileName(name) + QStringLiteral(".pdf");
}

void preview(const Document &document, QWidget *parent) {
    DocumentPreview dialog(document, parent);
    dialog.exec();
}

bool savePdfAs(const Document &document, const QString &proposedPath, QWidget *parent) {
    // Runs only after a file was chosen. The progress dialog lives inside this callback, so it is
    // gone before askAndWritePdf shows its success or failure message.
    return askAndWritePdf(proposedPath, [&document, parent](const QString &path, QString *error) {
        // Without a window to sit over, the pages are written with no progress dialog and so no
        // button to stop them.
        if (!parent)
            return writePdf(document, path, error);
        ProgressDialogRun run(parent, QStringLiteral("保存为PDF"), QStringLiteral("正在保存，请稍候..."));
        return writePdf(document, path, error, &run);
    });
}

void preview(const Picture &picture, QWidget *parent) {
    // Both callbacks refer to the caller's picture, which is enough because runPreview returns
    // only after its dialog has closed.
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
    // Sections are logical indexes, which headerData and columnWidth also expect; the order of
    // this list becomes the order of the result.
    for (const int section : gridedit::visibleColumns(view)) {
        const QString text = model->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
        // Only a grouped header has its text split; under a plain header the whole text stays the
        // title and the group is empty.
        const columngroups::Title title =
            grouped ? columngroups::split(text) : columngroups::Title{QString(), text};
        // A width of 0 is raised to 1, so every column passed on has a positive width.
        columns.append({section, title.title, double(std::max(view.columnWidth(section), 1)), title.group});
    }
    return columns;
}

} // namespace report
