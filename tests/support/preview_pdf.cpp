#include "tests/support/preview_pdf.h"

#include "tests/support/scripted_prompt.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QWidget>

QString savePreviewAsPdf(const std::function<void()> &open, ScriptedPrompt &prompt, const QString &path) {
    QString title;
    // The file's name, then the message naming where it went.
    prompt.answer(path).answer(Prompt::Ok);
    QTimer::singleShot(0, [&title] {
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != QStringLiteral("reportPreview"))
            return;
        title = modal->windowTitle();
        if (auto *save = modal->findChild<QAction *>(QStringLiteral("savePdf")))
            save->trigger();
        if (modal)
            modal->close();
    });
    open();
    return title;
}

QString pdfText(const QString &path) {
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"),
                    {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(60000))
        return {};
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}
