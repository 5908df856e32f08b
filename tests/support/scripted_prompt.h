#pragma once

#include "platform/prompt.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <variant>

// A Prompt for tests: answers come from a queue in order, and every prompt is recorded. A prompt
// that nothing answers fails the test at once (and returns the most cautious answer) instead of
// waiting for a person. Installs itself for its lifetime.
class ScriptedPrompt final : public Prompt {
public:
    struct Shown {
        QString kind; // "message", "input", "open", "openMany", "save", "directory", "document", "program"
        QString title;
        QString text; // message text, label, filter, path or program
        Icon icon = Icon::None;
        Buttons buttons;
        QStringList arguments;
        Button defaultButton = NoButton; // of a message box
        int filterEntry = -1;            // the filter entry a save dialog showed first
    };

    // The key Return pressed at a message box: the box's default button, or the platform's choice
    // when it names none (its accepting button, Ok or Yes).
    struct PressReturn {};
    // An answer: a button for messages, text for input and file dialogs, a list for openMany, a
    // bool for documents and programs, or nullopt-like Cancel (Button Cancel / empty text).
    using Answer = std::variant<Button, QString, QStringList, bool, PressReturn>;

    // The button that Return presses in a box with these buttons and this default.
    static Button returnButton(Buttons buttons, Button defaultButton);

    ScriptedPrompt();
    ~ScriptedPrompt() override;

    // Queue answers for the next prompts, in order.
    ScriptedPrompt &answer(Answer a);
    // Answer every message box that has no queued answer with its Ok (or only) button, and every
    // document or program start with true. For tests that only read what was shown.
    void setAcceptAll(bool on) { m_acceptAll = on; }
    // Answer every message box that has no queued answer as Return would, as a user who only
    // presses Return does.
    void setReturnAll(bool on) { m_returnAll = on; }
    // Results for startProgram and openDocument when no answer is queued (default false: nothing started).
    void setStartResult(bool started) { m_startResult = started; }

    const QList<Shown> &shown() const { return m_shown; }
    QStringList texts() const; // texts of all shown messages
    const Shown &last() const; // the last prompt (fails if none)
    int pendingAnswers() const { return int(m_queue.size()); }
    void clear() { m_shown.clear(); }
    // Called as each prompt is shown, before it is answered: a test looks at the screen behind it.
    void setOnShown(std::function<void(const Shown &)> onShown) { m_onShown = std::move(onShown); }

    Button message(const QString &title, const QString &text, Icon icon, Buttons buttons,
                   Button defaultButton = NoButton) override;
    std::optional<QString> inputText(const QString &title, const QString &label,
                                     const QString &initial) override;
    QString openFileName(const FileRequest &request) override;
    QStringList openFileNames(const FileRequest &request) override;
    QString saveFileName(const FileRequest &request) override;
    // Answered with a file name (the first filter entry) or a list {file name, filter entry text};
    // an empty name cancels.
    SaveChoice saveFileChoice(const FileRequest &request) override;
    QString existingDirectory(const QString &title, const QString &directory) override;
    bool openDocument(const QString &pathOrUrl) override;
    bool startProgram(const QString &program, const QStringList &arguments) override;

private:
    bool take(Answer &out, const Shown &what);

    Prompt *m_previous = nullptr;
    QList<Answer> m_queue;
    QList<Shown> m_shown;
    bool m_acceptAll = false;
    bool m_returnAll = false;
    bool m_startResult = false;
    std::function<void(const Shown &)> m_onShown;
};
