#pragma once

#include "tests/support/environment_scope.h"

#include "reader/reader_session.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <chrono>
#include <deque>
#include <functional>

// A transport that plays a reader from a script, for the reading loop's tests. Card requests take
// the next status (an entry "OK <record>" gives status "OK" and then that record on the fetch); once
// the script is used up every request answers "16". Every command is logged.
class ScriptedTransport final : public DriverTransport {
public:
    explicit ScriptedTransport(QList<QByteArray> script = {}) : m_script(script.begin(), script.end()) {}

    void send(const QByteArray &command) override;
    QByteArray get() override;

    // The reply to "USBINIT" ("OK" by default).
    void setInitReply(const QByteArray &reply) { m_initReply = reply; }
    // The reply to an upload ("S ..."): the command itself by default, as after a good upload.
    void setUploadReply(const QByteArray &reply) { m_uploadReply = reply; }
    // Card requests raise an error from the n-th one on (counted from 1).
    void failRequestsFrom(int n) { m_failFrom = n; }

    const QList<QByteArray> &sent() const { return m_sent; }
    int requests() const { return m_requests; }
    QList<QByteArray> fetches() const; // the fetch commands sent

private:
    std::deque<QByteArray> m_script;
    QByteArray m_initReply = "OK";
    QByteArray m_uploadReply;
    QByteArray m_reply;
    QByteArray m_record;
    QList<QByteArray> m_sent;
    int m_requests = 0;
    int m_failFrom = 0;
};

// A handler that keeps every record and answers from a list (true once the list is used up).
class RecordingHandler final : public RecordHandler {
public:
    void runStarted() override { ++starts; }
    bool takeRecord(const QString &record) override {
        records << record;
        if (onRecord)
            onRecord(record);
        return answers.isEmpty() ? true : answers.takeFirst();
    }

    QStringList records;
    QList<bool> answers;
    int starts = 0;
    std::function<void(const QString &)> onRecord;
    std::function<void()> onCardRequested;

    bool worksWhileFeeding() const override { return bool(onCardRequested); }
    void cardRequested() override {
        if (onCardRequested)
            onCardRequested();
    }
};

// Events that keep every box; can ask to stop after a number of cards.
class RecordingEvents final : public ReaderEvents {
public:
    void show(const ReaderMessage &message) override { messages << message; }
    bool cancelRequested() override { return cancelAfter >= 0 && asked++ >= cancelAfter; }

    QStringList texts() const;

    QList<ReaderMessage> messages;
    int cancelAfter = -1;
    int asked = 0;
};

// A sleep that only records the pauses asked for.
struct RecordedPauses {
    ReaderSession::Sleep sleep() {
        return [this](std::chrono::milliseconds ms) { pauses << int(ms.count()); };
    }
    QList<int> pauses;
};

// Controls of a fake outside driver library (tests/fakedrivers), loaded from its folder.
class FakeDriver {
public:
    // file: "libKvp12dll.so" or "libscanusb.so"; folder: the fake drivers' folder.
    FakeDriver(const QString &folder, const QString &file);
    // Resets the driver and loads a script (see tests/fakedrivers/fake_driver.cpp).
    void script(const QStringList &lines);
    QStringList log() const;

    static QString folder(); // the built fake drivers
    static QString brokenFolder();

private:
    using ScriptFn = void (*)(const char *);
    using LogFn = const char *(*)();
    ScriptFn m_script = nullptr;
    LogFn m_log = nullptr;
};

// A card record of `length` characters: `head` followed by '1's up to the length.
QByteArray cardRecord(const QByteArray &head, int length);
