#pragma once

#include "platform/long_run.h"

#include <QString>

// The events of a reading run that the user can stop from its window (held by a WindowRun): before
// every card request the window handles the input that arrived in the meantime, and Esc or the
// close button ask whether to stop after the current card; a yes ends the run once the card in
// hand has been stored.
class StoppableReaderEvents final : public StoppableRun {
public:
    StoppableReaderEvents();

    static QString stopQuestion();
    static QString stopAndCloseQuestion();
};
