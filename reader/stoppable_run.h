#pragma once

#include "reader/reader_session.h"

#include <QString>

// The events of a reading run that the user can stop from its window. The run holds the window
// until it ends, so before every card request it lets the window handle the input that arrived in
// the meantime: Esc or the close button then ask whether to stop, and a yes ends the run once the
// card in hand has been stored. The window disables whatever starts other work while the run goes.
class StoppableReaderEvents final : public PromptReaderEvents {
public:
    // Handles pending input, then answers whether the user asked to stop.
    bool cancelRequested() override;

    // The user pressed Esc (thenClose false) or the close button (thenClose true) during the run:
    // asks whether to stop after the current card. Once a stop is agreed, a later close only notes
    // that the window is to close when the run has ended.
    void askToStop(bool thenClose);

    bool stopRequested() const { return m_stop; }
    // The user agreed to stop from the close button: the window closes after the run.
    bool closeRequested() const { return m_close; }

    static QString stopQuestion();
    static QString stopAndCloseQuestion();

private:
    bool m_stop = false;
    bool m_close = false;
    bool m_asking = false; // the question is open: a second Esc or close waits for its answer
};
