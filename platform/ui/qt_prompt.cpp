/*
 * Carries out the prompt's requests with Qt: message boxes, text input, file dialogs, and handing
 * documents or programs to the desktop. The file and folder questions share runFileDialog, which
 * returns an empty list on cancel; where one name is wanted, value(0) turns that into an empty
 * text. The dialogs block the caller until answered, and each opens over the window that parent()
 * finds at that moment.
 */
#include "platform/ui/qt_prompt.h"

#include "platform/dates.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

namespace {

// The file list of Qt's own file dialog with its "修改日期" column in the program's Chinese form
// ("2026/12/18 05:36"): the dialog writes the dates in the machine's locale, English under C.UTF-8,
// whatever the program's default locale.
class ChineseFileDates final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override {
        constexpr int DateModified = 3;
        if (role == Qt::DisplayRole && index.column() == DateModified) {
            // The index belongs to this proxy, so it is mapped back before the file system model
            // is asked. With another kind of source model the text passes through unchanged.
            if (const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel()))
                return dates::locale().toString(files->lastModified(mapToSource(index)),
                                                QLocale::ShortFormat);
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// Runs a file dialog as QFileDialog's static functions do, with the program's dates. Returns the
// files chosen (none when cancelled) and, in chosenFilter, the filter entry they were chosen with.
QStringList runFileDialog(QWidget *parent, const QString &title, const QString &directory,
                          const QString &filter, QFileDialog::AcceptMode accept, QFileDialog::FileMode mode,
                          QFileDialog::Options options = {}, QString *chosenFilter = nullptr,
                          const QString &shownFilter = {}) {
    QFileDialog dialog(parent, title, directory, filter);
    dialog.setOptions(options);
    if (!shownFilter.isEmpty())
        dialog.selectNameFilter(shownFilter);
    dialog.setAcceptMode(accept);
    dialog.setFileMode(mode);
    dialog.setProxyModel(new ChineseFileDates(&dialog));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // Written only after acceptance; a cancel leaves the caller's string as it was.
    if (chosenFilter)
        *chosenFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles();
}

} // namespace

QWidget *QtPrompt::parent() {
    // A modal dialog blocks the windows behind it, so a new box must open over that dialog first.
    // With no active window either, the result is null and the box has no parent.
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
    // Read in both directions: the requested flags become Qt buttons, and Qt's answer is turned
    // back into a Prompt button. A button missing here could be neither shown nor returned.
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
    // With no flag from the table set, the box still gets a button to close it with.
    if (!qtButtons)
        qtButtons = QMessageBox::Ok;
    box.setStandardButtons(qtButtons);
    // The default takes effect only if its button is shown; otherwise the choice is left to Qt.
    for (const auto &[ours, theirs] : map) {
        if (ours == defaultButton && qtButtons.testFlag(theirs))
            box.setDefaultButton(theirs);
    }
    const int answer = box.exec();
    for (const auto &[ours, theirs] : map) {
        if (answer == theirs)
            return ours;
    }
    // For an answer outside the table the declining button on offer is returned: with Yes and No
    // that is No.
    return buttons.testFlag(Cancel) ? Cancel : (buttons.testFlag(No) ? No : Ok);
}

std::optional<QString> QtPrompt::inputText(const QString &title, const QString &label,
                                           const QString &initial) {
    bool ok = false;
    const QString text = QInputDialog::getText(parent(), title, label, QLineEdit::Normal, initial, &ok);
    // No value means cancelled; an empty text means the user confirmed an empty box.
    if (!ok)
        return std::nullopt;
    return text;
}

QString QtPrompt::openFileName(const FileRequest &r) {
    return runFileDialog(parent(), r.title, r.directory, r.filter, QFileDialog::AcceptOpen,
                         QFileDialog::ExistingFile)
        .value(0);
}

QStringList QtPrompt::openFileNames(const FileRequest &r) {
    return runFileDialog(parent(), r.title, r.directory, r.filter, QFileDialog::AcceptOpen,
                         QFileDialog::ExistingFiles);
}

QString QtPrompt::saveFileName(const FileRequest &r) {
    return runFileDialog(parent(), r.title, r.directory, r.filter, QFileDialog::AcceptSave,
                         QFileDialog::AnyFile)
        .value(0);
}

// Finds the chosen entry's position by comparing its text with the filter split at ";;": with "A
// (*.a);;B (*.b)", choosing B gives 1. An entry that is not found gives -1.
Prompt::SaveChoice QtPrompt::saveFileChoice(const FileRequest &r) {
    QString chosenFilter;
    const QStringList entries = r.filter.split(QStringLiteral(";;"));
    // Qt is told not to ask about replacing a file, since savedialog::askSave asks once it has
    // added the extension. A filterEntry of -1 yields an empty text, so no entry is preselected.
    const QString file =
        runFileDialog(parent(), r.title, r.directory, r.filter, QFileDialog::AcceptSave, QFileDialog::AnyFile,
                      QFileDialog::DontConfirmOverwrite, &chosenFilter, entries.value(r.filterEntry))
            .value(0);
    if (file.isEmpty())
        return {};
    return {file, int(entries.indexOf(chosenFilter))};
}

QString QtPrompt::existingDirectory(const QString &title, const QString &directory) {
    return runFileDialog(parent(), title, directory, QString(), QFileDialog::AcceptOpen,
                         QFileDialog::Directory, QFileDialog::ShowDirsOnly)
        .value(0);
}

bool QtPrompt::openDocument(const QString &pathOrUrl) {
    // An existing file wins over the colon test: a file named "a:b.txt" opens as a file, while
    // "mailto:x" is taken as a URL.
    const QUrl url = pathOrUrl.contains(QLatin1String(":")) && !QFileInfo::exists(pathOrUrl)
                         ? QUrl(pathOrUrl)
                         : QUrl::fromLocalFile(pathOrUrl);
    return QDesktopServices::openUrl(url);
}

bool QtPrompt::startProgram(const QString &program, const QStringList &arguments) {
    // A path is expected: a bare name is looked for in the working folder, not along PATH.
    if (!QFileInfo(program).isExecutable())
        return false;
    // The program runs on independently; true says that it was started, not how it ended.
    return QProcess::startDetached(program, arguments);
}
