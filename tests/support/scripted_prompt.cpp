/*
 * Stands in for the user at every prompt: each call is recorded, then answered from a queue or,
 * when the queue is empty, by a rule of its own kind. All prompts go through take(), which
 * consumes one answer per prompt whatever its type, so the queue must follow the order in which
 * the prompts appear. Message boxes, documents and programs have fallbacks that tests can set;
 * input and file prompts without an answer fail the test.
 */
#include "tests/support/scripted_prompt.h"

#include <gtest/gtest.h>

// The prompt that install() hands back is put in place again by the destructor, so nested
// instances have to end in the reverse order of their creation.
ScriptedPrompt::ScriptedPrompt() {
    m_previous = Prompt::install(this);
}

ScriptedPrompt::~ScriptedPrompt() {
    Prompt::install(m_previous);
}

ScriptedPrompt &ScriptedPrompt::answer(Answer a) {
    m_queue.append(std::move(a));
    return *this;
}

QStringList ScriptedPrompt::texts() const {
    QStringList out;
    for (const Shown &s : m_shown) {
        if (s.kind == QLatin1String("message"))
            out << s.text;
    }
    return out;
}

// The reference points into the list of shown prompts, so copy what is needed before another
// prompt appears or clear() is called. The static empty entry gives the failing case something to
// refer to.
const ScriptedPrompt::Shown &ScriptedPrompt::last() const {
    static const Shown none;
    if (m_shown.isEmpty()) {
        ADD_FAILURE() << "no prompt was shown";
        return none;
    }
    return m_shown.last();
}

// The callback runs before the queue is looked at, so it can still queue the answer to the very
// prompt it is told about. When false is returned, out is left untouched.
bool ScriptedPrompt::take(Answer &out, const Shown &what) {
    m_shown.append(what);
    if (m_onShown)
        m_onShown(what);
    if (m_queue.isEmpty())
        return false;
    out = m_queue.takeFirst();
    return true;
}

Prompt::Button ScriptedPrompt::returnButton(Buttons buttons, Button defaultButton) {
    if (defaultButton != NoButton)
        return defaultButton;
    if (buttons.testFlag(Ok) || buttons == Buttons(NoButton))
        return Ok;
    if (buttons.testFlag(Yes))
        return Yes;
    // Reached only without a default, Ok or Yes; the order of this list decides, so a box with No
    // and Cancel gives No.
    for (const Button b : {Retry, Ignore, No, Abort, Cancel}) {
        if (buttons.testFlag(b))
            return b;
    }
    return Ok;
}

Prompt::Button ScriptedPrompt::message(const QString &title, const QString &text, Icon icon, Buttons buttons,
                                       Button defaultButton) {
    if (defaultButton != NoButton && !buttons.testFlag(defaultButton))
        ADD_FAILURE() << "default button is not one of the box's buttons: " << text.toStdString();
    Answer a;
    if (!take(a, {QStringLiteral("message"), title, text, icon, buttons, {}, defaultButton})) {
        // This setting is looked at before m_acceptAll, so with both on a Yes/No box whose default
        // is No is answered No.
        if (m_returnAll)
            return returnButton(buttons, defaultButton);
        const bool single = buttons == Buttons(Ok) || buttons == Buttons(NoButton);
        // A box with only Ok, or with no buttons named, asks nothing and so needs no queued
        // answer. Yes is returned only when the box has Yes but no Ok.
        if (single || m_acceptAll)
            return buttons.testFlag(Yes) && !buttons.testFlag(Ok) ? Yes : Ok;
        ADD_FAILURE() << "unanswered question: " << title.toStdString() << ": " << text.toStdString();
        return buttons.testFlag(Cancel) ? Cancel : No;
    }
    if (const Button *b = std::get_if<Button>(&a))
        return *b;
    if (std::holds_alternative<PressReturn>(a))
        return returnButton(buttons, defaultButton);
    ADD_FAILURE() << "answer for a message box is not a button: " << text.toStdString();
    return Cancel;
}

std::optional<QString> ScriptedPrompt::inputText(const QString &title, const QString &label,
                                                 const QString &) {
    Answer a;
    if (!take(a, {QStringLiteral("input"), title, label, Icon::None, {}, {}})) {
        ADD_FAILURE() << "unanswered input: " << label.toStdString();
        return std::nullopt;
    }
    // Queued empty text counts as text that was entered, while an answer of another type, such as
    // the Cancel button, gives nullopt.
    if (const QString *s = std::get_if<QString>(&a))
        return *s;
    return std::nullopt;
}

namespace {
// An answer that is not text becomes an empty name, which the file dialogs return as a cancelled
// choice.
QString textAnswer(const ScriptedPrompt::Answer &a) {
    if (const QString *s = std::get_if<QString>(&a))
        return *s;
    return {};
}
} // namespace

QString ScriptedPrompt::openFileName(const FileRequest &r) {
    Answer a;
    if (!take(a, {QStringLiteral("open"), r.title, r.filter, Icon::None, {}, {r.directory}})) {
        ADD_FAILURE() << "unanswered open-file dialog: " << r.title.toStdString();
        return {};
    }
    return textAnswer(a);
}

QStringList ScriptedPrompt::openFileNames(const FileRequest &r) {
    Answer a;
    if (!take(a, {QStringLiteral("openMany"), r.title, r.filter, Icon::None, {}, {r.directory}})) {
        ADD_FAILURE() << "unanswered open-files dialog: " << r.title.toStdString();
        return {};
    }
    if (const QStringList *l = std::get_if<QStringList>(&a))
        return *l;
    // Plain text is accepted as a list of one file, and empty text as no files.
    const QString one = textAnswer(a);
    return one.isEmpty() ? QStringList() : QStringList{one};
}

QString ScriptedPrompt::saveFileName(const FileRequest &r) {
    Answer a;
    if (!take(a, {QStringLiteral("save"), r.title, r.filter, Icon::None, {}, {r.directory}})) {
        ADD_FAILURE() << "unanswered save-file dialog: " << r.title.toStdString();
        return {};
    }
    return textAnswer(a);
}

Prompt::SaveChoice ScriptedPrompt::saveFileChoice(const FileRequest &r) {
    Answer a;
    Shown shown{QStringLiteral("save"), r.title, r.filter, Icon::None, {}, {r.directory}};
    shown.filterEntry = r.filterEntry;
    if (!take(a, shown)) {
        ADD_FAILURE() << "unanswered save-file dialog: " << r.title.toStdString();
        return {};
    }
    const QStringList entries = r.filter.split(QStringLiteral(";;"));
    if (const QStringList *l = std::get_if<QStringList>(&a)) {
        // The second item must equal a whole filter entry: for "A (*.a);;B (*.b)", the list {"x",
        // "B (*.b)"} gives entry 1. This is checked even when the name is empty, so a list that
        // cancels still has to name an existing entry.
        const int entry = int(entries.indexOf(l->value(1)));
        if (entry < 0)
            ADD_FAILURE() << "no filter entry " << l->value(1).toStdString() << " in "
                          << r.filter.toStdString();
        return l->value(0).isEmpty() ? SaveChoice{} : SaveChoice{l->value(0), entry};
    }
    // A name alone: the filter entry is left as the dialog showed it.
    const QString file = textAnswer(a);
    return file.isEmpty() ? SaveChoice{} : SaveChoice{file, r.filterEntry < 0 ? 0 : r.filterEntry};
}

QString ScriptedPrompt::existingDirectory(const QString &title, const QString &directory) {
    Answer a;
    if (!take(a, {QStringLiteral("directory"), title, directory, Icon::None, {}, {}})) {
        ADD_FAILURE() << "unanswered folder dialog: " << title.toStdString();
        return {};
    }
    return textAnswer(a);
}

bool ScriptedPrompt::openDocument(const QString &pathOrUrl) {
    Answer a;
    // A start without a queued answer does not fail the test; it succeeds if either setting is on.
    // A queued bool overrides both, and a queued answer of another type counts as not started.
    if (!take(a, {QStringLiteral("document"), {}, pathOrUrl, Icon::None, {}, {}}))
        return m_acceptAll || m_startResult;
    if (const bool *b = std::get_if<bool>(&a))
        return *b;
    return false;
}

bool ScriptedPrompt::startProgram(const QString &program, const QStringList &arguments) {
    Answer a;
    if (!take(a, {QStringLiteral("program"), {}, program, Icon::None, {}, arguments}))
        return m_acceptAll || m_startResult;
    if (const bool *b = std::get_if<bool>(&a))
        return *b;
    return false;
}
