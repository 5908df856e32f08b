#include "reader/reader_session.h"

#include "platform/app_error.h"
#include "platform/files/save_file.h"
#include "platform/paths.h"
#include "reader/reader_status.h"

#include <QFile>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

const QString infoTitle = QStringLiteral("提示信息");

ReaderMessage information(const QString &text) {
    return {ReaderMessage::Icon::Information, infoTitle, text};
}

// A record as the window takes it: at most `size` characters of the reply, one per byte, with the
// trailing blanks and control characters cut. The leading ones stay: positions on the card are
// counted from the record's first character.
QString recordText(const QByteArray &reply, int size) {
    QString text = QString::fromLatin1(reply.left(size));
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).unicode() <= 0x20)
        --end;
    text.truncate(end);
    return text;
}

QString formatPathTooLong(const QString &formatName) {
    return QStringLiteral(
               "卡格式文件的路径“%1”超过 %2 个字节，阅读机连接库不能接收，请改用较短的类型定义或程序目录！")
        .arg(ReaderSession::formatFilePath(formatName))
        .arg(ReaderSession::MaxUploadPathBytes);
}

AppError notANumber(const ReaderStatus &status) {
    return AppError(QStringLiteral("阅读机状态“%1”不是有效的数字").arg(status.text()));
}

} // namespace

ReadingVariant readingVariant(CardWindow window, ReaderDriver driver) {
    switch (window) {
    case CardWindow::Registration:
        // The serial model reads the short registration record and feeds without pausing.
        if (driver == ReaderDriver::Scanlink)
            return {206, 251, false, false};
        return {256, 251, true, false};
    case CardWindow::AnswerKey:
        return {256, 251, false, true};
    case CardWindow::Marking:
        return {driver == ReaderDriver::Scanlink ? 254 : 256, 251, true, false};
    case CardWindow::SubjectiveScore:
        return {driver == ReaderDriver::Scanusb ? 256 : 254, 256, true, false};
    }
    return {};
}

QByteArray fetchCommand(int length) {
    return QByteArray("001") + QByteArray(qMax(0, length - 4), ' ') + QByteArray("/");
}

std::chrono::milliseconds readingPause(int speed) {
    switch (speed) {
    case 2:
        return std::chrono::milliseconds(100);
    case 3:
        return std::chrono::milliseconds(150);
    default:
        return std::chrono::milliseconds(0);
    }
}

void PromptReaderEvents::show(const ReaderMessage &message) {
    showThroughPrompt(message);
}

ReaderSession::ReaderSession(DriverTransport &transport, ReaderEvents &events)
    : m_transport(transport), m_events(events),
      m_sleep([](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }) {}

bool ReaderSession::isPlainFormatName(const QString &name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        // "/" would also end the reader command that names the file.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            return false;
    }
    return true;
}

QString ReaderSession::formatFilePath(const QString &formatName) {
    return paths::programFolder() + QStringLiteral("formatfile/") + formatName + QStringLiteral(".txt");
}

QString ReaderSession::kvp12CopyPath(const QString &formatName) {
    return paths::programFolder() + formatName + QStringLiteral(".txt");
}

QByteArray ReaderSession::uploadPath(const QString &formatName) {
    // The reader command language separates folders with "\"; "/" ends the command.
    QString path = formatFilePath(formatName);
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return path.toUtf8();
}

bool ReaderSession::uploadPathFits(const QString &formatName) {
    return uploadPath(formatName).size() <= MaxUploadPathBytes;
}

bool ReaderSession::isFailureReply(const QByteArray &reply) {
    const qsizetype end = reply.indexOf('\0');
    const QByteArray text = end < 0 ? reply : reply.left(end);
    if (text.isEmpty() || text.size() > 2)
        return false;
    return std::all_of(text.cbegin(), text.cend(), [](char c) { return c >= '0' && c <= '9'; });
}

ReaderMessage ReaderSession::failureMessage(const QByteArray &reply, const QString &otherwise) {
    // "08" is the link library's own failure code: the line or the reader is down. Other codes are
    // no card status here ("01" answers an upload whose file could not be read).
    const ReaderStatus status = ReaderStatus::fromReply(reply);
    if (status.kind() == ReaderStatus::Kind::Number && status.number() == 8)
        return {ReaderMessage::Icon::None, infoTitle, status.message()};
    return information(otherwise.arg(status.text()));
}

QByteArray ReaderSession::uploadCommand(const ReadingRun &run) const {
    if (run.driver == ReaderDriver::Kvp12)
        return "S " + (run.formatName + QStringLiteral(".txt")).toUtf8() + "/";
    return "S " + uploadPath(run.formatName) + "/";
}

bool ReaderSession::copyForKvp12(const QString &formatName) const {
    // A format file that cannot be read leaves an older copy in place.
    QFile source(formatFilePath(formatName));
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return false;
    return savefile::writeWhole(kvp12CopyPath(formatName), content);
}

// The one thread of a run that makes the card requests over the link library while the run's own
// thread hands the cards before to the window. It starts with the first request and ends with the
// run: its end waits for a request still running, also when the run ends by an error.
class ReaderSession::RequestThread {
public:
    explicit RequestThread(DriverTransport &transport) : m_transport(transport) {}
    RequestThread(const RequestThread &) = delete;
    RequestThread &operator=(const RequestThread &) = delete;
    ~RequestThread() {
        if (!m_thread.joinable())
            return;
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // Sends a card request on the thread; only one is outstanding at a time.
    void start() {
        if (!m_thread.joinable())
            m_thread = std::thread([this] { serve(); });
        {
            const std::lock_guard lock(m_mutex);
            m_state = State::Asked;
            m_error = nullptr;
        }
        m_changed.notify_all();
    }
    // Waits for the request started last to end; raises what it raised.
    void finish() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_state == State::Done; });
        m_state = State::Idle;
        if (std::exception_ptr error = std::exchange(m_error, nullptr))
            std::rethrow_exception(error);
    }

private:
    enum class State { Idle, Asked, Done };

    void serve() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_stop || m_state == State::Asked; });
            if (m_state != State::Asked)
                return;
            lock.unlock();
            std::exception_ptr error;
            try {
                m_transport.send("/ ");
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            m_error = error;
            m_state = State::Done;
            m_changed.notify_all();
        }
    }

    DriverTransport &m_transport;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    State m_state = State::Idle;
    std::exception_ptr m_error;
    bool m_stop = false;
};

// The link library's own boxes (a missing format file, the port search) appear in the run: those
// raised on the run's thread at once, those raised while a card request runs on the request thread
// once the request has ended (showHeld).
class ReaderSession::AlertRelay {
public:
    explicit AlertRelay(ReaderEvents &events)
        : m_events(events), m_runThread(std::this_thread::get_id()),
          m_scope([this](const QString &title, const QString &text) {
              relay({ReaderMessage::Icon::None, title, text});
          }) {}
    AlertRelay(const AlertRelay &) = delete;
    AlertRelay &operator=(const AlertRelay &) = delete;

    // Shows the boxes held back while the request thread ran, in the order they came.
    void showHeld() {
        std::vector<ReaderMessage> held;
        {
            const std::lock_guard lock(m_mutex);
            held.swap(m_held);
        }
        for (const ReaderMessage &message : held)
            m_events.show(message);
    }

private:
    void relay(const ReaderMessage &message) {
        if (std::this_thread::get_id() == m_runThread) {
            m_events.show(message);
            return;
        }
        const std::lock_guard lock(m_mutex);
        m_held.push_back(message);
    }

    ReaderEvents &m_events;
    const std::thread::id m_runThread;
    std::mutex m_mutex;
    std::vector<ReaderMessage> m_held;
    LinkAlertScope m_scope; // last: it is removed first, before what it adds to
};

std::optional<ReadingOutcome::End> ReaderSession::preflight(const ReadingRun &run) {
    if (!isPlainFormatName(run.formatName)) {
        m_events.show(information(QStringLiteral("卡格式文件名“%1”不正确，不能读卡").arg(run.formatName)));
        return ReadingOutcome::End::BadFormatName;
    }
    // The link library refuses a longer path; it is told here, before anything is sent.
    if (run.driver == ReaderDriver::Scanlink && !uploadPathFits(run.formatName)) {
        m_events.show(information(formatPathTooLong(run.formatName)));
        return ReadingOutcome::End::BadFormatName;
    }
    return std::nullopt;
}

std::optional<ReadingOutcome::End> ReaderSession::uploadFormat(const ReadingRun &run) {
    if (run.driver == ReaderDriver::Scanusb) {
        m_transport.send("USBINIT");
        if (!m_transport.get().startsWith("OK")) {
            m_events.show(information(QStringLiteral("USB 设备初始化失败！")));
            return ReadingOutcome::End::UsbInitFailed;
        }
    }
    if (run.driver == ReaderDriver::Kvp12)
        copyForKvp12(run.formatName);
    m_transport.send(uploadCommand(run));
    // scanusb is not asked: its upload has no reply to get.
    if (run.driver != ReaderDriver::Scanusb) {
        if (const QByteArray reply = m_transport.get(); isFailureReply(reply)) {
            m_events.show(
                failureMessage(reply, QStringLiteral("卡格式文件未能送到阅读机（回答“%1”），不能读卡！")));
            return ReadingOutcome::End::UploadFailed;
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> ReaderSession::requestCard(const ReadingRun &run, RecordHandler &handler,
                                                     RequestThread &requests, AlertRelay &alerts) {
    const bool handlerWorks = handler.worksWhileFeeding();
    if (!handlerWorks || run.driver != ReaderDriver::Scanlink) {
        // The outside drivers are only ever called from the run's own thread: nothing says they
        // bear a request sent on one thread and its status got on another. The handler shows the
        // cards before once the request has returned.
        try {
            m_transport.send("/ ");
        } catch (...) {
            return std::nullopt;
        }
        if (handlerWorks)
            handler.cardRequested();
    } else {
        // The link library's request waits until the reader has fed the card, which takes the
        // reader most of a card cycle; meanwhile the handler shows the cards before. The request
        // runs on the run's request thread, the only one using the driver until it ends (the
        // thread's end waits for it, also when the handler raises an error).
        requests.start();
        handler.cardRequested();
        try {
            requests.finish();
        } catch (...) {
            alerts.showHeld();
            return std::nullopt;
        }
        alerts.showHeld();
    }
    if (run.driver != ReaderDriver::Kvp12)
        return m_transport.get();
    try {
        return m_transport.get();
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<ReadingOutcome::End> ReaderSession::takeCard(const ReadingVariant &variant,
                                                           RecordHandler &handler, int &records) {
    m_transport.send(fetchCommand(variant.fetchLength));
    const QByteArray record = m_transport.get();
    // After "08" the line is down: an acknowledgement would only search the ports again.
    if (!(isFailureReply(record) && record.startsWith("08")))
        m_transport.send("-/");
    if (isFailureReply(record)) {
        m_events.show(
            failureMessage(record, QStringLiteral("阅读机没有送来卡片数据（回答“%1”），读卡结束！")));
        return ReadingOutcome::End::FetchFailed;
    }
    ++records;
    const bool goOn = handler.takeRecord(recordText(record, variant.recordSize));
    m_events.setValue(records);
    if (variant.oneCard)
        return ReadingOutcome::End::OneCard;
    if (!goOn)
        return ReadingOutcome::End::HandlerStopped;
    return std::nullopt;
}

std::optional<ReadingOutcome::End> ReaderSession::settleStatus(const ReadingRun &run,
                                                               const ReadingVariant &variant,
                                                               const ReaderStatus &status) {
    const bool kvp12 = run.driver == ReaderDriver::Kvp12;
    m_transport.send("-/");
    switch (status.kind()) {
    case ReaderStatus::Kind::HopperEmpty:
        if (kvp12)
            QFile::remove(kvp12CopyPath(run.formatName));
        return ReadingOutcome::End::HopperEmpty;
    case ReaderStatus::Kind::NotANumber:
        throw notANumber(status);
    case ReaderStatus::Kind::Empty:
        // Over Kvp12dll an empty status is no error and reading goes on.
        if (!kvp12)
            throw notANumber(status);
        break;
    case ReaderStatus::Kind::Number:
        if (const QString text = status.message(); !text.isEmpty())
            m_events.show({ReaderMessage::Icon::None, infoTitle, text});
        break;
    case ReaderStatus::Kind::Ok:
        break;
    }
    if (variant.oneCard || (status.kind() == ReaderStatus::Kind::Number && status.endsRun()))
        return ReadingOutcome::End::StatusEnded;
    return std::nullopt;
}

ReadingOutcome ReaderSession::run(const ReadingRun &run, RecordHandler &handler) {
    ReadingOutcome outcome;
    if (const auto refused = preflight(run)) {
        outcome.end = *refused;
        return outcome;
    }
    AlertRelay alerts(m_events);
    if (const auto failed = uploadFormat(run)) {
        outcome.end = *failed;
        return outcome;
    }
    handler.runStarted();
    // Ends before the relay it may add held boxes to.
    RequestThread requests(m_transport);
    m_events.setRange(0, 0);
    m_events.setValue(0);

    const ReadingVariant variant = readingVariant(run.window, run.driver);
    for (;;) {
        if (m_events.cancelRequested()) {
            outcome.end = ReadingOutcome::End::Cancelled;
            return outcome;
        }
        if (const auto pause = readingPause(run.speed); variant.pauses && pause.count() > 0)
            m_sleep(pause);
        const std::optional<QByteArray> reply = requestCard(run, handler, requests, alerts);
        if (!reply) {
            m_events.show(
                {ReaderMessage::Icon::Error, QStringLiteral("错误："), QStringLiteral("串口通讯异常")});
            outcome.end = ReadingOutcome::End::RequestFailed;
            return outcome;
        }
        const ReaderStatus status = ReaderStatus::fromReply(*reply);
        const std::optional<ReadingOutcome::End> end = status.kind() == ReaderStatus::Kind::Ok
                                                           ? takeCard(variant, handler, outcome.records)
                                                           : settleStatus(run, variant, status);
        if (end) {
            outcome.end = *end;
            return outcome;
        }
    }
}
