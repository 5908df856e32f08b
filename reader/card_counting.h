#pragma once

#include "reader/reader_session.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// Card counting: the reader feeds sheets without fetching any record and counting stops when the
// wanted number has passed, or, when a grand-total target is set, when the running grand total
// reaches it. The counts live in the window's boxes as decimal text and carry over from one start
// to the next.

// The four count boxes and the grand-total switch, as the window holds them.
struct CountingBoxes {
    QString target = QStringLiteral("30"); // Edit1: sheets wanted
    QString count = QStringLiteral("0");   // Edit2: sheets counted towards the target
    bool totalOn = false;                  // CheckBox1: also stop at a grand-total target
    QString totalTarget;                   // Edit3: the grand-total target
    QString total = QStringLiteral("0");   // Edit4: the grand total (grows whether or not it is on)
};

// The pause before every sheet request: none at speed 1, 100 ms at 2, 200 ms at 3.
std::chrono::milliseconds countingPause(int speed);

// How a counting run ended.
struct CountingOutcome {
    enum class End {
        UsbInitFailed, // scanusb refused "USBINIT"
        PrepareFailed, // the driver answered "B/" or the format upload with a failure code ("08")
        HopperEmpty,   // "16"
        StatusEnded,   // 08: the reader is not connected
        TargetReached, // the count reached the target
        TotalReached,  // the grand total reached its target
        Cancelled,     // the window asked to stop
    };
    End end = End::HopperEmpty;
    int counted = 0; // sheets counted in this run
};

// One counting run over a bound driver. Boxes whose text is no whole number raise an AppError;
// errors raised by the driver pass through unchanged.
class CardCounter {
public:
    using Sleep = std::function<void(std::chrono::milliseconds)>;
    // Called after every counted sheet, with the boxes as they now are, so the window repaints them.
    using Counted = std::function<void(const CountingBoxes &)>;

    CardCounter(DriverTransport &transport, ReaderEvents &events);

    void setSleep(Sleep sleep) { m_sleep = std::move(sleep); }
    void setCounted(Counted counted) { m_counted = std::move(counted); }

    // Counts sheets into `boxes` until a target, an empty hopper or a status that ends counting.
    CountingOutcome run(ReaderDriver driver, int speed, CountingBoxes &boxes);

    // The format upload of the P10/12 driver: "S " + the full path of formatfile/xmk.txt + "/".
    static QByteArray kvp12Upload();

private:
    bool targetReached(const CountingBoxes &boxes, CountingOutcome &outcome) const;

    DriverTransport &m_transport;
    ReaderEvents &m_events;
    Sleep m_sleep;
    Counted m_counted;
};

// The start button's checks before any sheet: a reader model must be set and, with the grand total
// on, its target given. Returns false after showing the box when one is missing.
bool countingCanStart(const QString &omrDllName, const CountingBoxes &boxes, ReaderEvents &events);

// Restarts a count that has reached its target: the count from 0 when the target is not above it,
// and both counts from 0 when the grand-total target is on and not above the grand total. Raises an
// AppError when a box involved holds no whole number.
void restartReachedCounts(CountingBoxes &boxes);

// A whole number in a count box; raises an AppError naming the text otherwise.
int countValue(const QString &text);

// The start button: checks, restarts reached counts, binds the driver the setting names and runs.
// nullopt when nothing was counted because of a check, a model without a read path or a driver that
// cannot be bound (its box shown). Kvp12dll and scanusb need the running driver holder.
std::optional<CountingOutcome> countCards(const QString &omrDllName, int speed, CountingBoxes &boxes,
                                          ReaderEvents &events, CardCounter::Counted counted = {},
                                          CardCounter::Sleep sleep = {});
