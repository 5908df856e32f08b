/*
 * Answers the Prompt interface with Qt's modal dialogs and desktop services; code that holds a
 * Prompt reaches these overrides without including any widget header.
 */
#pragma once

#include "platform/prompt.h"

class QWidget;

// The real prompt: Qt message boxes and dialogs over the active window.
class QtPrompt final : public Prompt {
public:
    Button message(const QString &title, const QString &text, Icon icon, Buttons buttons,
                   Button defaultButton = NoButton) override;
    std::optional<QString> inputText(const QString &title, const QString &label,
                                     const QString &initial) override;
    QString openFileName(const FileRequest &request) override;
    QStringList openFileNames(const FileRequest &request) override;
    QString saveFileName(const FileRequest &request) override;
    SaveChoice saveFileChoice(const FileRequest &request) override;
    QString existingDirectory(const QString &title, const QString &directory) override;
    bool openDocument(const QString &pathOrUrl) override;
    bool startProgram(const QString &program, const QStringList &arguments) override;

private:
    // Looked up anew for each dialog and not stored, because the active window changes between
    // calls; may be null.
    static QWidget *parent();
};
