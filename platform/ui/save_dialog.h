#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The one way the program asks for a file to write or to read. The dialog starts in the folder last
// used for that kind of file (remembered across runs in the settings folder's "folders.ini"), or the
// first time in the user's documents folder (or in the "Export" folder beside the program, for the
// kinds that have always written there). A name typed without the extension of its kind gets it
// before anything else happens, and a file of that name is replaced only when the user says so.
namespace savedialog {

// A kind of file: the name its folder is remembered under, the dialog's filter entries
// ("PDF 文件 (*.pdf);;所有文件 (*)") and, entry by entry, the extension a name chosen with that
// entry must end in (without the dot; empty for an entry such as all files, which adds the first
// entry's extension only to a name that has none).
struct Kind {
    QString key;
    QString filter;
    QStringList extensions;
    bool exportFolderFirst = false; // start in "Export" beside the program the first time
};

// The file chosen in a save dialog and the filter entry it was chosen with.
struct Choice {
    QString file;
    int entry = 0;
};

// The folder the dialog of that kind starts in, ending in "/".
QString startFolder(const Kind &kind);
// Remembers the folder of file as the last one used for the kind.
void rememberFolder(const Kind &kind, const QString &file);

// The chosen name with the extension of the entry: kept when it already ends in "." and the
// extension (compared without regard to case), otherwise given it ("report.html" with the PDF entry
// becomes "report.html.pdf"). An entry without an extension adds the first entry's extension to a
// name that has none.
QString withExtension(const Kind &kind, const QString &chosen, int entry);

// Asks through the prompt seam for the file to write, proposing proposedName (a file name; a folder
// in it is left out) in the kind's start folder. A relative answer lands in the start folder; the
// extension is added; an existing file is replaced only after replaceQuestion is answered Ok
// (Cancel is the default; Cancel opens the file dialog again on that file and its filter entry).
// nullopt when the user cancelled the file dialog.
std::optional<Choice> askSave(const QString &title, const Kind &kind, const QString &proposedName = {});

// Asks for a file to read, starting in the kind's start folder; remembers its folder. Empty when
// cancelled.
QString askOpen(const QString &title, const Kind &kind);

// The question before a file is replaced: "<file> 已经存在,是否覆盖？".
QString replaceQuestion(const QString &file);

// The message after a file was written: the text and, on the next line, the file's full path.
QString writtenMessage(const QString &text, const QString &file);

// The words when the desktop has no program for a written file: "打开文件失败！没有找到能打开此文件的
// 程序，请安装电子表格软件（如 LibreOffice）。"
QString noProgramToOpen();

} // namespace savedialog
