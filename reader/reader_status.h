#pragma once

#include <QByteArray>
#include <QString>

// The reader's two-character answer to a card request: "OK" (a card is ready), "16" (the hopper is
// empty) or a decimal error number. The same codes and texts serve every reading window, card
// counting and the test program.
class ReaderStatus {
public:
    enum class Kind {
        Ok,          // "OK": the card is fetched
        HopperEmpty, // "16", compared as text
        Number,      // any other decimal number ("8" and "08" alike)
        Empty,       // no text at all
        NotANumber,  // anything else
    };

    // The status in a reply: its first two characters, up to the first NUL byte.
    static ReaderStatus fromReply(const QByteArray &reply);

    Kind kind() const { return m_kind; }
    const QString &text() const { return m_text; }
    int number() const { return m_number; } // for Number only

    // The box text shown for the status, empty when it has none.
    QString message() const;
    // Whether a run that meets this status stops. OK goes on to the fetch, "16" and the errors
    // 01, 06 and 08 end the run, every other number goes on. Empty and NotANumber are decided by
    // the reading loop (they are no status of the reader).
    bool endsRun() const;

private:
    Kind m_kind = Kind::Empty;
    QString m_text;
    int m_number = 0;
};

// Box text of a numbered reader status; empty for numbers without one.
QString readerStatusMessage(int code);
// Whether a numbered status ends a run of cards.
bool readerStatusEndsRun(int code);
