/*
 * Runs the reading test, the calibration and the grey dump without a window or a device. A fake
 * transport turns each command into a canned reply, and a recorder collects what the logic
 * reports. A test fills the status queue, runs one operation, then compares the reported texts,
 * the counts and sometimes the exact order of the commands sent. The queue has to be filled before
 * the run, because each card request takes one entry from it.
 */
#include "readertest/reader_diagnostics.h"

#include "platform/app_error.h"
#include "reader/driver_transport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

namespace {

// Answers commands from a table of reply prefixes; card requests take the next status.
class FakeReader final : public DriverTransport {
public:
    std::deque<QByteArray> statuses;
    QByteArray uploadReply = "S x/";
    QByteArray countA = "010";
    QList<QByteArray> sent;

    // The order of the branches matters: the two count requests "r A/" and "r B/" also begin with
    // "r ", so they must be matched before the general case, or they would get a row of percent
    // signs in place of a number.
    void send(const QByteArray &command) override {
        sent << command;
        if (command.startsWith("S "))
            m_reply = uploadReply;
        else if (command == "R/" || command == "R'/") {
            // Once the script is used up, further card requests get "16". That status ends a run
            // without a notice, so a test with a short script still terminates.
            m_reply = statuses.empty() ? QByteArray("16") : statuses.front();
            if (!statuses.empty())
                statuses.pop_front();
        } else if (command == "r A/")
            m_reply = countA;
        else if (command == "r B/")
            m_reply = "000";
        else if (command.startsWith("r "))
            m_reply = QByteArray(command.size(), '%'); // value 5 everywhere
        else if (command.startsWith("001"))
            m_reply = "CARD" + QByteArray(255, ' ');
        else
            m_reply = "OK";
    }
    QByteArray get() override { return m_reply; }

private:
    QByteArray m_reply;
};

// Keeps the three channels in separate lists, so a test can tell a notice from an information text
// as well as check the wording.
struct Recorder final : ReaderTestEvents {
    QStringList notices, infos, lines;
    void notice(const QString &t) override { notices << t; }
    void information(const QString &t) override { infos << t; }
    void cardLine(const QString &l) override { lines << l; }
};

} // namespace

TEST(ReadingTestLogic, UploadAnswered08RequestsNoCard) {
    FakeReader reader;
    reader.uploadReply = "08";
    readertest::ReadingTest test(&reader, nullptr);
    Recorder events;
    int total = 0;
    test.run(QStringLiteral("/f.txt"), {}, total, events);
    EXPECT_EQ(events.notices, QStringList{QStringLiteral("通讯错，未联机，请检查串口线及电源线！")});
    EXPECT_EQ(reader.sent.size(), 1);
}

// The total is passed by reference and raised as cards arrive. The card answered "OK" therefore
// stays counted at 1 although the next status "X?" makes the run throw.
TEST(ReadingTestLogic, StatusThatIsNoNumberEndsTheRunWithAnError) {
    FakeReader reader;
    reader.statuses = {"OK", "X?"};
    readertest::ReadingTest test(&reader, nullptr);
    Recorder events;
    int total = 0;
    EXPECT_THROW(test.run(QStringLiteral("/f.txt"), {}, total, events), AppError);
    EXPECT_EQ(total, 1);
}

// Five statuses give four cards: "02" is passed over without a notice and without counting. The
// caller's total goes on from its old value, 5 + 4 = 9, while result.cards covers this run alone.
TEST(ReadingTestLogic, RequestAcknowledgeThenFetchAndRateOnEmptyHopper) {
    FakeReader reader;
    reader.statuses = {"OK", "02", "OK", "OK", "OK"};
    readertest::ReadingTest test(&reader, nullptr);
    const QDateTime start(QDate(2026, 1, 1), QTime(10, 59, 50));
    int calls = 0;
    // The first call returns the start and later calls return two seconds after it, so four cards
    // in two seconds give the rate 2 however often the clock is asked.
    test.setClock([&] { return calls++ == 0 ? start : start.addSecs(2); });
    Recorder events;
    int total = 5;
    const auto result = test.run(QStringLiteral("/f.txt"), {}, total, events);
    EXPECT_EQ(result.cards, 4);
    EXPECT_EQ(total, 9);
    EXPECT_EQ(result.rate, QStringLiteral("2"));
    EXPECT_TRUE(events.notices.isEmpty());
    ASSERT_GE(reader.sent.size(), 5);
    // Index 0 is the format upload. After it each good card takes a request, an acknowledgement
    // and then the string fetch, in that order.
    EXPECT_EQ(reader.sent[1], QByteArray("R/"));
    EXPECT_EQ(reader.sent[2], QByteArray("-/"));
    EXPECT_TRUE(reader.sent[3].startsWith("001"));
    EXPECT_EQ(events.lines.first(), QStringLiteral("A-CARD"));
}

TEST(ReadingTestLogic, WithoutStringFetchOnlyCounts) {
    FakeReader reader;
    reader.statuses = {"OK"};
    readertest::ReadingTest test(&reader, nullptr);
    Recorder events;
    int total = 0;
    test.run(QStringLiteral("/f.txt"), {false, false}, total, events);
    EXPECT_EQ(total, 1);
    EXPECT_TRUE(events.lines.isEmpty());
    for (const QByteArray &c : reader.sent)
        EXPECT_FALSE(c.startsWith("001"));
}

// Of these statuses just "08" stops the calibration, which shows as an empty result. "03" and "07"
// are reported and it still goes on; "16" and "01" pass silently.
TEST(CalibrationLogic, StatusTableDecidesWhetherCalibrationGoesOn) {
    const struct {
        const char *status;
        const char *message;
        bool goesOn;
    } cases[] = {{"OK", "", true},
                 {"03", "双张错,确定!", true},
                 {"07", "卡纸同步错,确定!", true},
                 {"08", "通讯错，未联机，请检查串口线及电源线！", false},
                 {"16", "", true},
                 {"01", "", true}};
    for (const auto &c : cases) {
        FakeReader reader;
        reader.statuses = {c.status};
        Recorder events;
        const auto result = readertest::calibrate(reader, QStringLiteral("最首行"), events);
        EXPECT_EQ(result.has_value(), c.goesOn) << c.status;
        EXPECT_EQ(events.notices.join(QString()), QString::fromUtf8(c.message)) << c.status;
        if (result) {
            EXPECT_EQ(result->sideA[0], 5);
        }
    }
}

// The count in the message comes from the fake's answer "010" to "r A/", shown as the number 10.
// The refusal goes out as information, not as a notice.
TEST(CalibrationLogic, RowZeroOrNoNumberIsRefusedWithTheCount) {
    for (const char *text : {"000", "abc"}) {
        FakeReader reader;
        Recorder events;
        EXPECT_FALSE(readertest::calibrate(reader, QString::fromLatin1(text), events));
        EXPECT_EQ(events.infos, QStringList{QStringLiteral("指定的标定点坐标超出范围！该卡的同步框为：10")});
    }
}

TEST(GreyDumpLogic, CommunicationErrorOnTheFirstCommandEndsIt) {
    struct Offline final : DriverTransport {
        int sends = 0;
        void send(const QByteArray &) override { ++sends; }
        QByteArray get() override { return "08"; }
    } reader;
    Recorder events;
    EXPECT_FALSE(readertest::greyDump(reader, events));
    EXPECT_EQ(reader.sends, 1);
    EXPECT_EQ(events.notices.size(), 1);
}
