#pragma once

#include "platform/message_icon.h"

#include <QFlags>
#include <QString>
#include <QStringList>

#include <optional>

// The one seam through which the program talks to its user and to the desktop: message boxes,
// confirmations, text input, file and folder dialogs, opening documents and starting programs.
// The program installs the Qt implementation; tests install a scripted one that answers in order
// and records what was shown. Logic never prompts; windows do, through Prompt::instance().
class Prompt {
public:
    using Icon = MessageIcon;
    enum Button {
        NoButton = 0x0,
        Ok = 0x1,
        Cancel = 0x2,
        Yes = 0x4,
        No = 0x8,
        Abort = 0x10,
        Retry = 0x20,
        Ignore = 0x40,
    };
    Q_DECLARE_FLAGS(Buttons, Button)

    struct FileRequest {
        QString title;
        QString directory;    // folder to start in, or a proposed file path
        QString filter;       // "Text files (*.txt);;All files (*)"
        int filterEntry = -1; // the entry of the filter list shown first (save dialogs); -1: the first
    };
    // What a save dialog gave back.
    struct SaveChoice {
        QString file;         // empty when cancelled
        int filterEntry = -1; // the entry of the filter list chosen, from 0
    };

    virtual ~Prompt() = default;

    // A modal message box; returns the button that closed it. defaultButton, one of buttons, is the
    // one Enter presses and the one that has the focus when the box opens; NoButton leaves the
    // choice to the platform (the accepting button, Ok or Yes).
    virtual Button message(const QString &title, const QString &text, Icon icon, Buttons buttons,
                           Button defaultButton = NoButton) = 0;
    // A line of text; nullopt when cancelled.
    virtual std::optional<QString> inputText(const QString &title, const QString &label,
                                             const QString &initial) = 0;
    // File and folder choices; empty text when cancelled.
    virtual QString openFileName(const FileRequest &request) = 0;
    virtual QStringList openFileNames(const FileRequest &request) = 0;
    virtual QString saveFileName(const FileRequest &request) = 0;
    // A save dialog that also says which entry of the filter list the user chose. It does not ask
    // about replacing an existing file: the caller adds the extension first and then asks
    // (savedialog::askSave in platform/ui/save_dialog.h does both).
    virtual SaveChoice saveFileChoice(const FileRequest &request) = 0;
    virtual QString existingDirectory(const QString &title, const QString &directory) = 0;
    // Opens a document, folder or web/mail address with the desktop's handler. True when handed over.
    virtual bool openDocument(const QString &pathOrUrl) = 0;
    // Starts a program detached. True when it was started.
    virtual bool startProgram(const QString &program, const QStringList &arguments) = 0;

    // Shorthands with the system's usual title "提示信息".
    void information(const QString &text, const QString &title = defaultTitle());
    void warning(const QString &text, const QString &title = defaultTitle());
    void error(const QString &text, const QString &title = defaultTitle());
    // Plain box without icon, as the reader-status messages are shown.
    void plain(const QString &text, const QString &title = defaultTitle());
    // Question with the given buttons; returns the answer. See message() for defaultButton.
    Button question(const QString &text, Buttons buttons = Buttons(Ok | Cancel),
                    const QString &title = defaultTitle(), Button defaultButton = NoButton);
    // A question whose accepting answer (Ok or Yes) destroys data: Enter answers the refusing one
    // (No, else Cancel), so that a key pressed once too often loses nothing. True when the user
    // chose the accepting answer.
    bool confirmDestructive(const QString &text, Buttons buttons = Buttons(Ok | Cancel),
                            const QString &title = defaultTitle());

    // Starts the desktop's calculator: the first of the usual ones found on PATH. When none is found
    // or it does not start, says so; returns whether one started.
    bool startCalculator();

    static QString defaultTitle();

    // The installed prompt. Aborts when none is installed: that is a programming error.
    static Prompt &instance();
    // Installs p (not owned); returns the one it replaces.
    static Prompt *install(Prompt *p);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Prompt::Buttons)
