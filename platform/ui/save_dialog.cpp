/*
 * Runs the open and save questions around the prompt's file dialog. startFolder picks the folder,
 * the prompt gives a name and a filter entry, withExtension completes a name to be saved, and an
 * accepted choice goes through rememberFolder so that the next startFolder finds it. Nothing here
 * reads or writes the chosen file itself; askSave and askOpen only return its path.
 */
#include "platform/ui/save_dialog.h"

#include "platform/files/grid_export.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/prompt.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace savedialog {

namespace {

QString settingsFile() {
    return paths::configFolder() + u"folders.ini"_s;
}

const QString Section = u"LastFolder"_s;

// askSave appends the file name directly, so "/a/Export" must become "/a/Export/".
QString withSlash(QString folder) {
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString documentsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The home folder stands in when no documents folder is reported or it does not exist.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return withSlash(folder);
}

} // namespace

QString startFolder(const Kind &kind) {
    const QString last = IniFile::read(settingsFile(), Section, kind.key);
    // A remembered folder that has since been deleted is ignored, and the first-time folder is
    // used.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return withSlash(last);
    return kind.exportFolderFirst ? gridexport::exportFolder() : documentsFolder();
}

void rememberFolder(const Kind &kind, const QString &file) {
    // A settings file that cannot be written costs only the convenience; the file itself is written.
    IniFile::write(settingsFile(), Section, kind.key, QFileInfo(file).absolutePath());
}

QString withExtension(const Kind &kind, const QString &chosen, int entry) {
    // value() gives an empty text for an entry outside the list too, so such an entry behaves like
    // all files: "report" gets the first extension, "report.txt" stays.
    const QString ext = kind.extensions.value(entry);
    if (ext.isEmpty()) {
        const QString fallback = kind.extensions.value(0);
        if (fallback.isEmpty() || !QFileInfo(chosen).suffix().isEmpty())
            return chosen;
        return chosen + u'.' + fallback;
    }
    if (chosen.endsWith(u'.' + ext, Qt::CaseInsensitive))
        return chosen;
    return chosen + u'.' + ext;
}

std::optional<Choice> askSave(const QString &title, const Kind &kind, const QString &proposedName) {
    Prompt &prompt = Prompt::instance();
    const QString folder = startFolder(kind);
    QString proposed = folder + QFileInfo(proposedName).fileName();
    int shownEntry = -1;
    for (;;) {
        const Prompt::SaveChoice answer = prompt.saveFileChoice({title, proposed, kind.filter, shownEntry});
        if (answer.file.isEmpty())
            return std::nullopt;
        // An unknown entry arrives as a negative number and counts as the first one.
        const int entry = answer.filterEntry < 0 ? 0 : answer.filterEntry;
        QString file = answer.file;
        // A relative name is placed in the start folder, not in the working folder.
        if (QFileInfo(file).isRelative())
            file = QDir(folder).filePath(file);
        // The extension goes on before the existence test, so the question is about the name that
        // is returned: "list" with an xlsx entry asks about "list.xlsx".
        file = QDir::cleanPath(withExtension(kind, file, entry));
        // Cancel at the replace question goes back to the file dialog, on the name and file type
        // chosen, as desktop save dialogs do; only the file dialog's own cancel ends the save.
        if (QFileInfo::exists(file) &&
            prompt.question(replaceQuestion(file), Prompt::Ok | Prompt::Cancel, Prompt::defaultTitle(),
                            Prompt::Cancel) != Prompt::Ok) {
            proposed = file;
            shownEntry = entry;
            continue;
        }
        // Remembered on acceptance, before the caller writes anything.
        rememberFolder(kind, file);
        return Choice{file, entry};
    }
}

QString askOpen(const QString &title, const Kind &kind) {
    const QString file = Prompt::instance().openFileName({title, startFolder(kind), kind.filter});
    if (!file.isEmpty())
        rememberFolder(kind, file);
    return file;
}

QString replaceQuestion(const QString &file) {
    return file + u" 已经存在,是否覆盖？"_s;
}

QString writtenMessage(const QString &text, const QString &file) {
    return text + u'\n' + QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
}

QString noProgramToOpen() {
    return u"打开文件失败！没有找到能打开此文件的程序，请安装电子表格软件（如 LibreOffice）。"_s;
}

} // namespace savedialog
