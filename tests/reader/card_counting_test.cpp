/*
 * Checks sheet counting from the commands sent to the reader through to the boxes, messages and
 * end reason that come out. Most tests use a fixture that plays a scripted list of status replies
 * through an in-memory transport, with a new transport and counter for each run. The boxes,
 * messages, repaints and pauses live in the fixture instead, so they carry over between runs
 * within one test unless it resets them. Other tests call the restart and start checks directly,
 * or go through countCards with a fake driver library or a simulated serial reader.
 */
#include "reader/card_counting.h"

#include "platform/app_error.h"
#include "reader/driver_holder.h"
#include "reader_fixture.h"
#include "tests/support/simulated_reader.h"
#include "tests/support/test_home.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

using namespace Qt::StringLiterals;

namespace {

// A reader for counting: every sheet request ("R/" or "R'/") takes the next status of the script,
// "16" once it is used up; other commands are answered with themselves. Every command is logged.
class CountingTransport final : public DriverTransport {
public:
    // The script is copied into a deque because replies are taken off its front one at a time.
    explicit CountingTransport(QList<QByteArray> script = {}) : m_script(script.begin(), script.end()) {}
    // Only the reply is prepared here; get() hands it out and may be called again without using up
    // another status. Script entries are spent by sheet requests alone, so preparation commands
    // and "-/" never shift the sequence.
    void send(const QByteArray &command) override {
        sent << command;
        if (command == "USBINIT") {
            m_reply = initReply;
        } else if (command.startsWith('R')) {
            // Counts every request, including the last one that finds the script used up. A run
            // over {"05"} that ends on the empty hopper therefore makes two requests.
            ++requests;
            // With this fallback a run always ends, even if no target is set, because "16" is
            // taken as an empty hopper.
            m_reply = "16";
            if (!m_script.empty()) {
                m_reply = m_script.front();
                m_script.pop_front();
            }
        } else {
            m_reply = command;
        }
    }
    QByteArray get() override { return m_reply; }

    QList<QByteArray> sent;
    // Tests change this before running the counter to make the USB initialisation fail.
    QByteArray initReply = "OK";
    int requests = 0;

private:
    std::deque<QByteArray> m_script;
    QByteArray m_reply;
};

QList<QByteArray> repeat(const QByteArray &status, int n) {
    return QList<QByteArray>(n, status);
}

class Counting : public ::testing::Test {
protected:
    // Runs one whole count on the fixture's boxes. The transport is kept in the fixture, not in
    // this function, so a test can still read its log after the counter is gone; the next call
    // replaces it and the log starts empty.
    CountingOutcome count(ReaderDriver driver, QList<QByteArray> script, int speed = 1) {
        transport = std::make_unique<CountingTransport>(std::move(script));
        CardCounter counter(*transport, events);
        counter.setSleep(pauses.sleep());
        // Each callback is noted as "count/total", which lets a test see both boxes after each
        // step and not just at the end.
        counter.setCounted([this](const CountingBoxes &b) { repaints << b.count + u"/"_s + b.total; });
        return counter.run(driver, speed, boxes);
    }

    TestHome home;
    CountingBoxes boxes;
    RecordingEvents events;
    RecordedPauses pauses;
    QStringList repaints;
    std::unique_ptr<CountingTransport> transport;
};

// The single "OK" is followed by the fallback "16", so each run shows two requests. Each is
// followed by "-/", even the one that finds the hopper empty. Scanlink and Scanusb clear the
// format with "B/"; Kvp12 loads a format file by its path instead, written with backslashes, and
// asks with "R/" rather than "R'/".
TEST_F(Counting, EachDriverClearsOrLoadsItsFormatAndRequestsSheets) {
    count(ReaderDriver::Scanlink, {"OK"});
    EXPECT_EQ(transport->sent, (QList<QByteArray>{"B/", "R'/", "-/", "R'/", "-/"}));
    count(ReaderDriver::Scanusb, {"OK"});
    EXPECT_EQ(transport->sent, (QList<QByteArray>{"USBINIT", "B/", "R'/", "-/", "R'/", "-/"}));
    count(ReaderDriver::Kvp12, {"OK"});
    QString xmk = home.path(QStringLiteral("formatfile/xmk.txt"));
    xmk.replace(QLatin1Char('/'), QLatin1Char('\\'));
    EXPECT_EQ(transport->sent, (QList<QByteArray>{"S " + xmk.toUtf8() + "/", "R/", "-/", "R/", "-/"}));
    EXPECT_FALSE(QFile::exists(home.path(QStringLiteral("xmk.txt")))) << "no copy of the format file";
    EXPECT_TRUE(events.messages.isEmpty());
}

TEST_F(Counting, UsbRefusingInitialisationCountsNothing) {
    // The transport is built by hand because count() would make a new one with the "OK"
    // initialisation reply.
    transport = std::make_unique<CountingTransport>(QList<QByteArray>{"OK"});
    transport->initReply = "ER";
    CardCounter counter(*transport, events);
    EXPECT_EQ(counter.run(ReaderDriver::Scanusb, 1, boxes).end, CountingOutcome::End::UsbInitFailed);
    // Neither "B/" nor a sheet request may follow the refusal, although the script has a status
    // ready.
    EXPECT_EQ(transport->sent, QList<QByteArray>{"USBINIT"});
    ASSERT_EQ(events.messages.size(), 1);
    EXPECT_EQ(events.messages[0], (ReaderMessage{ReaderMessage::Icon::Information, QStringLiteral("提示信息"),
                                                 QStringLiteral("USB 设备初始化失败！")}));
}

TEST_F(Counting, PauseBeforeEverySheetBySpeed) {
    for (const auto &[speed, pause] : {std::pair{1, 0}, {2, 100}, {3, 200}}) {
        // The recorder belongs to the fixture, so the pauses of the previous speed must be dropped
        // first.
        pauses.pauses.clear();
        count(ReaderDriver::Scanlink, {"05", "05"}, speed);
        // Two scripted sheets and the closing "16" make three requests, and the pause comes before
        // each of them: speed 2 gives 100, 100, 100. Speed 1 records no pause at all, not a pause
        // of zero.
        EXPECT_EQ(pauses.pauses, speed == 1 ? QList<int>{} : QList<int>(3, pause)) << speed;
    }
}

// One status met on a sheet, over each driver: whether the sheet counts, its box, whether counting
// ends there (before asking for the next sheet, which would empty the hopper).
struct StatusCase {
    const char *name;
    ReaderDriver driver;
    QByteArray status;
    int counted;
    // An empty text means that no message is expected; it must not be null, as the test reads its
    // first character.
    const char *message;
    CountingOutcome::End end;
};

// Lets GoogleTest name the case in a failure instead of dumping the bytes of the struct. It is
// found through the type of its argument, so it has to stay in the same namespace as StatusCase.
void PrintTo(const StatusCase &c, std::ostream *os) {
    *os << c.name;
}

class StatusTable : public Counting, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusTable, SheetCountsAndBoxes) {
    const StatusCase &c = GetParam();
    // Only one status is scripted. A case that does not end counting goes on to a second request,
    // gets "16" and finishes as HopperEmpty; a case that does end it stops as StatusEnded.
    const CountingOutcome outcome = count(c.driver, {c.status});
    EXPECT_EQ(outcome.counted, c.counted);
    EXPECT_EQ(boxes.count, QString::number(c.counted));
    // Both boxes grow by the same step, so a counted sheet shows "1" in each and a rejected one
    // leaves both at "0".
    EXPECT_EQ(boxes.total, QString::number(c.counted));
    EXPECT_EQ(outcome.end, c.end);
    const QStringList expected = *c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList{};
    EXPECT_EQ(events.texts(), expected);
    for (const ReaderMessage &m : events.messages) {
        EXPECT_EQ(m.icon, ReaderMessage::Icon::None);
        EXPECT_EQ(m.title, QStringLiteral("提示信息"));
    }
}

constexpr auto Empty = CountingOutcome::End::HopperEmpty;
constexpr auto Ended = CountingOutcome::End::StatusEnded;
constexpr auto Link = ReaderDriver::Scanlink;
constexpr auto Usb = ReaderDriver::Scanusb;
constexpr auto Kvp = ReaderDriver::Kvp12;

// The same status can differ by driver: "OK" counts only on Kvp12, while "04" and "07" are
// reported and not counted on the serial reader but count silently on Kvp12. "03" is never
// counted, and "8" is treated like "08". The names become part of the test names, so they must be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Counting, StatusTable,
    ::testing::Values(
        StatusCase{"LinkOk", Link, "OK", 0, "", Empty}, StatusCase{"UsbOk", Usb, "OK", 0, "", Empty},
        StatusCase{"LinkCounted", Link, "00", 1, "", Empty}, StatusCase{"KvpOk", Kvp, "OK", 1, "", Empty},
        StatusCase{"LinkDouble", Link, "03", 0, "双张错,确定!", Empty},
        StatusCase{"KvpDouble", Kvp, "03", 0, "双张错,确定!", Empty},
        StatusCase{"LinkFormatMark", Link, "04", 0, "格式标志错,确定!", Empty},
        StatusCase{"UsbFormatMark", Usb, "04", 0, "格式标志错,确定!", Empty},
        StatusCase{"KvpFormatMark", Kvp, "04", 1, "", Empty},
        StatusCase{"LinkSync", Link, "07", 0, "卡纸同步错,确定!", Empty},
        StatusCase{"KvpSync", Kvp, "07", 1, "", Empty},
        StatusCase{"LinkOffline", Link, "08", 0, "通讯错，未联机，请检查串口线及电源线！", Ended},
        StatusCase{"KvpOfflineShort", Kvp, "8", 0, "通讯错，未联机，请检查串口线及电源线！", Ended},
        StatusCase{"LinkChecksum", Link, "01", 1, "", Empty},
        StatusCase{"UsbParameter", Usb, "06", 1, "", Empty}, StatusCase{"KvpOther", Kvp, "09", 1, "", Empty}),
    [](const auto &c) { return std::string(c.param.name); });

// The first "05" counts, then the bad status raises, and the last "05" is never reached. The "-/"
// at the end of the log shows that the sheet is moved on before its status is turned into a
// number.
TEST_F(Counting, StatusThatIsNoNumberEndsCountingWithAnError) {
    for (const QByteArray &status : {QByteArray("XY"), QByteArray("")}) {
        EXPECT_THROW(count(ReaderDriver::Kvp12, {"05", status, "05"}), AppError) << status.constData();
        EXPECT_EQ(transport->sent.last(), "-/") << "the sheet was sent on first";
    }
    // One sheet from each of the two runs: the boxes are not reset between them, and the count
    // made before the error is kept.
    EXPECT_EQ(boxes.count, QStringLiteral("2"));
}

TEST_F(Counting, SerialAndUsbReadersPassOverOkWithoutCounting) {
    boxes.target = QStringLiteral("2");
    for (ReaderDriver driver : {ReaderDriver::Scanlink, ReaderDriver::Scanusb}) {
        // The count has to go back to zero for the second driver, or it would start with the
        // target already reached.
        boxes.count = QStringLiteral("0");
        const CountingOutcome outcome = count(driver, {"OK", "00", "OK", "00", "00"});
        EXPECT_EQ(outcome.end, CountingOutcome::End::TargetReached);
        // The target of 2 is met on the fourth status: OK, 00, OK, 00. The fifth is left unused.
        EXPECT_EQ(transport->requests, 4) << "an OK sheet is passed over";
        EXPECT_EQ(boxes.count, QStringLiteral("2"));
    }
}

TEST_F(Counting, StopsWhenTheTargetHasPassed) {
    boxes.target = QStringLiteral("3");
    const CountingOutcome outcome = count(ReaderDriver::Scanlink, repeat("00", 5));
    EXPECT_EQ(outcome.end, CountingOutcome::End::TargetReached);
    // Five sheets are ready but only three are asked for, so the target is tested after each
    // counted sheet and before the next request.
    EXPECT_EQ(transport->requests, 3);
    EXPECT_EQ(repaints, (QStringList{u"1/1"_s, u"2/2"_s, u"3/3"_s}));
}

TEST_F(Counting, DoubleSheetsDoNotCountTowardsTheTarget) {
    boxes.target = QStringLiteral("2");
    count(ReaderDriver::Scanusb, {"05", "03", "03", "05", "05"});
    // The statuses used are 05, 03, 03 and 05: two counted sheets and two double ones, each double
    // giving its own message.
    EXPECT_EQ(transport->requests, 4);
    EXPECT_EQ(boxes.count, QStringLiteral("2"));
    EXPECT_EQ(events.messages.size(), 2);
}

TEST_F(Counting, GrandTotalTargetEndsCountingBeforeTheCount) {
    // The fields are the target, the count, whether the grand total is on, its target, and the
    // total. Starting from 3, two sheets bring the total to 5 while the count is still far below
    // 10.
    boxes = {QStringLiteral("10"), QStringLiteral("0"), true, QStringLiteral("5"), QStringLiteral("3")};
    const CountingOutcome outcome = count(ReaderDriver::Kvp12, repeat("OK", 9));
    EXPECT_EQ(outcome.end, CountingOutcome::End::TotalReached);
    EXPECT_EQ(boxes.count, QStringLiteral("2"));
    EXPECT_EQ(boxes.total, QStringLiteral("5"));
}

TEST_F(Counting, GrandTotalGrowsAlsoWhenItIsOff) {
    // The grand total's target is left empty here, which is accepted as long as the grand total is
    // off.
    boxes = {QStringLiteral("2"), QStringLiteral("0"), false, QString(), QStringLiteral("40")};
    count(ReaderDriver::Scanlink, repeat("00", 9));
    EXPECT_EQ(boxes.total, QStringLiteral("42"));
}

TEST_F(Counting, EmptyHopperKeepsTheCountsForTheNextStart) {
    boxes.target = QStringLiteral("5");
    count(ReaderDriver::Scanlink, repeat("00", 2));
    // Two of five is below the target, so nothing is reset and the second run needs only three
    // more sheets, although nine are ready.
    restartReachedCounts(boxes);
    count(ReaderDriver::Scanlink, repeat("00", 9));
    EXPECT_EQ(boxes.count, QStringLiteral("5"));
    EXPECT_EQ(boxes.total, QStringLiteral("5"));
}

TEST_F(Counting, TargetZeroRunsUntilTheHopperIsEmpty) {
    boxes.target = QStringLiteral("0");
    boxes.count = QStringLiteral("7");
    // A count of 7 is already past a target of 0, so the restart clears it. During the run itself
    // a zero target sets no limit, and all four sheets are counted.
    restartReachedCounts(boxes);
    EXPECT_EQ(boxes.count, QStringLiteral("0"));
    const CountingOutcome outcome = count(ReaderDriver::Scanlink, repeat("00", 4));
    EXPECT_EQ(outcome.end, CountingOutcome::End::HopperEmpty);
    EXPECT_EQ(boxes.count, QStringLiteral("4"));
}

// A count at or above its target goes back to zero and leaves the total alone. A total at or above
// its own target clears both boxes, even with the count still short, as with 12 of 30 and 90 of
// 90. The total's target matters only when the grand total is on.
TEST(CountingRestart, ReachedCountsStartAgainFromZero) {
    struct Case {
        CountingBoxes before;
        QString count, total;
    };
    const QList<Case> cases = {
        {{u"30"_s, u"30"_s, false, u""_s, u"90"_s}, u"0"_s, u"90"_s}, // target reached: count again
        {{u"30"_s, u"31"_s, false, u""_s, u"90"_s}, u"0"_s, u"90"_s},
        {{u"30"_s, u"12"_s, false, u""_s, u"90"_s}, u"12"_s, u"90"_s},   // stopped by an empty hopper: go on
        {{u"30"_s, u"12"_s, true, u"100"_s, u"90"_s}, u"12"_s, u"90"_s}, // grand total below its target
        {{u"30"_s, u"12"_s, true, u"90"_s, u"90"_s}, u"0"_s, u"0"_s},    // grand total reached: both again
        {{u"30"_s, u"30"_s, true, u"100"_s, u"90"_s}, u"0"_s, u"90"_s},
    };
    for (const Case &c : cases) {
        CountingBoxes b = c.before;
        restartReachedCounts(b);
        EXPECT_EQ(b.count, c.count) << b.target.toStdString() << " " << c.before.count.toStdString();
        EXPECT_EQ(b.total, c.total) << b.target.toStdString() << " " << c.before.count.toStdString();
    }
}

// The first case fails on the target and the second on the grand total's target, which is read
// because the grand total is on. Spaces around a number are accepted.
TEST(CountingRestart, BoxesThatAreNoWholeNumberRaise) {
    CountingBoxes a{u"3a"_s, u"0"_s, false, u""_s, u"0"_s};
    EXPECT_THROW(restartReachedCounts(a), AppError);
    CountingBoxes b{u"30"_s, u"0"_s, true, u"x"_s, u"0"_s};
    EXPECT_THROW(restartReachedCounts(b), AppError);
    EXPECT_EQ(countValue(QStringLiteral(" 12 ")), 12);
}

// A value made only of spaces counts as missing. Each refusal gives its own message, and the last
// call passes once both the model and the grand total's target are filled in.
TEST(CountingStart, MissingModelOrGrandTotalTargetIsAskedFor) {
    RecordingEvents events;
    CountingBoxes boxes;
    EXPECT_FALSE(countingCanStart(QStringLiteral(" "), boxes, events));
    boxes.totalOn = true;
    boxes.totalTarget = QStringLiteral("  ");
    EXPECT_FALSE(countingCanStart(QStringLiteral("scanlink.dll"), boxes, events));
    EXPECT_EQ(events.texts(), (QStringList{QStringLiteral("请先选择阅读机类型，再进行读卡"),
                                           QStringLiteral("请填写所需总张数！")}));
    for (const ReaderMessage &m : events.messages)
        EXPECT_EQ(m.icon, ReaderMessage::Icon::Information);
    boxes.totalTarget = QStringLiteral("5");
    EXPECT_TRUE(countingCanStart(QStringLiteral("scanlink.dll"), boxes, events));
}

TEST(CountingStart, MissingLinkLibraryIsReportedAndNothingCounted) {
    TestHome home;
    QTemporaryDir empty;
    // Pointing the library folder at an empty directory makes sure that no link library can be
    // found there.
    EnvironmentScope elsewhere("TESSARINE_LIBDIR", empty.path().toUtf8());
    RecordingEvents events;
    CountingBoxes boxes{u"30"_s, u"30"_s, false, u""_s, u"30"_s};
    EXPECT_FALSE(countCards(QStringLiteral("scanlink.dll"), 1, boxes, events));
    ASSERT_EQ(events.messages.size(), 1);
    EXPECT_EQ(events.messages[0], (ReaderMessage{ReaderMessage::Icon::Error, QStringLiteral("Error"),
                                                 QStringLiteral("OMR device cannot load!")}));
    EXPECT_EQ(boxes.count, QStringLiteral("0")) << "the reached count restarts before binding";
}

TEST(CountingDrivers, Kvp12CountsThroughTheDriverHolder) {
    TestHome home;
    EnvironmentScope libdir("TESSARINE_LIBDIR", FakeDriver::folder().toUtf8());
    FakeDriver kvp12(FakeDriver::folder(), QStringLiteral("libKvp12dll.so"));
    TFormCKOMR holder;
    // With a target of 3 the statuses run: OK makes 1, 04 makes 2, 03 is reported and not counted,
    // OK makes 3. That is four requests and, at speed 3, four pauses of 200.
    kvp12.script({QStringLiteral("OK"), QStringLiteral("04"), QStringLiteral("03"), QStringLiteral("OK")});
    RecordingEvents events;
    RecordedPauses pauses;
    CountingBoxes boxes{u"3"_s, u"0"_s, false, u""_s, u"0"_s};
    const auto outcome = countCards(QStringLiteral("KVP12DLL.DLL"), 3, boxes, events, {}, pauses.sleep());
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->end, CountingOutcome::End::TargetReached);
    EXPECT_EQ(boxes.count, QStringLiteral("3"));
    EXPECT_EQ(events.texts(), QStringList{QStringLiteral("双张错,确定!")});
    EXPECT_EQ(pauses.pauses, QList<int>(4, 200));
    EXPECT_EQ(kvp12.log().count(QStringLiteral("send R/")), 4);
}

// The serial model over the real link library and the simulated reader.
TEST(CountingDrivers, SerialReaderCountsItsSheets) {
    TestHome home;
    SimulatedReaderLink link;
    omrsim::Simulator &reader = link.reader();
    // Six sheets are more than the four requests needed, so the run ends on its target and not on
    // an empty hopper.
    reader.loadDeck(std::vector<std::string>(6, std::string(40, '1')));
    // In counting mode the reader answers each counted sheet with a number.
    reader.setStatusScript({"00", "03", "00", "00"});
    RecordingEvents events;
    CountingBoxes boxes{u"3"_s, u"0"_s, false, u""_s, u"10"_s};
    const auto outcome = countCards(QStringLiteral("scanlink.dll"), 1, boxes, events);
    ASSERT_TRUE(reader.settle());
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->end, CountingOutcome::End::TargetReached);
    EXPECT_EQ(boxes.count, QStringLiteral("3"));
    // The total starts at 10 and grows by the three counted sheets; the double one adds nothing.
    EXPECT_EQ(boxes.total, QStringLiteral("13"));
    int requests = 0;
    for (const omrsim::Frame &f : reader.frames())
        requests += f.direction == omrsim::Direction::HostToReader && f.data == "/"
                        ? 1
                        : 0; // a sheet request goes on the wire as "/"
    EXPECT_EQ(requests, 4) << "the double sheet is not counted";
    EXPECT_EQ(events.texts(), QStringList{QStringLiteral("双张错,确定!")});
    EXPECT_EQ(reader.formatLines(), std::vector<std::string>{"B/"}) << "the card format was cleared";
}

// Without a serial reader, counting searches the ports once and ends on the failed "B/".
TEST(CountingDrivers, NoSerialReaderMeansOneSearch) {
    TestHome home;
    SimulatedReaderLink link;
    // The port is pointed at a path that does not exist before the link is reset, so the search
    // that follows has no reader to find there.
    EnvironmentScope com1("SCANLINK_COM1", "/nonexistent/reader-test-com1");
    link.resetLink();
    RecordingEvents events;
    CountingBoxes boxes{u"3"_s, u"0"_s, false, u""_s, u"0"_s};
    const auto outcome = countCards(QStringLiteral("scanlink.dll"), 1, boxes, events);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->end, CountingOutcome::End::PrepareFailed);
    // The search's own boxes, its "未联机!" once, then the line's.
    const QStringList texts = events.texts();
    EXPECT_EQ(texts.count(QStringLiteral("未联机!")), 1);
    // value() gives an empty string if the list is too short, so a missing message fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(texts.value(texts.size() - 2), QStringLiteral("未联机!"));
    EXPECT_EQ(texts.last(), QStringLiteral("通讯错，未联机，请检查串口线及电源线！"));
    EXPECT_EQ(boxes.count, QStringLiteral("0"));
}

TEST_F(Counting, FailureCodeBeforeTheFirstSheetEndsCounting) {
    // Every driver's preparation ("B/", or the format upload of Kvp12dll) answered "08".
    for (const ReaderDriver driver : {ReaderDriver::Scanlink, ReaderDriver::Kvp12, ReaderDriver::Scanusb}) {
        struct Down final : DriverTransport {
            // USBINIT still succeeds, so Scanusb gets past its initialisation and fails at the
            // same stage as the other two.
            void send(const QByteArray &command) override { reply = command == "USBINIT" ? "OK" : "08"; }
            QByteArray get() override { return reply; }
            QByteArray reply;
        } down;
        // A new recorder for each driver keeps the expected list at exactly one message.
        RecordingEvents e;
        CardCounter counter(down, e);
        // The text is the same as for "08" on a sheet, but the end reason differs: PrepareFailed
        // means that the failure came before any sheet was requested.
        EXPECT_EQ(counter.run(driver, 1, boxes).end, CountingOutcome::End::PrepareFailed);
        EXPECT_EQ(e.texts(), QStringList{QStringLiteral("通讯错，未联机，请检查串口线及电源线！")});
    }
}

} // namespace
