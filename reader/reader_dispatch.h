#pragma once

#include "reader/driver_transport.h"
#include "reader/omr_setting.h"
#include "reader/reader_session.h"

#include <optional>

// A reading window's read button: picks the reading loop by the reader setting the window took when
// it was shown, binds the driver and runs the cards.
struct ReadRequest {
    CardWindow window = CardWindow::Marking;
    QString omrDllName; // OmrDllName: the stored library name, as read when the window was shown
    int omrSpeed = 1;   // OmrSpeed
    QString formatName; // the card format: CardFormatName, "xmk" or "dlk"
};

// The driver of a model with a read path, bound: the serial link library is loaded once; Kvp12dll
// and scanusb are bound through the driver holder the first time. When binding fails the holder's
// message (or, for the link library, linkFailure) is shown and nullopt returned.
struct BoundDriver {
    ReaderDriver driver = ReaderDriver::Scanlink;
    DriverFunctions functions;
};
std::optional<BoundDriver> bindReaderDriver(ReadPath path, ReaderEvents &events,
                                            const ReaderMessage &linkFailure);

// Runs the read button's work. Shows "请先选择阅读机类型，再进行读卡" when no model is set and the
// driver messages when a driver cannot be bound; a model without a read path does nothing. Returns
// the run's outcome, or nullopt when no run started. Errors of the run pass through (see
// ReaderSession::run). Kvp12dll and scanusb need the running driver holder (TFormCKOMR).
std::optional<ReadingOutcome> readCards(const ReadRequest &request, RecordHandler &handler,
                                        ReaderEvents &events, ReaderSession::Sleep sleep = {});
