#include "platform/ui/qt_prompt.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

QWidget *QtPrompt::parent() {
    if (QWidget *w = QApplication::activeModalWidget())
        return w;
    return QApplication::activeWindow();
}

Prompt::Button QtPrompt::message(const QString &title, const QString &text, Icon icon, Buttons buttons,
                                 Button defaultButton) {
    QMessageBox box(parent());
    box.setWindowTitle(title);
    box.setText(text);
    switch (icon) {
    case Icon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    }
    static const std::pair<Button, QMessageBox::StandardButton> map[] = {
        {Ok, QMessageBox::Ok},         {Cancel, QMessageBox::Cancel}, {Yes, QMessageBox::Yes},
        {No, QMessageBox::No},         {Abort, QMessageBox::Abort},   {Retry, QMessageBox::Retry},
        {Ignore, QMessageBox::Ignore},
    };
    QMessageBox::StandardButtons qtButtons;
    for (const auto &[ours, theirs] : map) {
        if (buttons.testFlag(ours))
            qtButtons |= theirs;
    }
    if (!qtButtons)
        qtButtons = QMessageBox::Ok;
    box.setStandardButtons(qtButtons);
    for (const auto &[ours, theirs] : map) {
        if (ours == defaultButton && qtButtons.testFlag(theirs))
            box.setDefaultButton(theirs);
    }
    const int answer = box.exec();
    for (const auto &[ours, theirs] : map) {
        if (answer == theirs)
            return ours;
    }
    return buttons.testFlag(Cancel) ? Cancel : (buttons.testFlag(No) ? No : Ok);
}

std::optional<QString> QtPrompt::inputText(const QString &title, const QString &label,
                                           const QString &initial) {
    bool ok = false;
    const QString text = QInputDialog::getText(parent(), title, label, QLineEdit::Normal, initial, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

QString QtPrompt::openFileName(const FileRequest &r) {
    return QFileDialog::getOpenFileName(parent(), r.title, r.directory, r.filter);
}

QStringList QtPrompt::openFileNames(const FileRequest &r) {
    return QFileDialog::getOpenFileNames(parent(), r.title, r.directory, r.filter);
}

QString QtPrompt::saveFileName(const FileRequest &r) {
    return QFileDialog::getSaveFileName(parent(), r.title, r.directory, r.filter);
}

Prompt::SaveChoice QtPrompt::saveFileChoice(const FileRequest &r) {
    QString chosenFilter;
    const QString file = QFileDialog::getSaveFileName(parent(), r.title, r.directory, r.filter, &chosenFilter,
                                                      QFileDialog::DontConfirmOverwrite);
    if (file.isEmpty())
        return {};
    return {file, int(r.filter.split(QStringLiteral(";;")).indexOf(chosenFilter))};
}

QString QtPrompt::existingDirectory(const QString &title, const QString &directory) {
    return QFileDialog::getExistingDirectory(parent(), title, directory);
}

bool QtPrompt::openDocument(const QString &pathOrUrl) {
    const QUrl url = pathOrUrl.contains(QLatin1String(":")) && !QFileInfo::exists(pathOrUrl)
                         ? QUrl(pathOrUrl)
                         : QUrl::fromLocalFile(pathOrUrl);
    return QDesktopServices::openUrl(url);
}

bool QtPrompt::startProgram(const QString &program, const QStringList &arguments) {
    if (!QFileInfo(program).isExecutable())
        return false;
    return QProcess::startDetached(program, arguments);
}
