/*
 * Runs ReaderSession against scripted transports and checks the commands sent, the records handed
 * on, the boxes shown and the reason a run ended. A run uploads its format and then repeats
 * request, status, fetch and acknowledgement until a status, the handler, the window or a failure
 * ends it. Parameter tables cover statuses, window and driver variants, and upload replies; the
 * other tests follow the course of single runs. Pauses are recorded instead of slept. Over the
 * link library a card request can run on a second thread beside the handler, so the transports
 * that watch this guard their shared state with a mutex.
 */
#include "reader_fixture.h"

#include "platform/app_error.h"
#include "reader/reader_status.h"
#include "tests/support/test_home.h"

#include <QFile>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using End = ReadingOutcome::End;

// These records must stay above the tables that use them, because objects at namespace scope are
// initialised in the order of their definition within a file.
const QByteArray rec1 = cardRecord("0101001", 254);
const QByteArray rec2 = cardRecord("0101002", 254);

// --- Reader statuses: message and whether reading goes on --------------------------------------

struct StatusCase {
    // Becomes the last part of the test's name, so it may hold just letters, digits and
    // underscores and has to be unique in the table.
    const char *name;
    QByteArray status;
    QString message; // empty: no box
    // True when the run requests another card after this status; the outcome then comes from the
    // later empty hopper.
    bool goesOn;
    // True when the status cannot be read as a number and the run throws instead of returning an
    // outcome.
    bool conversionError;
};

// GoogleTest finds this function through the argument's namespace and prints the case's name with
// it; without it a failure would show the raw bytes of the struct.
void PrintTo(const StatusCase &c, std::ostream *os) {
    *os << c.name;
}

class StatusTable : public ::testing::TestWithParam<StatusCase> {};

// A marking run meets the status, then one good card, then an empty hopper.
TEST_P(StatusTable, MessageAndWhetherReadingGoesOn) {
    const StatusCase &c = GetParam();
    TestHome home;
    // Once both entries are used up the transport answers 16. A status that lets reading go on
    // therefore leads to three requests: the status itself, the good card and the empty hopper.
    ScriptedTransport transport({c.status, "OK " + rec1});
    RecordingEvents events;
    RecordedPauses pauses;
    RecordingHandler handler;
    ReaderSession session(transport, events);
    session.setSleep(pauses.sleep());
    const ReadingRun run{CardWindow::Marking, ReaderDriver::Scanlink, QStringLiteral("sx"), 2};

    // A reply such as X1 ends the run with an exception, so there is no outcome to look at and the
    // remaining checks do not apply.
    if (c.conversionError) {
        EXPECT_THROW(session.run(run, handler), AppError);
        EXPECT_EQ(transport.sent().last(), "-/") << "the status is acknowledged before the error";
        EXPECT_TRUE(events.messages.isEmpty());
        EXPECT_TRUE(handler.records.isEmpty());
        return;
    }
    const ReadingOutcome outcome = session.run(run, handler);
    if (c.message.isEmpty()) {
        EXPECT_TRUE(events.messages.isEmpty()) << events.texts().join(QLatin1Char('|')).toStdString();
    } else {
        ASSERT_EQ(events.messages.size(), 1);
        EXPECT_EQ(events.messages[0],
                  (ReaderMessage{ReaderMessage::Icon::None, QStringLiteral("提示信息"), c.message}));
    }
    const bool ok = c.status.startsWith("OK");
    if (c.goesOn) {
        // In the OK row the status entry brings a record of its own, rec2, before rec1. In the
        // other rows that read on, rec1 is the one record.
        EXPECT_EQ(handler.records.size(), ok ? 2 : 1);
        EXPECT_EQ(transport.requests(), 3);
        EXPECT_EQ(outcome.end, End::HopperEmpty);
    } else {
        EXPECT_TRUE(handler.records.isEmpty());
        EXPECT_EQ(transport.requests(), 1);
        // 16 is the normal end of a deck and has its own outcome; 01, 06 and 08 end the run as
        // StatusEnded.
        EXPECT_EQ(outcome.end, c.status == "16" ? End::HopperEmpty : End::StatusEnded);
    }
    // Any status but OK is acknowledged at once; that card is never fetched.
    if (!ok) {
        // The first command sent is the upload, so the two after it are the first request and what
        // followed its status. After an OK a fetch would stand there, which is why that row is
        // left out.
        EXPECT_EQ(transport.sent().mid(1, 2), (QList<QByteArray>{"/ ", "-/"}));
    }
}

// The number decides, not its spelling: 8 and 08 give the same box and both end the run. Numbers
// without a message of their own, such as 00 or 42, are passed over silently and reading goes on.
const StatusCase statusCases[] = {
    {"OK", "OK " + rec2, {}, true, false},
    {"s16", "16", {}, false, false},
    {"s01", "01", QStringLiteral("格式文件效验错误，请查证!"), false, false},
    {"s03", "03", QStringLiteral("双张错,确定!"), true, false},
    {"s04", "04", QStringLiteral("格式标志错,确定!"), true, false},
    {"s05", "05", QStringLiteral("检测点线错,确定!"), true, false},
    {"s06", "06", QStringLiteral("命令参数错,确定!"), false, false},
    {"s07", "07", QStringLiteral("卡纸同步错,确定!"), true, false},
    {"s08", "08", QStringLiteral("通讯错，未联机，请检查串口线及电源线！"), false, false},
    {"s8_one_digit", "8", QStringLiteral("通讯错，未联机，请检查串口线及电源线！"), false, false},
    {"s00", "00", {}, true, false},
    {"s02", "02", {}, true, false},
    {"s09", "09", {}, true, false},
    {"s42_unknown", "42", {}, true, false},
    {"not_a_number", "X1", {}, false, true},
    {"empty_over_the_link", "", {}, false, true},
};

INSTANTIATE_TEST_SUITE_P(Statuses, StatusTable, ::testing::ValuesIn(statusCases),
                         [](const auto &c) { return std::string(c.param.name); });

TEST(ReaderStatusTest, OnlyTheFirstTwoCharactersBeforeTheStringEndCount) {
    EXPECT_EQ(ReaderStatus::fromReply("OKAY").kind(), ReaderStatus::Kind::Ok);
    EXPECT_EQ(ReaderStatus::fromReply("163").kind(), ReaderStatus::Kind::HopperEmpty);
    // The explicit length keeps the bytes after the NUL, which the plain string constructor would
    // drop. Of the three bytes the first two are looked at, and the text ends at the NUL, so the
    // status is the number 3.
    const ReaderStatus three = ReaderStatus::fromReply(QByteArray("3\0"
                                                                  "9",
                                                                  3));
    EXPECT_EQ(three.kind(), ReaderStatus::Kind::Number);
    EXPECT_EQ(three.message(), QStringLiteral("双张错,确定!"));
    EXPECT_EQ(ReaderStatus::fromReply(QByteArray("\0"
                                                 "OK",
                                                 3))
                  .kind(),
              ReaderStatus::Kind::Empty);
    // The comparison is case-sensitive: ok is not OK, and as it holds no digits it counts as no
    // number either.
    EXPECT_EQ(ReaderStatus::fromReply("ok").kind(), ReaderStatus::Kind::NotANumber);
}

// The same empty reply that makes a run over the link library throw is passed over here: no box,
// no error, and the next request brings the good card.
TEST(ReaderSessionTest, EmptyStatusOverKvp12ReadsOn) {
    TestHome home;
    ScriptedTransport transport({"", "OK " + rec1});
    RecordingEvents events;
    RecordingHandler handler;
    ReaderSession session(transport, events);
    session.setSleep([](auto) {});
    const auto outcome =
        session.run({CardWindow::Marking, ReaderDriver::Kvp12, QStringLiteral("sx"), 1}, handler);
    EXPECT_EQ(outcome.end, End::HopperEmpty);
    EXPECT_EQ(handler.records.size(), 1);
    EXPECT_TRUE(events.messages.isEmpty());
}

// --- The variants: lengths asked for and handed on, pauses, cards ------------------------------

struct VariantCase {
    const char *name;
    CardWindow window;
    ReaderDriver driver;
    // Length of the record asked for. The fetch command is made equally long, and the scripted
    // records have this length too.
    int fetchLength;
    // Upper limit for the characters handed on; a shorter record is not filled up to it.
    int recordSize;
    bool pauses;
    // True for the answer key window, which ends after a single request and so does not pause.
    bool oneCard;
};

void PrintTo(const VariantCase &c, std::ostream *os) {
    *os << c.name;
}

class VariantTable : public ::testing::TestWithParam<VariantCase> {};

// Two cards whose records are as long as the reader was asked for, at speed 3.
TEST_P(VariantTable, AsksForItsLengthAndHandsOnItsRecordSize) {
    const VariantCase &c = GetParam();
    TestHome home;
    home.writeFile(QStringLiteral("formatfile/card.txt"), "\"B/\"\n");
    ScriptedTransport transport(
        {"OK " + cardRecord("A", c.fetchLength), "OK " + cardRecord("B", c.fetchLength)});
    RecordingEvents events;
    RecordedPauses pauses;
    RecordingHandler handler;
    ReaderSession session(transport, events);
    session.setSleep(pauses.sleep());
    const auto outcome = session.run({c.window, c.driver, QStringLiteral("card"), 3}, handler);

    // The command asks for a length by being that long itself: for 206 it is 001, 202 blanks and a
    // slash, which makes 3 + 202 + 1 = 206 bytes.
    const QByteArray fetch = "001" + QByteArray(c.fetchLength - 4, ' ') + "/";
    const int cards = c.oneCard ? 1 : 2;
    EXPECT_EQ(transport.fetches(), QList<QByteArray>(cards, fetch));
    ASSERT_EQ(handler.records.size(), cards);
    // The smaller of the two lengths counts: 256 asked for with a limit of 251 gives 251, while
    // 254 with a limit of 256 stays at 254.
    EXPECT_EQ(handler.records[0], QString::fromLatin1(cardRecord("A", qMin(c.fetchLength, c.recordSize))));
    // Requests: the cards, plus the one that found the hopper empty.
    const int requests = c.oneCard ? 1 : 3;
    EXPECT_EQ(transport.requests(), requests);
    // There is one pause of 150 ms for a request, also for the one that finds the hopper empty, so
    // two cards give three pauses. The comparison with an empty list proves that the other
    // variants do not even ask for a sleep of zero.
    EXPECT_EQ(pauses.pauses, c.pauses ? QList<int>(requests, 150) : QList<int>());
    EXPECT_EQ(outcome.end, c.oneCard ? End::OneCard : End::HopperEmpty);
    EXPECT_EQ(outcome.records, cards);
    EXPECT_EQ(handler.starts, 1);
}

// Registration over the link library is the one window reading a whole deck that does not pause,
// whatever its speed. The subjective score rows allow 256 characters, so their records are handed
// on uncut, whereas the 256 and 254 characters of the other windows lose what lies beyond 251.
const VariantCase variantCases[] = {
    {"registration_scanlink", CardWindow::Registration, ReaderDriver::Scanlink, 206, 251, false, false},
    {"registration_scanusb", CardWindow::Registration, ReaderDriver::Scanusb, 256, 251, true, false},
    {"registration_kvp12", CardWindow::Registration, ReaderDriver::Kvp12, 256, 251, true, false},
    {"key_scanlink", CardWindow::AnswerKey, ReaderDriver::Scanlink, 256, 251, false, true},
    {"key_kvp12", CardWindow::AnswerKey, ReaderDriver::Kvp12, 256, 251, false, true},
    {"key_scanusb", CardWindow::AnswerKey, ReaderDriver::Scanusb, 256, 251, false, true},
    {"marking_scanlink", CardWindow::Marking, ReaderDriver::Scanlink, 254, 251, true, false},
    {"marking_kvp12", CardWindow::Marking, ReaderDriver::Kvp12, 256, 251, true, false},
    {"marking_scanusb", CardWindow::Marking, ReaderDriver::Scanusb, 256, 251, true, false},
    {"subjective_scanlink", CardWindow::SubjectiveScore, ReaderDriver::Scanlink, 254, 256, true, false},
    {"subjective_kvp12", CardWindow::SubjectiveScore, ReaderDriver::Kvp12, 254, 256, true, false},
    {"subjective_scanusb", CardWindow::SubjectiveScore, ReaderDriver::Scanusb, 256, 256, true, false},
};

INSTANTIATE_TEST_SUITE_P(Variants, VariantTable, ::testing::ValuesIn(variantCases),
                         [](const auto &c) { return std::string(c.param.name); });

// Speeds outside 1 to 3 are no error; they give no pause, just like speed 1.
TEST(ReaderSessionTest, PauseBySpeed) {
    EXPECT_EQ(readingPause(1).count(), 0);
    EXPECT_EQ(readingPause(2).count(), 100);
    EXPECT_EQ(readingPause(3).count(), 150);
    EXPECT_EQ(readingPause(0).count(), 0);
    EXPECT_EQ(readingPause(4).count(), 0);
}

// --- The run's course ---------------------------------------------------------------------------

class ReaderRunTest : public ::testing::Test {
protected:
    // Makes a new session for each call, while the transport, the events and the handler belong to
    // the fixture. A second call in one test thus goes on in the same script, and the counters and
    // lists keep growing.
    ReadingOutcome read(CardWindow window, ReaderDriver driver, const QString &format = QStringLiteral("sx"),
                        int speed = 2) {
        ReaderSession session(transport, events);
        session.setSleep(pauses.sleep());
        return session.run({window, driver, format, speed}, handler);
    }

    TestHome home;
    // Tests replace this object by assignment, which also resets the replies and the failing
    // request to their defaults. Calls such as setUploadReply() or failRequestsFrom() therefore
    // have to come after the assignment.
    ScriptedTransport transport;
    RecordingEvents events;
    RecordedPauses pauses;
    RecordingHandler handler;
};

TEST_F(ReaderRunTest, CommandsOfAMarkingRunOverTheLink) {
    transport = ScriptedTransport({"OK " + rec1, "03", "OK " + rec2});
    const auto outcome = read(CardWindow::Marking, ReaderDriver::Scanlink);
    QString path = home.home() + QStringLiteral("formatfile/sx.txt");
    // The upload names the file with backslashes, since the slash serves as the end of a command.
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QByteArray fetch = fetchCommand(254);
    // After the upload come request, fetch and acknowledgement for a card, but just request and
    // acknowledgement for the double sheet and for the empty hopper.
    EXPECT_EQ(transport.sent(), (QList<QByteArray>{"S " + path.toUtf8() + "/", "/ ", fetch, "-/", "/ ", "-/",
                                                   "/ ", fetch, "-/", "/ ", "-/"}));
    EXPECT_EQ(events.texts(), QStringList{QStringLiteral("双张错,确定!")});
    EXPECT_EQ(handler.records.size(), 2);
    EXPECT_EQ(outcome.end, End::HopperEmpty);
    EXPECT_EQ(pauses.pauses, (QList<int>{100, 100, 100, 100}));
}

// Passes commands on to a scripted reader; a card request does not go out before the handler has
// been told that it was made, so the request and the handler's work run at the same time (a
// request made before the handler heard of it waits in vain and is counted as not overlapped).
class OverlapCheckingTransport final : public DriverTransport {
public:
    explicit OverlapCheckingTransport(ScriptedTransport &inner) : m_inner(inner) {}
    void send(const QByteArray &command) override {
        if (command == "/ ") {
            std::unique_lock lock(m_mutex);
            // wait_for() returns the predicate's value, so a notice given before the wait began
            // counts as well. If none comes within two seconds, 0 is added and the command still
            // goes out, so the test fails by its count instead of hanging.
            overlapped +=
                m_changed.wait_for(lock, std::chrono::seconds(2), [this] { return m_told; }) ? 1 : 0;
            // Taking the notice back makes the next request wait for a notice of its own.
            m_told = false;
        }
        m_inner.send(command);
    }
    QByteArray get() override { return m_inner.get(); }
    void handlerTold() {
        {
            // The lock is released before the notification, so the woken thread does not run
            // straight into a mutex that is still held.
            const std::lock_guard lock(m_mutex);
            m_told = true;
        }
        m_changed.notify_all();
    }
    int overlapped = 0; // read once the run has ended

private:
    ScriptedTransport &m_inner;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_told = false;
};

TEST_F(ReaderRunTest, TheHandlerWorksWhileTheReaderFeedsTheRequestedCard) {
    transport = ScriptedTransport({"OK " + rec1, "03", "OK " + rec2});
    OverlapCheckingTransport overlapping(transport);
    QList<qsizetype> recordsBefore; // records handed on when each request was made
    // Setting this callback makes worksWhileFeeding() return true, which moves the card requests
    // to another thread. The callback has to report to the transport, or the requests would wait
    // out their two seconds.
    handler.onCardRequested = [&] {
        recordsBefore << handler.records.size();
        overlapping.handlerTold();
    };
    ReaderSession session(overlapping, events);
    session.setSleep(pauses.sleep());
    const auto outcome = session.run({CardWindow::Marking, ReaderDriver::Scanlink, u"sx"_s, 1}, handler);
    EXPECT_EQ(outcome.end, End::HopperEmpty);
    // Nothing has been handed on at the first request and one record at the second. That one is
    // answered with 03 and brings no record, so the third still finds one; the fourth finds two.
    EXPECT_EQ(recordsBefore, (QList<qsizetype>{0, 1, 1, 2}));
    EXPECT_EQ(overlapping.overlapped, 4);
    EXPECT_EQ(handler.records.size(), 2);
}

// Passes commands on to a scripted reader and writes down, for every call, whether it came from
// the thread that started the run, and when the handler was told of a request.
class ThreadRecordingTransport final : public DriverTransport {
public:
    explicit ThreadRecordingTransport(ScriptedTransport &inner) : m_inner(inner) {}
    void send(const QByteArray &command) override {
        note(command);
        m_inner.send(command);
    }
    QByteArray get() override {
        note("get");
        return m_inner.get();
    }
    // Also called by a test's handler callback, so commands, replies and the handler's work stand
    // in one list in the order in which they happened. The lock is needed because calls can come
    // from two threads.
    void note(const QByteArray &what) {
        const std::lock_guard lock(m_mutex);
        calls << what;
        if (std::this_thread::get_id() != m_runThread) {
            ++offThread;
            otherThreads.insert(std::this_thread::get_id());
        }
    }

    QList<QByteArray> calls;
    int offThread = 0;
    std::set<std::thread::id> otherThreads;

private:
    ScriptedTransport &m_inner;
    // Taken when the object is built, so the transport has to be constructed on the thread that
    // later calls run().
    const std::thread::id m_runThread = std::this_thread::get_id();
    std::mutex m_mutex;
};

TEST_F(ReaderRunTest, OutsideDriversAreRequestedOnTheRunsThreadAndTheHandlerWorksAfterwards) {
    for (const ReaderDriver driver : {ReaderDriver::Kvp12, ReaderDriver::Scanusb}) {
        SCOPED_TRACE(int(driver));
        transport = ScriptedTransport({"OK " + rec1, "03", "OK " + rec2});
        ThreadRecordingTransport recording(transport);
        // Both drivers share the fixture's handler; a fresh one makes the records count from zero
        // again and drops the callback bound to the previous transport.
        handler = RecordingHandler();
        handler.onCardRequested = [&] { recording.note("told"); };
        ReaderSession session(recording, events);
        session.setSleep(pauses.sleep());
        const auto outcome = session.run({CardWindow::Marking, driver, u"sx"_s, 1}, handler);
        EXPECT_EQ(outcome.end, End::HopperEmpty);
        EXPECT_EQ(handler.records.size(), 2);
        EXPECT_EQ(recording.offThread, 0);
        // Every request is followed by the handler's work, and only then is its status got.
        const QList<QByteArray> &calls = recording.calls;
        EXPECT_EQ(calls.count("/ "), 4);
        EXPECT_EQ(calls.count("told"), 4);
        for (qsizetype i = 0; i < calls.size(); ++i) {
            if (calls[i] == "/ ") {
                // Stops the test before the two reads that follow could go past the end of the
                // list.
                ASSERT_LT(i + 2, calls.size());
                EXPECT_EQ(calls[i + 1], "told");
                EXPECT_EQ(calls[i + 2], "get");
            }
        }
    }
}

TEST_F(ReaderRunTest, TheLinkLibrarysRequestsRunBesideTheHandlerOnOneThreadOfTheRun) {
    transport = ScriptedTransport({"OK " + rec1, "03", "OK " + rec2});
    ThreadRecordingTransport recording(transport);
    // The callback does nothing, but its presence alone lets worksWhileFeeding() return true and
    // so brings in the second thread.
    handler.onCardRequested = [] {};
    ReaderSession session(recording, events);
    session.setSleep(pauses.sleep());
    EXPECT_EQ(session.run({CardWindow::Marking, ReaderDriver::Scanlink, u"sx"_s, 1}, handler).end,
              End::HopperEmpty);
    // The four card requests, and nothing else, leave the run's thread, all on one other thread.
    EXPECT_EQ(recording.offThread, 4);
    EXPECT_EQ(recording.otherThreads.size(), 1U);
}

// The transport raises the error on the request thread, yet the run has to end the way it does
// without a second thread: the card already read stays handed on, the line's box is shown once and
// no exception reaches the caller.
TEST_F(ReaderRunTest, ARequestFailingOnTheRequestThreadEndsTheRunWithTheLinesBox) {
    transport = ScriptedTransport({"OK " + rec1, "OK " + rec2});
    transport.failRequestsFrom(2);
    handler.onCardRequested = [] {};
    ReaderSession session(transport, events);
    session.setSleep(pauses.sleep());
    const auto outcome = session.run({CardWindow::Marking, ReaderDriver::Scanlink, u"sx"_s, 1}, handler);
    EXPECT_EQ(outcome.end, End::RequestFailed);
    EXPECT_EQ(handler.records.size(), 1);
    EXPECT_EQ(events.texts(), QStringList{QStringLiteral("串口通讯异常")});
}

TEST_F(ReaderRunTest, AHandlerErrorWhileTheReaderFeedsWaitsForTheRequestAndReachesTheCaller) {
    transport = ScriptedTransport({"OK " + rec1, "OK " + rec2});
    ThreadRecordingTransport recording(transport);
    int told = 0;
    handler.onCardRequested = [&] {
        // The first notice passes and the second one throws while the second request is out on the
        // other thread. If run() let the error through at once, that thread would still be using a
        // transport that belongs to the caller.
        if (++told == 2)
            throw AppError(QStringLiteral("磁盘已满"));
    };
    ReaderSession session(recording, events);
    session.setSleep(pauses.sleep());
    EXPECT_THROW(session.run({CardWindow::Marking, ReaderDriver::Scanlink, u"sx"_s, 1}, handler), AppError);
    // The second request had ended before the run did: nothing uses the driver afterwards.
    EXPECT_EQ(transport.requests(), 2);
    EXPECT_EQ(recording.calls.count("/ "), 2);
}

TEST_F(ReaderRunTest, RecordsKeepLeadingBlanksAndLoseTrailingOnes) {
    // The first blank after OK separates the status from the record, the second one belongs to the
    // record. Dropping it would move each later character one place to the left. The tab inside
    // stays; the blanks, line end and tab after the A go.
    transport = ScriptedTransport({"OK  0101\t 9 A  \r\n\t "});
    read(CardWindow::Marking, ReaderDriver::Scanlink);
    EXPECT_EQ(handler.records, QStringList{QStringLiteral(" 0101\t 9 A")});
}

TEST_F(ReaderRunTest, RecordEndsAtItsFirstNulByte) {
    // Four digits, the NUL and three more digits make the eight bytes; without the length the
    // array would end at the NUL and the test would prove nothing.
    transport = ScriptedTransport({"OK " + QByteArray("0102\0"
                                                      "999",
                                                      8)});
    read(CardWindow::Marking, ReaderDriver::Scanlink);
    EXPECT_EQ(handler.records, QStringList{QStringLiteral("0102")});
}

// The refusal does not cut the card's exchange short: the acknowledgement is the last command, and
// the second card is not requested.
TEST_F(ReaderRunTest, HandlerRefusingACardStopsTheRunAfterItsAcknowledgement) {
    transport = ScriptedTransport({"OK " + rec1, "OK " + rec2});
    handler.answers = {false};
    const auto outcome = read(CardWindow::Marking, ReaderDriver::Scanusb);
    EXPECT_EQ(outcome.end, End::HandlerStopped);
    EXPECT_EQ(transport.requests(), 1);
    EXPECT_EQ(transport.sent().last(), "-/");
}

TEST_F(ReaderRunTest, HandlerErrorEndsTheRunAndReachesTheCaller) {
    transport = ScriptedTransport({"OK " + rec1, "OK " + rec2});
    // The error comes out of takeRecord() in the middle of a card. The run passes it on to the
    // caller and requests no further card.
    handler.onRecord = [](const QString &) { throw AppError(QStringLiteral("磁盘已满")); };
    EXPECT_THROW(read(CardWindow::Marking, ReaderDriver::Scanlink), AppError);
    EXPECT_EQ(transport.requests(), 1);
}

// In a marking run 03 shows its box and reading goes on. Here the box is the same, but the single
// request is used up and the run ends without a record.
TEST_F(ReaderRunTest, AnswerKeyEndsAfterADoubleSheetWithoutARecord) {
    transport = ScriptedTransport({"03", "OK " + rec1});
    const auto outcome = read(CardWindow::AnswerKey, ReaderDriver::Kvp12);
    EXPECT_EQ(outcome.end, End::StatusEnded);
    EXPECT_EQ(transport.requests(), 1);
    EXPECT_TRUE(handler.records.isEmpty());
    EXPECT_EQ(events.texts(), QStringList{QStringLiteral("双张错,确定!")});
}

TEST_F(ReaderRunTest, AnswerKeyTakesOneCardWhateverTheHandlerSays) {
    transport = ScriptedTransport({"OK " + rec1, "OK " + rec2});
    // The answer true would let another window go on to the next card. The fixture's speed 2 would
    // also mean a pause of 100 ms, yet none is asked for.
    handler.answers = {true};
    EXPECT_EQ(read(CardWindow::AnswerKey, ReaderDriver::Scanlink).end, End::OneCard);
    EXPECT_EQ(transport.requests(), 1);
    EXPECT_TRUE(pauses.pauses.isEmpty());
}

TEST_F(ReaderRunTest, FailingRequestShowsTheLineErrorAndEnds) {
    transport = ScriptedTransport({"OK " + rec1, "OK " + rec2});
    // The first request succeeds and the second raises the error. With no callback set on the
    // handler, this is the path without a second thread.
    transport.failRequestsFrom(2);
    const auto outcome = read(CardWindow::Marking, ReaderDriver::Kvp12);
    EXPECT_EQ(outcome.end, End::RequestFailed);
    EXPECT_EQ(handler.records.size(), 1);
    ASSERT_EQ(events.messages.size(), 1);
    EXPECT_EQ(events.messages[0], (ReaderMessage{ReaderMessage::Icon::Error, QStringLiteral("错误："),
                                                 QStringLiteral("串口通讯异常")}));
}

// USBINIT is the first command to this driver, and a reply other than OK ends the run there: no
// upload follows and the handler hears of no start.
TEST_F(ReaderRunTest, UsbInitRefusedEndsBeforeTheUpload) {
    transport.setInitReply("NO");
    const auto outcome = read(CardWindow::Marking, ReaderDriver::Scanusb);
    EXPECT_EQ(outcome.end, End::UsbInitFailed);
    EXPECT_EQ(transport.sent(), QList<QByteArray>{"USBINIT"});
    ASSERT_EQ(events.messages.size(), 1);
    EXPECT_EQ(events.messages[0], (ReaderMessage{ReaderMessage::Icon::Information, QStringLiteral("提示信息"),
                                                 QStringLiteral("USB 设备初始化失败！")}));
    EXPECT_EQ(handler.starts, 0);
}

TEST_F(ReaderRunTest, Kvp12UploadsACopyBesideTheProgramAndDeletesItOnAnEmptyHopper) {
    home.writeFile(QStringLiteral("formatfile/sx.txt"), "\"B/\"\n\"F 01/\"\n");
    transport = ScriptedTransport({"OK " + rec1});
    bool copyDuringRun = false;
    // The copy is gone by the time the run returns, so its existence has to be noted while a card
    // is being handed on.
    handler.onRecord = [&](const QString &) {
        copyDuringRun = QFile::exists(home.path(QStringLiteral("sx.txt")));
    };
    read(CardWindow::Marking, ReaderDriver::Kvp12);
    // This driver gets the bare file name, unlike the link library, which gets the full path. That
    // is why a copy must lie in the program's folder.
    EXPECT_EQ(transport.sent().first(), "S sx.txt/");
    EXPECT_TRUE(copyDuringRun);
    EXPECT_FALSE(QFile::exists(home.path(QStringLiteral("sx.txt"))));
}

TEST_F(ReaderRunTest, Kvp12CopyStaysWhenTheRunEndsOtherwise) {
    home.writeFile(QStringLiteral("formatfile/sx.txt"), "\"B/\"\n");
    // 06 ends the run through its status. The copy is deleted on an empty hopper and so has to be
    // there afterwards, with the content of the format file.
    transport = ScriptedTransport({"06"});
    read(CardWindow::Marking, ReaderDriver::Kvp12);
    QFile copy(home.path(QStringLiteral("sx.txt")));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "\"B/\"\n");
}

TEST_F(ReaderRunTest, Kvp12MissingFormatFileLeavesTheOlderCopy) {
    // There is no file of this name in formatfile, so nothing can be copied. The older copy must
    // be neither emptied nor deleted, and the run still gets as far as its first request.
    home.writeFile(QStringLiteral("sx.txt"), "older");
    transport = ScriptedTransport({"06"});
    read(CardWindow::Marking, ReaderDriver::Kvp12);
    QFile copy(home.path(QStringLiteral("sx.txt")));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "older");
}

TEST_F(ReaderRunTest, FormatNamesThatAreNoPlainFileNameAreRefusedBeforeAnythingIsSent) {
    // The name becomes part of a file path and of a command. An empty name, a parent folder,
    // either kind of slash and a line break are therefore turned down, while blanks and Chinese
    // characters are fine, as the last check shows.
    for (const QString &name : {QString(), QStringLiteral(".."), QStringLiteral("../sysdata/x"),
                                QStringLiteral("a/b"), QStringLiteral("a\\b"), QStringLiteral("a\nb")}) {
        ScriptedTransport t({"OK " + rec1});
        RecordingEvents e;
        ReaderSession session(t, e);
        session.setSleep([](auto) {});
        EXPECT_EQ(session.run({CardWindow::Marking, ReaderDriver::Kvp12, name, 1}, handler).end,
                  End::BadFormatName)
            << name.toStdString();
        EXPECT_TRUE(t.sent().isEmpty());
        ASSERT_EQ(e.messages.size(), 1);
        EXPECT_EQ(e.messages[0].icon, ReaderMessage::Icon::Information);
    }
    EXPECT_TRUE(handler.records.isEmpty());
    EXPECT_TRUE(ReaderSession::isPlainFormatName(QStringLiteral("数学 A卷")));
}

// An upload the driver answers with a failure code ends the run before any card is requested;
// scanusb is not asked for a reply to its upload.
struct UploadCase {
    const char *name;
    ReaderDriver driver;
    QByteArray reply;
    QString message; // empty: the run reads its cards
};

void PrintTo(const UploadCase &c, std::ostream *os) {
    *os << c.name;
}

// The parameter comes in through WithParamInterface because ReaderRunTest is already a test class;
// TestWithParam would add a second test base.
class UploadReply : public ReaderRunTest, public ::testing::WithParamInterface<UploadCase> {};

TEST_P(UploadReply, FailureCodeEndsTheRunBeforeAnyCard) {
    const UploadCase &c = GetParam();
    transport = ScriptedTransport({"OK " + rec1});
    transport.setUploadReply(c.reply);
    const ReadingOutcome outcome = read(CardWindow::Marking, c.driver);
    // The rows without a message include scanusb with 08: the code is prepared but not asked for,
    // so the run reads its card as usual.
    if (c.message.isEmpty()) {
        EXPECT_EQ(outcome.end, End::HopperEmpty);
        EXPECT_EQ(handler.records.size(), 1);
        EXPECT_TRUE(events.messages.isEmpty());
        return;
    }
    EXPECT_EQ(outcome.end, End::UploadFailed);
    EXPECT_EQ(transport.requests(), 0);
    EXPECT_EQ(handler.starts, 0);
    // A refused upload is not acknowledged either, so nothing follows it on the line.
    EXPECT_EQ(transport.sent().size(), 1) << "only the upload";
    EXPECT_EQ(events.texts(), QStringList{c.message});
}

// The same text as for the card status 08. It has to be defined before the table below, whose
// entries copy it during initialisation.
const QString linkDown = QStringLiteral("通讯错，未联机，请检查串口线及电源线！");

// A code without a message of its own is quoted as it came, so 2 appears as 2 and not as 02. OK is
// no failure code, and the run goes on after it.
const UploadCase uploadCases[] = {
    {"scanlink_link_down", ReaderDriver::Scanlink, "08", linkDown},
    {"scanlink_file_missing", ReaderDriver::Scanlink, "01",
     QStringLiteral("卡格式文件未能送到阅读机（回答“01”），不能读卡！")},
    {"scanlink_other_code", ReaderDriver::Scanlink, "2",
     QStringLiteral("卡格式文件未能送到阅读机（回答“2”），不能读卡！")},
    {"kvp12_link_down", ReaderDriver::Kvp12, "08", linkDown},
    {"kvp12_plain_answer", ReaderDriver::Kvp12, "OK", {}},
    {"scanusb_not_asked", ReaderDriver::Scanusb, "08", {}},
};

INSTANTIATE_TEST_SUITE_P(Drivers, UploadReply, ::testing::ValuesIn(uploadCases),
                         [](const auto &c) { return std::string(c.param.name); });

TEST_F(ReaderRunTest, FailedFetchIsNoCardAndEndsTheRun) {
    for (const auto &[code, message] :
         {std::pair<QByteArray, QString>{"08", linkDown},
          {"01", QStringLiteral("阅读机没有送来卡片数据（回答“01”），读卡结束！")},
          {"00", QStringLiteral("阅读机没有送来卡片数据（回答“00”），读卡结束！")}}) {
        // The first entry gives the status OK and then the bare code in place of a record when the
        // card is fetched. The good card after it must stay unrequested, hence the single request.
        // Even 00, which as a status is passed over, ends the run here.
        ScriptedTransport t({"OK " + code, "OK " + rec1});
        RecordingEvents e;
        RecordingHandler h;
        ReaderSession session(t, e);
        session.setSleep([](auto) {});
        const ReadingOutcome outcome =
            session.run({CardWindow::Marking, ReaderDriver::Scanlink, u"sx"_s, 1}, h);
        EXPECT_EQ(outcome.end, End::FetchFailed) << code.toStdString();
        EXPECT_TRUE(h.records.isEmpty()) << code.toStdString();
        EXPECT_EQ(t.requests(), 1);
        if (code == "08")
            EXPECT_NE(t.sent().last(), "-/") << "a line that is down is not searched again";
        else
            EXPECT_EQ(t.sent().last(), "-/") << "the card is acknowledged";
        EXPECT_EQ(e.texts(), QStringList{message});
    }
}

TEST_F(ReaderRunTest, UploadPathTooLongForTheLinkIsRefusedBeforeAnythingIsSent) {
    // The wire path is the program folder, "formatfile\", the name and ".txt".
    const int room = ReaderSession::MaxUploadPathBytes -
                     int(ReaderSession::uploadPath(QString()).size()); // bytes left for the name
    const QString fits(room, QLatin1Char('x'));
    const QString tooLong = fits + QLatin1Char('x');
    EXPECT_TRUE(ReaderSession::uploadPathFits(fits));
    EXPECT_FALSE(ReaderSession::uploadPathFits(tooLong));
    // This character takes three bytes in UTF-8. With room for 100 bytes the name would have 34
    // characters, well below 100, but 102 bytes.
    EXPECT_FALSE(ReaderSession::uploadPathFits(QString(room / 3 + 1, QChar(0x6570))))
        << "bytes, not characters";

    transport = ScriptedTransport({"OK " + rec1});
    EXPECT_EQ(read(CardWindow::Marking, ReaderDriver::Scanlink, tooLong).end, End::BadFormatName);
    EXPECT_TRUE(transport.sent().isEmpty());
    ASSERT_EQ(events.messages.size(), 1);
    EXPECT_EQ(events.messages[0].icon, ReaderMessage::Icon::Information);

    // The refused run sent nothing and so used up nothing of the script; this run still finds the
    // good card in it.
    EXPECT_EQ(read(CardWindow::Marking, ReaderDriver::Scanlink, fits).end, End::HopperEmpty);
    EXPECT_EQ(transport.sent().first(), "S " + ReaderSession::uploadPath(fits) + "/");
}

TEST_F(ReaderRunTest, WindowCanStopBetweenCards) {
    transport = ScriptedTransport({"OK " + rec1, "OK " + rec2, "OK " + rec1});
    // The events answer no to the first question (0 >= 1 is false) and yes to the second (1 >= 1),
    // so one card is read completely and the second request does not go out.
    events.cancelAfter = 1;
    const auto outcome = read(CardWindow::Marking, ReaderDriver::Scanlink);
    EXPECT_EQ(outcome.end, End::Cancelled);
    EXPECT_EQ(handler.records.size(), 1);
    EXPECT_EQ(transport.requests(), 1);
}

TEST_F(ReaderRunTest, EachRunStartsTheWindowsCountAgain) {
    // The 16 in the middle ends the first run. The second one goes on in the same script with rec2
    // and ends on the 16 that the used-up script gives. The handler keeps both records, but is
    // told of a start twice.
    transport = ScriptedTransport({"OK " + rec1, "16", "OK " + rec2});
    read(CardWindow::Registration, ReaderDriver::Scanusb);
    read(CardWindow::Registration, ReaderDriver::Scanusb);
    EXPECT_EQ(handler.starts, 2);
    EXPECT_EQ(handler.records.size(), 2);
}

} // namespace
