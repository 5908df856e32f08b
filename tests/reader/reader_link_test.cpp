// Reading runs over the real link library against the simulated reader on a pseudo-terminal.
#include "reader_fixture.h"

#include "reader/reader_dispatch.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/simulated_reader.h"
#include "tests/support/test_home.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;
using omrsim::Direction;

// The length is the 254 characters a marking run asks for over the link, so a head such as
// 0101001A is followed by 246 '1's.
std::string cardOf(const char *head) {
    return cardRecord(head, 254).toStdString();
}

class ReaderLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A quoted line of a format file goes to the reader as one frame without its quotes:
        // uploading mark gives the frames B/ and K 1 03 05 A/, uploading xmk gives B/ alone.
        home.writeFile(QStringLiteral("formatfile/mark.txt"), "\"B/\"\n\"K 1 03 05 A/\"\n");
        home.writeFile(QStringLiteral("formatfile/xmk.txt"), "\"B/\"\n");
        reader->setFrameObserver([this](const omrsim::Frame &frame) {
            // The observer runs on the simulator's thread while the test's own thread is inside
            // the run, hence the lock. A bare slash from the host is a card request; fetches,
            // acknowledgements and upload lines carry more than that and are not timed.
            if (frame.direction == Direction::HostToReader && frame.data == "/") {
                std::lock_guard lock(mutex);
                requestTimes.push_back(Clock::now());
            }
        });
    }
    // Does one whole run, with the driver chosen by its library's file name. Boxes end up in the
    // scripted prompt and records in the fixture's handler, and both still hold what earlier runs
    // of the same test put there.
    std::optional<ReadingOutcome> read(CardWindow window, const QString &format, int speed) {
        PromptReaderEvents events;
        return readCards({window, QStringLiteral("scanlink.dll"), speed, format}, handler, events);
    }

    // The data of the host's frames after the connection's wake frame.
    std::vector<std::string> hostFrames() const {
        std::vector<std::string> out;
        for (const omrsim::Frame &f : reader->frames()) {
            // The wake frame goes out when a connection is made, so without it the list is the
            // same whether a run had to search the ports or found the link up.
            if (f.direction == Direction::HostToReader && f.data != "Z/")
                out.push_back(f.data);
        }
        return out;
    }
    int wakeFrames() const {
        int n = 0;
        for (const omrsim::Frame &f : reader->frames())
            n += f.direction == Direction::HostToReader && f.data == "Z/" ? 1 : 0;
        return n;
    }

    TestHome home;
    ScriptedPrompt prompt;
    RecordingHandler handler;
    // Written by the simulator's thread, so they outlive the simulator.
    std::mutex mutex;
    std::vector<Clock::time_point> requestTimes;
    SimulatedReaderLink link;
    // Points into link and does not own the simulator. It has to be declared after link, because
    // members are initialised in the order of their declaration.
    omrsim::Simulator *reader = &link.reader();
};

TEST_F(ReaderLinkTest, MarkingRunAtNormalSpeed) {
    reader->loadDeck({cardOf("0101001A"), cardOf("0101002B")});
    // The scripted 03 uses up no card of the deck: the second OK still delivers 0101002B. The
    // request after that finds the deck empty.
    reader->setStatusScript({"OK", "03", "OK"});

    const auto outcome = read(CardWindow::Marking, QStringLiteral("mark"), 2);
    ASSERT_TRUE(outcome);
    // The simulator takes in frames on its own thread, so the test lets it settle before it
    // compares what arrived.
    ASSERT_TRUE(reader->settle());
    EXPECT_EQ(outcome->end, ReadingOutcome::End::HopperEmpty);

    // One upload, then per card the request, the 254-character read and the acknowledgement.
    const std::string fetch = "001 254/";
    EXPECT_EQ(hostFrames(), (std::vector<std::string>{"B/", "K 1 03 05 A/", // upload
                                                      "/", fetch, "-/",     // card 1
                                                      "/", "-/",            // double sheet
                                                      "/", fetch, "-/",     // card 2
                                                      "/", "-/"}))          // empty hopper
        << reader->describe();
    EXPECT_EQ(reader->formatLines(), (std::vector<std::string>{"B/", "K 1 03 05 A/"}));
    for (const omrsim::Frame &f : reader->frames()) {
        // The size check leaves out the short status replies, so that the card records remain.
        if (f.direction == Direction::ReaderToHost && f.data.size() > 3) {
            EXPECT_EQ(f.data.size(), 255u) << "254 characters and the reader's trailer";
        }
    }

    // The double sheet's box, without icon; the empty hopper ends silently.
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("双张错,确定!"));
    EXPECT_EQ(prompt.shown()[0].title, QStringLiteral("提示信息"));
    EXPECT_EQ(prompt.shown()[0].icon, Prompt::Icon::None);

    // Two records of 251 characters each.
    ASSERT_EQ(handler.records.size(), 2);
    // The reader sends 254 characters and the handler gets the first 251 of them, so the last
    // three '1's are cut off.
    EXPECT_EQ(handler.records[0], QString::fromStdString(cardOf("0101001A").substr(0, 251)));
    EXPECT_EQ(handler.records[1], QString::fromStdString(cardOf("0101002B").substr(0, 251)));

    // Each request at least 100 ms after the one before.
    std::lock_guard lock(mutex);
    // Two cards, the double sheet and the empty hopper make four requests and so three gaps. Speed
    // 2 stands for a pause of 100 ms.
    ASSERT_EQ(requestTimes.size(), 4u);
    for (std::size_t i = 1; i < requestTimes.size(); ++i)
        EXPECT_GE(requestTimes[i] - requestTimes[i - 1], std::chrono::milliseconds(100)) << "request " << i;
}

// The 206 characters lie below the 251 that are handed on, so the record arrives whole: seven
// characters of head and 199 '1's.
TEST_F(ReaderLinkTest, RegistrationAsksForItsShortRecordWithoutPausing) {
    reader->loadDeck({cardRecord("0101001", 206).toStdString()});
    const auto started = Clock::now();
    read(CardWindow::Registration, QStringLiteral("xmk"), 3);
    ASSERT_TRUE(reader->settle());
    EXPECT_EQ(hostFrames(), (std::vector<std::string>{"B/", "/", "001 206/", "-/", "/", "-/"}));
    EXPECT_EQ(handler.records, QStringList{QString::fromLatin1(cardRecord("0101001", 206))});
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(2000));
}

TEST_F(ReaderLinkTest, MissingFormatFileIsReportedAndNoCardIsRead) {
    QFile::remove(home.path(QStringLiteral("formatfile/mark.txt")));
    reader->loadDeck({cardOf("0101001A")});
    const auto outcome = read(CardWindow::Marking, QStringLiteral("mark"), 1);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->end, ReadingOutcome::End::UploadFailed);
    // The session contributes the second box, made from the answer 01 to its upload. The first one
    // comes from below the session and therefore has to appear before it.
    EXPECT_EQ(prompt.texts(),
              (QStringList{QStringLiteral("格式文件不存在！"),
                           QStringLiteral("卡格式文件未能送到阅读机（回答“01”），不能读卡！")}));
    EXPECT_TRUE(handler.records.isEmpty());
    ASSERT_TRUE(reader->settle());
    EXPECT_TRUE(hostFrames().empty()) << "no card was requested";
}

// Without a reader every reading window searches the ports once, shows the search's box and the
// line's, and ends: the upload found no reader.
TEST_F(ReaderLinkTest, NoReaderMeansOneSearchAndOneSetOfBoxes) {
    EnvironmentScope com1("SCANLINK_COM1", "/nonexistent/reader-test-com1");
    // The link is reset after the port's path has changed, so that the first window has to search
    // again instead of using a connection to the simulated reader.
    link.resetLink();
    const std::pair<CardWindow, const char *> windows[] = {{CardWindow::Registration, "xmk"},
                                                           {CardWindow::AnswerKey, "mark"},
                                                           {CardWindow::Marking, "mark"},
                                                           {CardWindow::SubjectiveScore, "dlk"}};
    for (const auto &[window, format] : windows) {
        // The prompt is emptied for every window, so the counts below belong to one run.
        prompt.clear();
        const auto outcome = read(window, QString::fromLatin1(format), 1);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->end, ReadingOutcome::End::UploadFailed) << format;
        // The search's own boxes (the ports that would not open), its "未联机!" once, then the line's.
        const QStringList texts = prompt.texts();
        EXPECT_EQ(texts.count(QStringLiteral("未联机!")), 1) << format;
        // value() gives an empty string when the index is out of range, so a list with too few
        // boxes fails the comparison instead of stopping the program.
        EXPECT_EQ(texts.value(texts.size() - 2), QStringLiteral("未联机!")) << format;
        EXPECT_EQ(texts.last(), QStringLiteral("通讯错，未联机，请检查串口线及电源线！")) << format;
    }
    EXPECT_TRUE(handler.records.isEmpty());
    // The handler hears of a run's start after a successful upload, so four failed uploads leave
    // the count at 0.
    EXPECT_EQ(handler.starts, 0);
}

// The link outlives the run that opened it: the second run uploads and reads over the same
// connection, while the handler is told of a new start both times.
TEST_F(ReaderLinkTest, SecondRunKeepsTheConnection) {
    reader->loadDeck({cardOf("0101001A")});
    read(CardWindow::Marking, QStringLiteral("mark"), 1);
    reader->loadDeck({cardOf("0101002B")});
    read(CardWindow::Marking, QStringLiteral("mark"), 1);
    ASSERT_TRUE(reader->settle());
    EXPECT_EQ(wakeFrames(), 1) << "the port was searched once";
    EXPECT_EQ(handler.records.size(), 2);
    EXPECT_EQ(handler.starts, 2);
}

} // namespace
