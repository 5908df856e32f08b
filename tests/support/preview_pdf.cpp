/*
 * Saves a print preview as PDF without a user and reads the result back through pdftotext, as
 * plain text or as words with their boxes. The checks build on that text: one looks for grid texts
 * that did not come out whole, another for words beyond the page edges. A tool that fails to
 * finish yields empty text, which the callers see as missing content.
 */
#include "tests/support/preview_pdf.h"

#include "tests/support/scripted_prompt.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTableView>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

// The answers are queued and the timer is running before open is called, because open blocks in
// the preview's own event loop. If no preview appears, the title stays empty.
QString savePreviewAsPdf(const std::function<void()> &open, ScriptedPrompt &prompt, const QString &path) {
    QString title;
    // The file's name, then the message naming where it went.
    prompt.answer(path).answer(Prompt::Ok);
    // A progress dialog may come first while the document is laid out: wait for the preview.
    QTimer poller;
    poller.setInterval(5);
    QObject::connect(&poller, &QTimer::timeout, [&title, &poller] {
        // The guarded pointer becomes null if saving destroys the preview, and the close below is
        // then skipped.
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != QStringLiteral("reportPreview"))
            return;
        // Stopped before saving, since prompts shown by the save may run an event loop in which
        // the timer would fire again.
        poller.stop();
        title = modal->windowTitle();
        if (auto *save = modal->findChild<QAction *>(QStringLiteral("savePdf")))
            save->trigger();
        if (modal)
            modal->close();
    });
    poller.start();
    open();
    return title;
}

QString pdfText(const QString &path) {
    return pdfText(path, {});
}

// The final "-" sends the text to standard output, where it is read as UTF-8.
QString pdfText(const QString &path, const QStringList &options) {
    QProcess pdftotext;
    pdftotext.start(
        QStringLiteral("pdftotext"),
        options + QStringList{QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(60000))
        return {};
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    // A face that draws an ideograph and its radical alike (一 and ⼀, 高 and ⾼) can make the PDF's
    // text map read the radical back: the text a user copies or searches is then not the text shown.
    QString radicals;
    for (const QChar c : text) {
        // The range covers the radical blocks of Unicode. A hit adds a failure to the test, yet
        // the text is still returned so that the caller's checks can go on.
        if (c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF && !radicals.contains(c))
            radicals += c;
    }
    if (!radicals.isEmpty())
        ADD_FAILURE() << "radicals in the text of " << path.toStdString() << ": " << radicals.toStdString();
    return text;
}

QStringList textsNotWholeInPdf(const QAbstractItemModel &model, const QList<int> &columns,
                               const QString &path) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QString raw = pdfText(path, {QStringLiteral("-raw")});
    QStringList out;
    // An ellipsis in the PDF means that some text was cut short, so it is reported as an entry of
    // its own.
    if (raw.contains(QChar(0x2026)))
        out.append(QString(QChar(0x2026)));
    // Blanks are removed on both sides because a wrapped cell is read back with line breaks: "ab"
    // over "cd" still matches "abcd".
    const QString read = QString(raw).remove(blanks);
    auto check = [&](const QString &text) {
        const QString wanted = QString(text).remove(blanks);
        if (!wanted.isEmpty() && !read.contains(wanted) && !out.contains(text))
            out.append(text);
    };
    for (const int c : columns) {
        // A grouped title ("group|title") prints its group and its title apart.
        for (const QString &part : model.headerData(c, Qt::Horizontal).toString().split(u'|'))
            check(part);
        for (int r = 0; r < model.rowCount(); ++r)
            check(model.data(model.index(r, c)).toString());
    }
    return out;
}

QStringList textsNotWholeInPdf(const QTableView &view, const QString &path) {
    QList<int> columns;
    for (int c = 0; c < view.model()->columnCount(); ++c) {
        // Hidden columns are left out of the check, as they are not expected on paper.
        if (!view.isColumnHidden(c))
            columns.append(c);
    }
    return textsNotWholeInPdf(*view.model(), columns, path);
}

QList<PdfWord> pdfWords(const QString &path) {
    static const QRegularExpression page(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">"));
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.-]+)\" yMin=\"([0-9.-]+)\" xMax=\"([0-9.-]+)\" "
                       "yMax=\"([0-9.-]+)\">([^<]*)</word>"));
    QList<PdfWord> out;
    int number = 0;
    QSizeF size;
    for (const QString &line : pdfText(path, {QStringLiteral("-bbox")}).split(u'\n')) {
        if (const QRegularExpressionMatch m = page.match(line); m.hasMatch()) {
            // Words follow the page element they belong to, so the current number and size apply
            // to them until the next page starts. Numbering begins at 1.
            ++number;
            size = QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
            continue;
        }
        const QRegularExpressionMatch m = word.match(line);
        if (!m.hasMatch())
            continue;
        QString text = m.captured(5);
        // The ampersand is decoded last: "&amp;lt;" must become "&lt;", whereas decoding it first
        // would go on to "<".
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        out.append({number, text,
                    QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                           QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                    size});
    }
    return out;
}

QList<PdfWord> wordsOffThePage(const QString &path) {
    QList<PdfWord> out;
    for (const PdfWord &w : pdfWords(path)) {
        // Half a unit of overhang is tolerated for rounding: on a page 595 wide, a right edge at
        // 595.4 passes and one at 595.6 is reported.
        if (w.box.left() < -0.5 || w.box.top() < -0.5 || w.box.right() > w.pageSize.width() + 0.5 ||
            w.box.bottom() > w.pageSize.height() + 0.5)
            out.append(w);
    }
    return out;
}
