#pragma once

#include "platform/message_icon.h"

#include <QString>

#include <exception>
#include <functional>
#include <stop_token>

// A box a long run shows: the user closes it before the run goes on. An empty title stands for the
// system's usual title.
struct RunMessage {
    using Icon = MessageIcon;
    MessageIcon icon = MessageIcon::None;
    QString title;
    QString text;
    friend bool operator==(const RunMessage &, const RunMessage &) = default;
};

// What long work (reading cards, imports, exports, scoring, merging, backups) tells whoever shows
// it, and how it learns that the user wants it to stop. The work calls it between its steps; the
// window decides how to show it (a progress bar, a progress dialog, nothing at all). Every call has
// a default that does nothing, so a caller with nothing to show passes a plain LongRun.
class LongRun {
public:
    virtual ~LongRun() = default;

    // The steps the work goes through; a maximum equal to the minimum means the count is unknown.
    virtual void setRange(int /*minimum*/, int /*maximum*/) {}
    // The step the work has reached, within the range.
    virtual void setValue(int /*value*/) {}
    // A line saying what the work does now.
    virtual void setText(const QString & /*text*/) {}
    // A box the user closes before the work goes on.
    virtual void show(const RunMessage & /*message*/) {}
    // Asked between steps; true ends the work there, with what was done so far kept or undone as
    // the work documents.
    virtual bool cancelRequested() { return false; }

    // setValue(value), then whether to go on (not cancelled).
    bool advance(int value);
};

// Raised by work that ended because a stop was asked for; what it did is undone or was never kept,
// as the work documents. The one who asked for the stop catches it and says nothing more.
class RunStopped final : public std::exception {
public:
    const char *what() const noexcept override { return "stopped"; }
};

// Runs work on a thread of its own while the calling thread keeps asking run whether to stop, about
// every 20 ms, so a window's run (a progress dialog) handles the window's input and paints in the
// meantime. When run answers yes, a stop is asked for through the work's stop token and the calling
// thread only waits from then on: work that honours the token ends soon after. Returns when the work
// has ended, passing on whatever it raised (RunStopped when it honoured the stop).
void runOnWorker(LongRun &run, const std::function<void(std::stop_token)> &work);

// Shows a run's box through the prompt seam with an Ok button, under the system's usual title when
// the message has none.
void showThroughPrompt(const RunMessage &message);

// A run on the program's only thread that the user can stop from its window. The work holds the
// window until it ends, so every cancelRequested() lets the window handle the input that arrived
// in the meantime; Esc or the window's close then call askToStop(), which asks through the prompt
// seam whether to stop, and a yes ends the work at its next step. Boxes go through the prompt seam.
class StoppableRun : public LongRun {
public:
    // stopQuestion is asked for Esc, stopAndCloseQuestion for the close button.
    StoppableRun(QString stopQuestion, QString stopAndCloseQuestion);

    // Where the range, value and text go (a window's progress bar); not owned, may be null.
    void setDisplay(LongRun *display) { m_display = display; }
    // What the window brings up to date before a question about stopping opens (the work it shows
    // at a bounded rate), so the question shows over the run as it stands.
    void setBeforeAsking(std::function<void()> before) { m_beforeAsking = std::move(before); }

    void setRange(int minimum, int maximum) override;
    void setValue(int value) override;
    void setText(const QString &text) override;
    void show(const RunMessage &message) override;
    // Handles pending input, then answers whether the user agreed to stop.
    bool cancelRequested() override;

    // The user pressed Esc (thenClose false) or the close button (thenClose true) during the run:
    // asks whether to stop (Yes or No, No the default, so Enter does not stop a run). Once a stop is
    // agreed, a later close asks nothing and only notes that the window is to close when the run
    // has ended. A second Esc or close while the question is open waits for its answer.
    void askToStop(bool thenClose);

    bool stopRequested() const { return m_stop; }
    // The user agreed to stop from the close button: the window closes after the run.
    bool closeRequested() const { return m_close; }

private:
    QString m_stopQuestion;
    QString m_stopAndCloseQuestion;
    LongRun *m_display = nullptr;
    std::function<void()> m_beforeAsking;
    bool m_stop = false;
    bool m_close = false;
    bool m_asking = false;
};
