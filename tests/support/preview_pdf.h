#pragma once

#include "tests/support/print_to.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <ostream>

class QAbstractItemModel;
class QTableView;
class ScriptedPrompt;

// Calls open (a click on a print button that shows the page engine's print preview), saves the
// preview's pages as a PDF at path through its "保存为PDF" (the prompt answers the file name) and
// closes the preview. Returns the preview's window title, empty when no preview opened.
QString savePreviewAsPdf(const std::function<void()> &open, ScriptedPrompt &prompt, const QString &path);

// The text pdftotext reads from a PDF. Any radical of U+2E80 to U+2FDF in it fails the test: Qt's
// PDF text map gives a glyph that several characters share the lowest of them, and a face that
// draws 一 and the radical ⼀ (高 and ⾼) alike makes the text read back as radicals.
QString pdfText(const QString &path);
// The same with more pdftotext options ("-raw": in the order the text was drawn).
QString pdfText(const QString &path, const QStringList &options);

// What a printed grid's PDF at path does not hold whole: "…" when it shows one, and every header
// title and cell text of model's columns not found in the PDF's text read in drawing order. Blanks
// and line breaks are ignored on both sides, so a title wrapped onto lines in its cell counts as
// whole, and a cut one ("年级…") does not.
QStringList textsNotWholeInPdf(const QAbstractItemModel &model, const QList<int> &columns,
                               const QString &path);
// The same for the columns view shows.
QStringList textsNotWholeInPdf(const QTableView &view, const QString &path);

// A word of a PDF's text where pdftotext finds it ("-bbox"), in points from the page's top-left.
struct PdfWord {
    int page = 0; // from 1
    QString text;
    QRectF box;
    QSizeF pageSize;
    friend bool operator==(const PdfWord &, const PdfWord &) = default;
};
inline void PrintTo(const PdfWord &w, std::ostream *os) {
    *os << "page " << w.page << " \"" << w.text.toStdString() << "\" at x " << w.box.left() << "-"
        << w.box.right() << " y " << w.box.top() << "-" << w.box.bottom() << " of " << w.pageSize.width()
        << "x" << w.pageSize.height();
}
QList<PdfWord> pdfWords(const QString &path);
// The words that reach beyond their page's edges (by more than a rounding's worth).
QList<PdfWord> wordsOffThePage(const QString &path);
