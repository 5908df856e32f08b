/*
 * Saves a modal print preview as PDF without a user, and reads the text of such a file back
 * through pdftotext.
 */
#include "tests/stats/preview_pdf_fixture.h"

#include "tests/support/scripted_prompt.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QWidget>

using namespace Qt::StringLiterals;

bool savePreviewAsPdf(ScriptedPrompt &prompt, const QString &path, const std::function<void()> &action) {
    bool opened = false;
    prompt.answer(path);
    // Queued before action(), which blocks while the preview is open; the preview's own event loop
    // then runs this.
    QTimer::singleShot(0, [&opened] {
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != u"reportPreview"_s)
            return;
        opened = true;
        if (auto *save = modal->findChild<QAction *>(u"savePdf"_s))
            save->trigger();
        if (modal)
            modal->close();
    });
    action();
    return opened;
}

QString pdfFileText(const QString &path) {
    QProcess pdftotext;
    pdftotext.start(u"pdftotext"_s, {u"-enc"_s, u"UTF-8"_s, path, u"-"_s});
    if (!pdftotext.waitForFinished(60000))
        return {};
    // Form KC turns most radicals into ideographs but has no mapping for U+2EDA, so that one is
    // replaced by hand.
    return QString::fromUtf8(pdftotext.readAllStandardOutput())
        .normalized(QString::NormalizationForm_KC)
        .replace(QChar(0x2EDA), QChar(0x9875));
}
