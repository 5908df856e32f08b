#pragma once

#include "platform/long_run.h"
#include "reader/driver_transport.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class ReaderStatus;

// The one loop by which the program feeds cards through a reader: it uploads the card format file,
// then per card pauses by the reading speed, requests the card, reads the reader's status, fetches
// the record, acknowledges it and hands the record to the window's handler. Every reading window
// runs it over whichever driver the reader setting names.

// The reading windows, which differ in the lengths they ask for and in how many cards they read.
enum class CardWindow { Registration, AnswerKey, Marking, SubjectiveScore };
// The drivers a run can go through.
enum class ReaderDriver { Scanlink, Kvp12, Scanusb };

// How one window reads over one driver.
struct ReadingVariant {
    int fetchLength = 256; // length of the fetch command, "/" included: what the reader is asked for
    int recordSize = 251;  // characters of the reply handed on at most
    bool pauses = true;    // pause before every card request by the reading speed
    bool oneCard = false;  // the run ends after the first card request
};
ReadingVariant readingVariant(CardWindow window, ReaderDriver driver);

// "001" followed by blanks and "/", length characters in all.
QByteArray fetchCommand(int length);
// The pause before a card request at a reading speed: none at 1, 100 ms at 2, 150 ms at 3.
std::chrono::milliseconds readingPause(int speed);

// The window's routine that stores each card. Errors it raises end the run and reach the caller.
class RecordHandler {
public:
    virtual ~RecordHandler() = default;
    // A run has uploaded its format and is about to request its first card: the windows that count
    // the cards of a run start again at 0.
    virtual void runStarted() {}
    // Whether the handler has work for the time the reader feeds a card (cardRequested). When it
    // has, each card request over the link library runs on a second thread, one for the whole run,
    // while cardRequested runs; over the outside drivers the request is made on the calling thread
    // and cardRequested follows it.
    virtual bool worksWhileFeeding() const { return false; }
    // A card has been requested and the reader is feeding it; its status is read next. Work that
    // need not hold up the next card (showing the card before) is done here, in the reader's time.
    virtual void cardRequested() {}
    // One card record: the reply's first characters (as many as the window takes), one character
    // per byte, with trailing blanks and control characters cut. Leading ones are kept, so every
    // field stays at its position. Returns whether to read on (ignored by the answer key).
    virtual bool takeRecord(const QString &record) = 0;
};

// A box the loop shows (icon None, Information or Error). The window shows it and returns when the
// user has closed it.
using ReaderMessage = RunMessage;

// What a run tells the window, and how the window can stop it between cards: cancelRequested() is
// asked before every card, and true ends the run there (the card in hand has been stored). The
// value is the count of records handed to the handler so far; the count to come is unknown.
using ReaderEvents = LongRun;

// Events that show every box through the prompt seam; the link library's own boxes without a
// caption get the system's usual title.
class PromptReaderEvents : public LongRun {
public:
    void show(const ReaderMessage &message) override;
};

// What one run of cards comes to.
struct ReadingOutcome {
    enum class End {
        BadFormatName,  // the card format name is no plain file name, or its path is too long for
                        // the serial link library; nothing was sent
        UploadFailed,   // the reader did not take the card format (the driver answered a failure code)
        UsbInitFailed,  // scanusb refused "USBINIT"
        RequestFailed,  // the card request raised an error
        HopperEmpty,    // "16"
        StatusEnded,    // a status that ends the run (01, 06, 08), or any status of the answer key
        FetchFailed,    // the driver answered the fetch of a card with a failure code, not a record
        HandlerStopped, // the handler refused a card
        OneCard,        // the answer key took its one card
        Cancelled,      // the window asked to stop
    };
    End end = End::HopperEmpty;
    int records = 0; // records handed to the handler
};

// One run's parameters.
struct ReadingRun {
    CardWindow window = CardWindow::Marking;
    ReaderDriver driver = ReaderDriver::Scanlink;
    QString formatName; // card format name: formatfile/<name>.txt beside the program
    int speed = 1;      // OmrSpeed
};

class ReaderSession {
public:
    using Sleep = std::function<void(std::chrono::milliseconds)>;

    ReaderSession(DriverTransport &transport, ReaderEvents &events);

    // Replaces the pause (a plain sleep of the calling thread) for tests.
    void setSleep(Sleep sleep) { m_sleep = std::move(sleep); }

    // Runs the cards of one read-button click. A status that is not a number ends the run with an
    // AppError, after it was acknowledged; so does an empty status except over Kvp12dll. Errors
    // raised by the fetch, the acknowledgement or the handler pass through unchanged.
    // An upload that the driver answers with a failure code (the link library's "08" when it finds
    // no reader, "01" when the file cannot be read) ends the run with its message before any card
    // is requested, so no card is read against a format the reader does not have; scanusb is not
    // asked for a reply to its upload. A fetch answered with a failure code instead of a record is
    // acknowledged and ends the run with its message; it never reaches the handler.
    ReadingOutcome run(const ReadingRun &run, RecordHandler &handler);

    // Whether a driver's reply is a failure code in place of what was asked for: a reader status
    // number of one or two digits ("08", "01"). No card record or upload answer is that short.
    static bool isFailureReply(const QByteArray &reply);
    // The box a failure code ends a run with: the status message of "08" (no connection), else
    // `otherwise` with the code put in for "%1".
    static ReaderMessage failureMessage(const QByteArray &reply, const QString &otherwise);

    // Whether a card format name may be used: a plain file name without folder parts.
    static bool isPlainFormatName(const QString &name);
    // The copy of a format file that Kvp12dll reads: <name>.txt in the program folder.
    static QString kvp12CopyPath(const QString &formatName);
    // The format file of a card type: formatfile/<name>.txt in the program folder.
    static QString formatFilePath(const QString &formatName);
    // The path an upload of the card format names on the wire, with "\" between folders.
    static QByteArray uploadPath(const QString &formatName);
    // Whether that path is short enough for the link library, which refuses an upload path longer
    // than MaxUploadPathBytes.
    static bool uploadPathFits(const QString &formatName);
    static constexpr int MaxUploadPathBytes = 203;

private:
    class AlertRelay;
    class RequestThread;

    // The steps of a run. Each returns how the run ends, or nothing to go on.
    // Refuses a format name that cannot be sent, before anything is.
    std::optional<ReadingOutcome::End> preflight(const ReadingRun &run);
    // Opens the USB device where the driver needs it and uploads the card format.
    std::optional<ReadingOutcome::End> uploadFormat(const ReadingRun &run);
    // Requests one card and returns the reader's status reply; nothing when the request failed.
    std::optional<QByteArray> requestCard(const ReadingRun &run, RecordHandler &handler,
                                          RequestThread &requests, AlertRelay &alerts);
    // Fetches and acknowledges the card the status "OK" announced and hands it to the handler.
    std::optional<ReadingOutcome::End> takeCard(const ReadingVariant &variant, RecordHandler &handler,
                                                int &records);
    // Acknowledges any other status and shows its message.
    std::optional<ReadingOutcome::End> settleStatus(const ReadingRun &run, const ReadingVariant &variant,
                                                    const ReaderStatus &status);

    QByteArray uploadCommand(const ReadingRun &run) const;
    bool copyForKvp12(const QString &formatName) const;

    DriverTransport &m_transport;
    ReaderEvents &m_events;
    Sleep m_sleep;
};
