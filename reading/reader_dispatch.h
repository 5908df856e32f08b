#pragma once

#include "reading/reader_session.h"

#include <optional>

// A reading window's read button: picks the reading loop by the reader setting the window took when
// it was shown, binds the driver and runs the cards.
struct ReadRequest {
    CardWindow window = CardWindow::Marking;
    QString omrDllName; // OmrDllName: the stored library name, as read when the window was shown
    int omrSpeed = 1;   // OmrSpeed
    QString formatName; // the card format: CardFormatName, "xmk" or "dlk"
};

// Runs the read button's work. Shows "请先选择阅读机类型，再进行读卡" when no model is set and the
// driver messages when a driver cannot be bound; a model without a read path does nothing. Returns
// the run's outcome, or nullopt when no run started. Errors of the run pass through (see
// ReaderSession::run). Kvp12dll and scanusb need the running driver holder (TFormCKOMR).
std::optional<ReadingOutcome> readCards(const ReadRequest &request, RecordHandler &handler,
                                        ReaderEvents &events, ReaderSession::Sleep sleep = {});
