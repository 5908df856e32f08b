#include "reader/card_counting.h"

#include "reader/reader_dispatch.h"

#include "platform/app_error.h"
#include "reader/omr_setting.h"
#include "reader/reader_status.h"

#include <thread>

namespace {

const QString infoTitle = QStringLiteral("提示信息");

void information(ReaderEvents &events, const QString &text) {
    events.show({ReaderMessage::Icon::Information, infoTitle, text});
}

void plainMessage(ReaderEvents &events, const QString &text) {
    events.show({ReaderMessage::Icon::None, infoTitle, text});
}

void addOne(QString &box) {
    box = QString::number(countValue(box) + 1);
}

} // namespace

std::chrono::milliseconds countingPause(int speed) {
    switch (speed) {
    case 2:
        return std::chrono::milliseconds(100);
    case 3:
        return std::chrono::milliseconds(200);
    default:
        return std::chrono::milliseconds(0);
    }
}

int countValue(const QString &text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        throw AppError(QStringLiteral("“%1”不是有效的整数").arg(text));
    return value;
}

CardCounter::CardCounter(DriverTransport &transport, ReaderEvents &events)
    : m_transport(transport), m_events(events),
      m_sleep([](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }) {}

QByteArray CardCounter::kvp12Upload() {
    // The reader command language separates folders with "\"; "/" ends the command.
    QString path = ReaderSession::formatFilePath(QStringLiteral("xmk"));
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return "S " + path.toUtf8() + "/";
}

bool CardCounter::targetReached(const CountingBoxes &boxes, CountingOutcome &outcome) const {
    if (boxes.totalOn && countValue(boxes.totalTarget) == countValue(boxes.total)) {
        outcome.end = CountingOutcome::End::TotalReached;
        return true;
    }
    if (countValue(boxes.count) == countValue(boxes.target)) {
        outcome.end = CountingOutcome::End::TargetReached;
        return true;
    }
    return false;
}

CountingOutcome CardCounter::run(ReaderDriver driver, int speed, CountingBoxes &boxes) {
    CountingOutcome outcome;
    // The link library's own boxes (the port search) appear during counting.
    LinkAlertScope alerts([this](const QString &title, const QString &text) {
        m_events.show({ReaderMessage::Icon::None, title, text});
    });
    const bool kvp12 = driver == ReaderDriver::Kvp12;

    // Before the first sheet: the serial and USB models forget their card format, so no record
    // is read; the P10/12 driver is given the registration card's format.
    if (driver == ReaderDriver::Scanusb) {
        m_transport.send("USBINIT");
        if (!m_transport.get().startsWith("OK")) {
            information(m_events, QStringLiteral("USB 设备初始化失败！"));
            outcome.end = CountingOutcome::End::UsbInitFailed;
            return outcome;
        }
    }
    m_transport.send(kvp12 ? kvp12Upload() : QByteArray("B/"));
    // A driver that answers with a failure code (the link library's "08" when it finds no reader)
    // has no reader to count with: that ends counting before the first sheet, with one search.
    if (const QByteArray reply = m_transport.get(); ReaderSession::isFailureReply(reply)) {
        m_events.show(
            ReaderSession::failureMessage(reply, QStringLiteral("阅读机没有准备好（回答“%1”），不能数卡！")));
        outcome.end = CountingOutcome::End::PrepareFailed;
        return outcome;
    }
    const QByteArray request = kvp12 ? QByteArray("R/") : QByteArray("R'/");

    for (;;) {
        if (m_events.cancelRequested()) {
            outcome.end = CountingOutcome::End::Cancelled;
            return outcome;
        }
        if (const auto pause = countingPause(speed); pause.count() > 0)
            m_sleep(pause);

        m_transport.send(request);
        const ReaderStatus status = ReaderStatus::fromReply(m_transport.get());
        m_transport.send("-/"); // whatever the status: the sheet leaves the reader

        bool counted = false;
        switch (status.kind()) {
        case ReaderStatus::Kind::Ok:
            // In counting mode the serial and USB readers answer each counted sheet with a number;
            // "OK" is passed over without a count or a target test. The P10/12 driver counts it.
            if (!kvp12)
                continue;
            counted = true;
            break;
        case ReaderStatus::Kind::HopperEmpty:
            outcome.end = CountingOutcome::End::HopperEmpty;
            return outcome;
        case ReaderStatus::Kind::Empty:
        case ReaderStatus::Kind::NotANumber:
            throw AppError(QStringLiteral("阅读机状态“%1”不是有效的数字").arg(status.text()));
        case ReaderStatus::Kind::Number:
            switch (status.number()) {
            case 8:
                plainMessage(m_events, status.message());
                outcome.end = CountingOutcome::End::StatusEnded;
                return outcome;
            case 3: // a double sheet is never counted
                plainMessage(m_events, status.message());
                break;
            case 4:
            case 7:
                // The P10/12 driver passes these sheets on as counted, without a box.
                if (kvp12)
                    counted = true;
                else
                    plainMessage(m_events, status.message());
                break;
            default:
                counted = true;
                break;
            }
            break;
        }

        if (counted) {
            addOne(boxes.count);
            addOne(boxes.total);
            ++outcome.counted;
            if (m_counted)
                m_counted(boxes);
        }
        if (targetReached(boxes, outcome))
            return outcome;
    }
}

bool countingCanStart(const QString &omrDllName, const CountingBoxes &boxes, ReaderEvents &events) {
    if (readPathFor(omrDllName) == ReadPath::NotSet) {
        information(events, QStringLiteral("请先选择阅读机类型，再进行读卡"));
        return false;
    }
    if (boxes.totalOn && boxes.totalTarget.trimmed().isEmpty()) {
        information(events, QStringLiteral("请填写所需总张数！"));
        return false;
    }
    return true;
}

void restartReachedCounts(CountingBoxes &boxes) {
    if (countValue(boxes.target) <= countValue(boxes.count))
        boxes.count = QStringLiteral("0");
    if (boxes.totalOn && countValue(boxes.totalTarget) <= countValue(boxes.total)) {
        boxes.total = QStringLiteral("0");
        boxes.count = QStringLiteral("0");
    }
}

std::optional<CountingOutcome> countCards(const QString &omrDllName, int speed, CountingBoxes &boxes,
                                          ReaderEvents &events, CardCounter::Counted counted,
                                          CardCounter::Sleep sleep) {
    if (!countingCanStart(omrDllName, boxes, events))
        return std::nullopt;
    restartReachedCounts(boxes);

    const auto bound = bindReaderDriver(
        readPathFor(omrDllName), events,
        {ReaderMessage::Icon::Error, QStringLiteral("Error"), QStringLiteral("OMR device cannot load!")});
    if (!bound)
        return std::nullopt;
    LibraryTransport transport(bound->functions);
    CardCounter counter(transport, events);
    if (sleep)
        counter.setSleep(std::move(sleep));
    counter.setCounted(std::move(counted));
    return counter.run(bound->driver, speed, boxes);
}
