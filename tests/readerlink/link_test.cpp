// The link library against the simulated reader on a pseudo-terminal: port search, handshakes,
// try limits, replies, uploads and the caller's buffers.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "readerlink/scanlink.h"
#include "tools/omrsim/omrsim.h"

namespace {

using namespace std::string_literals;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using omrsim::Direction;

// A path that cannot be opened, for the port a test wants absent.
constexpr const char *kMissingPort = "/nonexistent/scanlink-test-port";
// "Error message", the title of the boxes about ports and refused commands. The missing format
// file has an empty title instead.
constexpr const char *kTitle = "错误信息";

// Global because the alert handler is a plain function without a context argument. SetUp and
// connect() clear it, so a test sees the boxes raised since then.
std::vector<std::pair<std::string, std::string>> g_alerts;

void recordAlert(const char *title, const char *text) {
    g_alerts.emplace_back(title, text);
}

std::string blanks(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

// "\a\b\c.txt" for "/a/b/c.txt": how callers write paths in upload commands.
std::string commandPath(const std::filesystem::path &path) {
    // A "/" inside the path would end the upload command early, so every one is turned round.
    std::string text = path.string();
    for (char &c : text) {
        if (c == '/')
            c = '\\';
    }
    return text;
}

// A copy of `text` whose string end is the last byte before a page that may not be touched, so that
// writing a single byte past the caller's string crashes.
class GuardedString {
public:
    // Maps two pages and locks the second. With 4096-byte pages and 253 characters, the string
    // starts at offset 3842 and its NUL is byte 4095, the last one that may be written.
    explicit GuardedString(const std::string &text)
        : m_page(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
        void *base = mmap(nullptr, 2 * m_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // The text and its NUL must fit in the first page, hence ">=": a text of exactly one page
        // leaves no room for the NUL.
        if (base == MAP_FAILED || text.size() >= m_page ||
            mprotect(static_cast<char *>(base) + m_page, m_page, PROT_NONE) != 0)
            throw std::runtime_error("no guarded page");
        m_base = static_cast<char *>(base);
        m_data = m_base + m_page - (text.size() + 1);
        std::memcpy(m_data, text.c_str(), text.size() + 1);
    }
    ~GuardedString() { munmap(m_base, 2 * m_page); }
    // A copy would unmap the same pages a second time.
    GuardedString(const GuardedString &) = delete;
    GuardedString &operator=(const GuardedString &) = delete;

    char *data() { return m_data; }

private:
    std::size_t m_page;
    char *m_base = nullptr;
    char *m_data = nullptr;
};

// Every test gets a fresh simulated reader as the first port, an absent second port and an empty
// folder. Tests that need other ports or another byte budget change them before their first
// command, which is when the port search runs.
class Link : public testing::Test {
protected:
    void SetUp() override {
        g_alerts.clear();
        reader = std::make_unique<omrsim::Simulator>();
        usePorts(reader->devicePath(), kMissingPort);
        // Generous, so that a loaded machine does not cause extra tries where exact bytes are
        // compared. Tests about silence set a smaller value or return to the default.
        setByteBudget("100");
        // The library keeps its connection and last reply between calls, so each test has to start
        // from a reset.
        scanlink_reset_for_tests();
        scanlink_set_alert_handler(recordAlert);
        // A writable array, because mkdtemp() replaces the six X's in place.
        char pattern[] = "/tmp/scanlink-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }

    void TearDown() override {
        // Close the port before the pseudo-terminal goes away.
        scanlink_reset_for_tests();
        reader.reset();
        std::filesystem::remove_all(folder);
    }

    // The two environment variables stand in for the device names of the first and second port.
    static void usePorts(const std::string &com1, const std::string &com2) {
        setenv("SCANLINK_COM1", com1.c_str(), 1);
        setenv("SCANLINK_COM2", com2.c_str(), 1);
    }

    // Milliseconds as text; fractions such as "0.05" are used as well.
    static void setByteBudget(const char *ms) { setenv("SCANLINK_BYTE_MS", ms, 1); }
    static void useDefaultByteBudget() { unsetenv("SCANLINK_BYTE_MS"); }

    // Runs a command the way the system's callers do and returns what the buffer holds after it.
    static std::string run(const std::string &command) {
        // OmrS() writes its reply over the command. The spare 1200 bytes hold the longest record,
        // 999 characters, and the zero fill terminates the command, which memcpy() copies without
        // its NUL.
        std::vector<char> buffer(command.size() + 1200, '\0');
        std::memcpy(buffer.data(), command.data(), command.size());
        OmrS(buffer.data());
        // Stops at the first NUL, so a reply with a NUL among its data comes back shortened.
        return std::string(buffer.data());
    }

    static std::string lastReply() {
        // OmrG() is given no size, so the buffer has to hold the longest reply: an upload answers
        // with its own command, which can have 1999 characters.
        char buffer[2100];
        OmrG(buffer);
        return buffer;
    }

    // Connects and forgets the bytes of the connection.
    void connect() {
        // The first command after a reset runs the port search, so later commands in the test
        // start with a plain handshake. A failed ASSERT here leaves just this helper; the test
        // body goes on.
        ASSERT_EQ(run("-/"), "OK");
        // Comes before clearLog(), or bytes still on their way could show up in the emptied log.
        ASSERT_TRUE(reader->settle());
        reader->clearLog();
        g_alerts.clear();
    }

    // Empty `data` selects every frame of that direction. Looking for "Z/", the frame that follows
    // a successful search, is how the tests tell whether a command searched for the port again.
    std::vector<omrsim::Frame> framesOf(Direction direction, const std::string &data = "") const {
        std::vector<omrsim::Frame> found;
        for (const omrsim::Frame &frame : reader->frames()) {
            if (frame.direction == direction && (data.empty() || frame.data == data))
                found.push_back(frame);
        }
        return found;
    }

    int acceptedCount(const std::vector<omrsim::Frame> &frames) const {
        int n = 0;
        for (const omrsim::Frame &frame : frames)
            n += frame.accepted() ? 1 : 0;
        return n;
    }

    std::filesystem::path writeFile(const std::string &name, const std::string &contents) const {
        const std::filesystem::path path = folder / name;
        // Binary mode keeps CR, LF and control bytes as given. The temporary stream is closed at
        // the end of the statement, so the file is complete when the path is returned.
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    // Held by pointer so that TearDown can destroy it at a chosen moment, after the library has
    // closed the port.
    std::unique_ptr<omrsim::Simulator> reader;
    std::filesystem::path folder;
};

// With the answer to the wake frame switched off, the whole exchange is predictable. The host
// polls with AA and the reader says 55, then "Z/" goes out with its checksum 5A ^ 2F = 75. A
// second handshake precedes "B/", and the reader's FF accepts that frame.
TEST_F(Link, FirstCommandSearchesAndWakesTheReaderBeforeItsOwnFrame) {
    reader->setAnswerWakeFrame(false);
    EXPECT_EQ(run("B/"), "OK");
    ASSERT_TRUE(reader->settle());
    const std::vector<omrsim::WireByte> wire = reader->wire();
    const std::vector<std::pair<Direction, int>> expected = {
        {Direction::HostToReader, 0xAA}, {Direction::ReaderToHost, 0x55}, {Direction::HostToReader, 'Z'},
        {Direction::HostToReader, '/'},  {Direction::HostToReader, 0x75}, {Direction::HostToReader, 0xAA},
        {Direction::ReaderToHost, 0x55}, {Direction::HostToReader, 'B'},  {Direction::HostToReader, '/'},
        {Direction::HostToReader, 0x6D}, {Direction::ReaderToHost, 0xFF}};
    // Guards the loop below, which reads both lists at the same index.
    ASSERT_EQ(wire.size(), expected.size()) << reader->describe();
    for (std::size_t i = 0; i < wire.size(); ++i) {
        EXPECT_EQ(wire[i].direction, expected[i].first) << "byte " << i;
        EXPECT_EQ(wire[i].value, expected[i].second) << "byte " << i;
    }

    // The connection is kept, so the second command needs one handshake and its frame, with no
    // "Z/".
    reader->clearLog();
    EXPECT_EQ(run("B/"), "OK");
    ASSERT_TRUE(reader->settle());
    EXPECT_EQ(omrsim::hex(reader->hostBytes()), "AA 42 2F 6D") << "a second command searches again";
    EXPECT_TRUE(g_alerts.empty());
}

// Here the reader does answer "Z/" with FF. The host meets that byte where it expects 55, so its
// first poll for "B/" fails and it polls again: hence the two AA in a row before 42.
TEST_F(Link, ReadersAnswerToTheWakeFrameCostsTheNextHandshakeOneAttempt) {
    EXPECT_EQ(run("B/"), "OK");
    ASSERT_TRUE(reader->settle());
    EXPECT_EQ(omrsim::hex(reader->hostBytes()), "AA 5A 2F 75 AA AA 42 2F 6D") << reader->describe();
    EXPECT_EQ(omrsim::hex(reader->readerBytes()), "55 FF 55 FF");
    EXPECT_EQ(framesOf(Direction::HostToReader, "Z/").size(), 1u);
}

// Port 1 fails to open, which is reported, and the search moves on to port 2 in the same pass. The
// box says that opening serial port 1 failed.
TEST_F(Link, MissingCom1IsReportedOnceAndCom2IsUsed) {
    usePorts(kMissingPort, reader->devicePath());
    EXPECT_EQ(run("B/"), "OK");
    const decltype(g_alerts) expected = {{kTitle, "打开串口1失败"}};
    EXPECT_EQ(g_alerts, expected);
}

// An ordinary file opens but has no line settings, so the failure comes one step later and has its
// own text: setting up serial port 1 failed.
TEST_F(Link, Com1ThatIsNoSerialLineCannotBeSetUp) {
    usePorts(writeFile("not-a-port", "").string(), reader->devicePath());
    EXPECT_EQ(run("B/"), "OK");
    const decltype(g_alerts) expected = {{kTitle, "设置串口1失败"}};
    EXPECT_EQ(g_alerts, expected);
}

// Eleven passes over two ports give 22 boxes, port 1 at the even indexes and port 2 at the odd
// ones. A last box, "not connected", makes 23. The second round shows that a failed search is not
// remembered.
TEST_F(Link, NoPortOpensInElevenPassesAndEveryCommandSearchesAgain) {
    usePorts(kMissingPort, kMissingPort + "2"s);
    for (int command = 0; command < 2; ++command) {
        g_alerts.clear();
        EXPECT_EQ(run("B/"), "08");
        ASSERT_EQ(g_alerts.size(), 23u);
        for (std::size_t i = 0; i < 22; ++i)
            EXPECT_EQ(g_alerts[i].second, i % 2 == 0 ? "打开串口1失败" : "打开串口2失败");
        EXPECT_EQ(g_alerts.back(), std::make_pair(std::string(kTitle), std::string("未联机!")));
    }
    EXPECT_EQ(lastReply(), "08");
}

// Both ports open, so there is no box for either, but no poll is answered. Each port gets 101
// polls in each of the 11 passes, 1111 AA bytes, and no "Z/", because a frame needs an answered
// poll first.
TEST_F(Link, TwoSilentPortsGetNothingButPollsAndOneBox) {
    omrsim::Simulator second;
    reader->setSilent(true);
    second.setSilent(true);
    usePorts(reader->devicePath(), second.devicePath());
    setByteBudget("0.05");
    EXPECT_EQ(run("B/"), "08");
    ASSERT_TRUE(reader->settle());
    ASSERT_TRUE(second.settle());
    EXPECT_EQ(reader->hostBytes(), std::string(11 * 101, '\xAA'));
    EXPECT_EQ(second.hostBytes(), std::string(11 * 101, '\xAA'));
    const decltype(g_alerts) expected = {{kTitle, "未联机!"}};
    EXPECT_EQ(g_alerts, expected);
}

// Where the error is injected: the reader turns down what the host sends, or the reader's own
// frames carry wrong checksums and the host turns them down.
enum class Fault { RejectHostFrames, CorruptReaderFrames };

// One limit seen from one side. The cases come in pairs: one fault fewer than the limit must still
// succeed on the last try, and a fault on every try must give "08".
struct LimitCase {
    const char *name;
    std::string command;
    Fault fault;
    int count;
    std::string reply;
    // Empty means any frame in the direction under test, as the reader's frames are counted
    // whatever they hold.
    std::string frame;  // the frame whose tries are counted
    int tries;          // how many times it goes on the wire
    bool searchesAgain; // whether the next command runs the port search
};

void PrintTo(const LimitCase &c, std::ostream *out) {
    *out << c.name;
}

// Takes the fixture and the parameter from two bases, since Link itself is also used by tests
// without parameters.
class TryLimits : public Link, public testing::WithParamInterface<LimitCase> {};

TEST_P(TryLimits, HoldExactly) {
    const LimitCase &c = GetParam();
    // The card requests need a card to report; without one the reply would be "16" and not "OK".
    reader->loadDeck({"card one"});
    connect();
    if (c.fault == Fault::RejectHostFrames)
        reader->rejectHostFrames(c.count);
    else
        reader->corruptReaderChecksums(c.count);

    EXPECT_EQ(run(c.command), c.reply);
    ASSERT_TRUE(reader->settle());
    const Direction direction =
        c.fault == Fault::RejectHostFrames ? Direction::HostToReader : Direction::ReaderToHost;
    const std::vector<omrsim::Frame> tried = framesOf(direction, c.frame);
    EXPECT_EQ(static_cast<int>(tried.size()), c.tries);
    const bool succeeded = c.reply != "08";
    // A frame is not sent again once it is accepted, so success means one acceptance and failure
    // means none.
    EXPECT_EQ(acceptedCount(tried), succeeded ? 1 : 0);
    if (succeeded && !tried.empty()) {
        EXPECT_TRUE(tried.back().accepted());
    }
    if (c.fault == Fault::CorruptReaderFrames) {
        // On success the last frame is left out, as it was accepted. The 1 is added to `i` and not
        // taken from size(), which is unsigned and would wrap round for an empty list.
        for (std::size_t i = 0; i + (succeeded ? 1 : 0) < tried.size(); ++i)
            ASSERT_EQ(tried[i].answer, 0xFD) << "reader frame " << i;
    }
    // Concerns the read requests: once the request itself has failed, the host does not go on to
    // wait for a reader frame. "B/" has no such second stage.
    if (c.fault == Fault::RejectHostFrames && !succeeded && c.command != "B/") {
        EXPECT_TRUE(framesOf(Direction::ReaderToHost).empty()) << "no reader frame is awaited";
    }

    // Giving up on a frame also gives up the connection, which shows in the next command: it sends
    // "Z/" after "08" and does not after "OK".
    reader->clearLog();
    EXPECT_EQ(run("-/"), "OK");
    ASSERT_TRUE(reader->settle());
    EXPECT_EQ(framesOf(Direction::HostToReader, "Z/").size(), c.searchesAgain ? 1u : 0u);
}

// Plain commands have 300 tries. A read has 500 for its request and another 500 for the reader's
// frame, so ReaderFrame500 fails although its request was accepted at once.
INSTANTIATE_TEST_SUITE_P(
    Frames, TryLimits,
    testing::Values(LimitCase{"Plain299", "B/", Fault::RejectHostFrames, 299, "OK", "B/", 300, false},
                    LimitCase{"Plain300", "B/", Fault::RejectHostFrames, 300, "08", "B/", 300, true},
                    LimitCase{"ReadRequest499", "/ ", Fault::RejectHostFrames, 499, "OK", "/", 500, false},
                    LimitCase{"ReadRequest500", "/ ", Fault::RejectHostFrames, 500, "08", "/", 500, true},
                    LimitCase{"ReaderFrame499", "R/", Fault::CorruptReaderFrames, 499, "OK", "", 500, false},
                    LimitCase{"ReaderFrame500", "R/", Fault::CorruptReaderFrames, 500, "08", "", 500, true}),
    [](const testing::TestParamInfo<LimitCase> &testCase) { return std::string(testCase.param.name); });

// Upload lines have one try more than plain commands. With 300 rejections the 301st try is
// accepted; with 301 the line is lost, "C/" still goes out, and the reply is the command as if
// nothing had happened. Callers cannot tell the two apart.
TEST_F(Link, UploadLineTriesThreeHundredAndOneTimesThenIsSkippedSilently) {
    const std::string command = "S " + commandPath(writeFile("two.txt", "\"B/\"\n\"C/\"\n")) + "/";
    connect();
    for (int rejected : {300, 301}) {
        SCOPED_TRACE(rejected);
        // Both rounds share one connection, so the counts of the first must not leak into the
        // second.
        reader->clearLog();
        reader->rejectHostFrames(rejected);
        EXPECT_EQ(run(command), command);
        ASSERT_TRUE(reader->settle());
        const std::vector<omrsim::Frame> first = framesOf(Direction::HostToReader, "B/");
        EXPECT_EQ(first.size(), 301u);
        EXPECT_EQ(acceptedCount(first), rejected == 300 ? 1 : 0);
        EXPECT_EQ(acceptedCount(framesOf(Direction::HostToReader, "C/")), 1);
        EXPECT_TRUE(g_alerts.empty());
    }
    reader->clearLog();
    EXPECT_EQ(run("-/"), "OK");
    ASSERT_TRUE(reader->settle());
    EXPECT_TRUE(framesOf(Direction::HostToReader, "Z/").empty()) << "a skipped line keeps the connection";
}

// The card request is finished before the fault is set, so the bad checksum hits the record's
// frame and not the two-character status.
TEST_F(Link, WrongReaderChecksumIsAnsweredFdAndTheFrameComesAgain) {
    const std::string card = "1234567890" + std::string(244, 'A');
    reader->loadDeck({card});
    connect();
    ASSERT_EQ(run("/ "), "OK");
    reader->clearLog();
    reader->corruptReaderChecksums(1);
    EXPECT_EQ(run("001" + blanks(250) + "/"), card);
    ASSERT_TRUE(reader->settle());
    const std::vector<omrsim::Frame> sent = framesOf(Direction::ReaderToHost);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].answer, 0xFD);
    EXPECT_EQ(sent[1].answer, 0xFF);
    EXPECT_EQ(sent[0].data, sent[1].data);
    // A read of 254 gets a frame of 255 data bytes, of which the caller receives the first 254.
    EXPECT_EQ(sent[1].data.size(), 255u) << "N + 1 data bytes";
}

// The line must be raw in both directions. The card holds LF, CR, the flow-control bytes 11 and
// 13, a NUL, and the protocol's own FF, 55 and AA, which a terminal setting or a careless parser
// could swallow or change.
TEST_F(Link, ControlBytesCrossUnchangedBothWays) {
    reader->loadDeck({"\x0A\x0D\x11\x13\xFF\x00\x55\xAA"s});
    connect();
    ASSERT_EQ(run("R/"), "OK");
    // A reply is text: it ends at the NUL; the checksum proves the bytes after it came through too.
    EXPECT_EQ(run("001" + blanks(6) + "/"), "\x0A\x0D\x11\x13\xFF");
    ASSERT_TRUE(reader->settle());
    const std::vector<omrsim::Frame> replies = framesOf(Direction::ReaderToHost);
    // The status for "R/" and the record. A single damaged or lost byte would have forced a repeat
    // and made three.
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_TRUE(replies[1].accepted()) << "accepted at the first try";

    // The second line has neither slash, quote nor CR, so it is sent with its line break and a
    // NUL. The third line ends at its CR.
    const std::string file = "\"B/\"\n\"\x11\x13\xFF\xAA\n\"\r\"\n"s;
    const std::string command = "S " + commandPath(writeFile("bytes.txt", file)) + "/";
    EXPECT_EQ(run(command), command);
    ASSERT_TRUE(reader->settle());
    const std::vector<std::string> expected = {"B/", "\x11\x13\xFF\xAA\n\0"s, "\r"};
    EXPECT_EQ(reader->formatLines(), expected);
    for (const omrsim::Frame &frame : framesOf(Direction::HostToReader))
        EXPECT_TRUE(frame.accepted()) << omrsim::hex(frame.data);
}

// An upload has no data of its own to return, so the command text is the success reply.
TEST_F(Link, UploadSendsTheFormatLinesAndAnswersWithTheCommand) {
    const std::string path = commandPath(std::filesystem::path(READERLINK_FIXTURES) / "card_format.txt");
    connect();
    const std::string command = "S " + path + "/";
    EXPECT_EQ(run(command), command);
    EXPECT_EQ(lastReply(), command);
    ASSERT_TRUE(reader->settle());
    const std::vector<std::string> expected = {"B/", "T 01 254/", "K 1 03 05 A/", "Q 12\"", "E/"};
    EXPECT_EQ(reader->formatLines(), expected);
    // The format lines are the only frames: no repeats, and no "Z/", since the connection was
    // already there.
    EXPECT_EQ(framesOf(Direction::HostToReader).size(), expected.size()) << reader->describe();

    // Without its "/" the command gets one and the reply shows it; the caller's buffer, known to
    // hold only the command, gets the reply cut to that length.
    EXPECT_EQ(run("S " + path), "S " + path);
    EXPECT_EQ(lastReply(), command);
}

// The file is opened once the connection is known to stand but before anything is sent, so not
// even a handshake is seen. The box says that the format file does not exist.
TEST_F(Link, MissingFormatFileAnswers01WithItsBox) {
    connect();
    EXPECT_EQ(run("S " + commandPath(folder / "absent.txt") + "/"), "01");
    const decltype(g_alerts) expected = {{"", "格式文件不存在！"}};
    EXPECT_EQ(g_alerts, expected);
    ASSERT_TRUE(reader->settle());
    EXPECT_TRUE(reader->hostBytes().empty());
}

// Same missing file, but with no port to be had. The connection is checked first, so the answer is
// "08" and the box about the file must not appear.
TEST_F(Link, UploadWithoutReaderAnswers08WithoutOpeningTheFile) {
    usePorts(kMissingPort, kMissingPort);
    EXPECT_EQ(run("S " + commandPath(folder / "absent.txt") + "/"), "08");
    ASSERT_FALSE(g_alerts.empty());
    EXPECT_EQ(g_alerts.back().second, "未联机!");
    for (const auto &alert : g_alerts)
        EXPECT_NE(alert.second, "格式文件不存在！");
}

// The reader takes the request and polls for its own frame, the host answers 55, and then nothing
// follows. The host must not hand out an empty or leftover buffer as a record.
TEST_F(Link, ReaderFallingSilentAfterItsPollGives08AndNoMadeUpData) {
    setByteBudget("20");
    reader->loadDeck({"card"});
    connect();
    reader->silenceAfterNextReady();
    const auto start = Clock::now();
    EXPECT_EQ(run("001" + blanks(250) + "/"), "08");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    ASSERT_TRUE(reader->settle());
    // Handshake, request frame, ready for the reader's frame, then one "send again" once none of the
    // frame's bytes came; the other tries only wait for a poll.
    EXPECT_EQ(omrsim::hex(reader->hostBytes()), "AA 30 30 31 20 32 35 34 2F 0D 55 FD");

    reader->setSilent(false);
    reader->clearLog();
    EXPECT_EQ(run("-/"), "OK");
    ASSERT_TRUE(reader->settle());
    EXPECT_EQ(framesOf(Direction::HostToReader, "Z/").size(), 1u) << "the next command searches again";
}

// No poll is answered, so "B/" itself never goes out. Its 300 tries are 300 handshakes of 101
// polls, 30,300 AA bytes in all.
TEST_F(Link, SilentReaderGives08AfterExactlyItsHandshakes) {
    setByteBudget("0.02");
    // Waits this short are only kept short when the kernel may wake the thread on time.
    prctl(PR_SET_TIMERSLACK, 1UL);
    connect();
    reader->setSilent(true);
    const auto start = Clock::now();
    EXPECT_EQ(run("B/"), "08");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
    ASSERT_TRUE(reader->settle());
    EXPECT_EQ(reader->hostBytes(), std::string(300 * 101, '\xAA'));
}

// With fewer than two characters the engine returns a pointer to other storage holding the same
// text. The caller's buffer, the last reply and the wire stay as they were.
TEST_F(Link, CommandShorterThanTwoCharactersChangesNothing) {
    connect();
    ASSERT_EQ(run("B/"), "OK");
    for (const char *command : {"X", ""}) {
        char buffer[8] = {};
        std::strcpy(buffer, command);
        char *result = gyqe(buffer);
        EXPECT_NE(result, buffer);
        EXPECT_STREQ(result, command);
        EXPECT_STREQ(buffer, command);
        // Still the answer to "B/", so the short command did not replace it.
        EXPECT_EQ(lastReply(), "OK");
    }
    ASSERT_TRUE(reader->settle());
    EXPECT_EQ(framesOf(Direction::HostToReader).size(), 1u); // "B/" alone
}

// Has the same name as a struct in the frame builder tests; the unnamed namespaces keep the two
// apart if both are linked into one program.
struct RefusalCase {
    const char *name;
    std::string command;
};

void PrintTo(const RefusalCase &c, std::ostream *out) {
    *out << c.name;
}

class Refusals : public Link, public testing::WithParamInterface<RefusalCase> {};

// There is no connect() here on purpose: the log stays empty and there is one box, so a refusal
// comes even before the port search. It still counts as a reply, and the last reply becomes "08".
TEST_P(Refusals, AnswerBeforeAnythingGoesOnTheWire) {
    EXPECT_EQ(run(GetParam().command), "08");
    ASSERT_EQ(g_alerts.size(), 1u);
    EXPECT_EQ(g_alerts[0].first, kTitle);
    EXPECT_FALSE(g_alerts[0].second.empty());
    EXPECT_EQ(lastReply(), "08");
    ASSERT_TRUE(reader->settle());
    EXPECT_TRUE(reader->hostBytes().empty());
}

// Repeats bounds of the frame builder through the exported call. "r A 001", 992 blanks and "/"
// make 1000, one more than a value read may have.
INSTANTIATE_TEST_SUITE_P(Bounds, Refusals,
                         testing::Values(RefusalCase{"CommandOf2000", std::string(1999, 'B') + "/"},
                                         RefusalCase{"ReadOf1000", "001" + blanks(996) + "/"},
                                         RefusalCase{"ValuesOf1000", "r A 001" + blanks(992) + "/"},
                                         RefusalCase{"ReadOf4", "001/"},
                                         RefusalCase{"PathOf204", "S " + std::string(204, 'p') + "/"}),
                         [](const testing::TestParamInfo<RefusalCase> &testCase) {
                             return std::string(testCase.param.name);
                         });

// The buffer is filled with "~" so that a write past the reply shows. "OK" and its NUL take 3 of
// 300 bytes and must leave 297 marks; a card of 254 takes 255 and must leave 45.
TEST_F(Link, RepliesNeverRunPastTheirEndInTheCallersBuffer) {
    const std::string card(254, 'C');
    reader->loadDeck({card});
    connect();
    char buffer[300];
    std::memset(buffer, '~', sizeof buffer);
    std::strcpy(buffer, "/ ");
    OmrS(buffer);
    EXPECT_STREQ(buffer, "OK");
    EXPECT_EQ(std::string(buffer + 3, 297), std::string(297, '~'));

    std::memset(buffer, '~', sizeof buffer);
    const std::string fetch = "001" + blanks(250) + "/";
    // The NUL is copied too, because the bytes behind it are marks and not zeros.
    std::memcpy(buffer, fetch.c_str(), fetch.size() + 1);
    OmrS(buffer);
    EXPECT_EQ(std::string(buffer), card);
    EXPECT_EQ(std::string(buffer + 255, 45), std::string(45, '~'));

    // OmrG() is held to the same rule: the reply, its NUL and nothing beyond.
    std::memset(buffer, '~', sizeof buffer);
    OmrG(buffer);
    EXPECT_EQ(std::string(buffer), card);
    EXPECT_EQ(std::string(buffer + 255, 45), std::string(45, '~'));
}

// Callers bind at run time, so the plain names must be exported; a name mangled by C++ would not
// be found.
TEST_F(Link, ExportsAreFoundByNameAndReturnWhatCallersExpect) {
    void *library = dlopen(SCANLINK_LIBRARY_PATH, RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char *name : {"OmrS", "OmrG", "omrSendDdeCommand", "omrGetDdeData", "PBOmrG", "gyqe",
                             "scanlink_set_alert_handler", "scanlink_reset_for_tests"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    auto send = reinterpret_cast<scanlink_send_fn>(dlsym(library, "omrSendDdeCommand"));
    auto get = reinterpret_cast<scanlink_get_fn>(dlsym(library, "omrGetDdeData"));
    auto get1 = reinterpret_cast<scanlink_get_fn>(dlsym(library, "OmrG"));
    auto send1 = reinterpret_cast<scanlink_send_fn>(dlsym(library, "OmrS"));
    auto getAddress = reinterpret_cast<char *(*)(char *)>(dlsym(library, "PBOmrG"));
    auto engine = reinterpret_cast<char *(*)(char *)>(dlsym(library, "gyqe"));
    char buffer[16] = "B/";
    // The return values differ by name and callers depend on them: the two long names return 0 for
    // success, OmrS and OmrG return 1, and PBOmrG and gyqe return the address of the buffer they
    // were given.
    EXPECT_EQ(send(buffer), 0);
    EXPECT_STREQ(buffer, "OK");
    std::strcpy(buffer, "-/");
    EXPECT_EQ(send1(buffer), 1);
    char reply[16] = {};
    EXPECT_EQ(get(reply), 0);
    EXPECT_STREQ(reply, "OK");
    EXPECT_EQ(get1(reply), 1);
    EXPECT_EQ(getAddress(reply), reply);
    std::strcpy(buffer, "B/");
    EXPECT_EQ(engine(buffer), buffer);
    EXPECT_STREQ(buffer, "OK");
    dlclose(library);
}

// The loop a caller runs: request a card, acknowledge the status, read the record if it was "OK",
// stop at "16". The scripted "03" comes first and uses up no card, so four requests feed two
// cards.
TEST_F(Link, DeckIsReadCardByCardUntilTheHopperIsEmpty) {
    reader->loadDeck({"first", "second card, longer than the read"});
    reader->setStatusScript({"03"});
    connect();
    std::vector<std::string> statuses;
    std::vector<std::string> records;
    // Bounds the loop, so a reader that never reports "16" fails the test and does not hang it.
    for (int guard = 0; guard < 10; ++guard) {
        const std::string status = run("/ ");
        statuses.push_back(status);
        run("-/");
        if (status == "16")
            break;
        // "001", 2 blanks, 8 blanks and "/" ask for 14 characters. "first" is filled up with 9
        // blanks, and the longer card is cut after "second card, l".
        if (status == "OK")
            records.push_back(run("001  " + blanks(8) + "/"));
    }
    EXPECT_EQ(statuses, (std::vector<std::string>{"03", "OK", "OK", "16"}));
    EXPECT_EQ(records, (std::vector<std::string>{"first" + blanks(9), "second card, l"}));
    EXPECT_EQ(reader->cardsFed(), 2);
}

// The feed takes 40 ms, eight times the budget of 5 ms, and stray bytes stand in front of the
// reply. Neither may end up in a reply or cost the connection.
TEST_F(Link, StrayBytesAndASlowFeedOnlyCostTries) {
    setByteBudget("5");
    reader->loadDeck({"card"});
    connect();
    reader->strayBeforeNextReaderFrame("\x01\x02\x03");
    reader->setFeedDelay(std::chrono::milliseconds(40));
    EXPECT_EQ(run("/ "), "OK");
    reader->setFeedDelay(std::chrono::milliseconds(0));
    // This byte arrives between two commands, so the next handshake has to get past it.
    reader->sendStray("\x07");
    ASSERT_TRUE(reader->settle());
    EXPECT_EQ(run("001" + blanks(6) + "/"), "card" + blanks(6));
}

// Each row is 38 copies of its own character, rising from "!" on side A and falling from "/" on
// side B, so the reply shows which row and side were read.
TEST_F(Link, TestProgramCommandsGetTheirValues) {
    std::string sideA;
    std::string sideB;
    for (int row = 0; row < 6; ++row) {
        sideA += std::string(38, static_cast<char>('!' + row));
        sideB += std::string(38, static_cast<char>('/' - row));
    }
    reader->setCardValues('A', sideA);
    reader->setCardValues('B', sideB);
    reader->setTimingMarks('B', "012");
    reader->setLiveValues('A', std::string(40, '\xFF'));
    reader->loadDeck({"record"});
    connect();

    EXPECT_EQ(run("R'/"), "OK");
    EXPECT_EQ(run("-/"), "OK");
    // No mark count was set for side A, so this is the simulated reader's own value; side B
    // returns the "012" set above.
    EXPECT_EQ(run("r A/"), "038");
    EXPECT_EQ(run("r B/"), "012");
    // Selects row 2 alone, which is the double quote on side A and "." on side B. The reply is as
    // long as the command, 46, so 8 blanks follow the 38 values.
    EXPECT_EQ(run("I 2 002 01 002 38/"), "OK");
    EXPECT_EQ(run("r A 001" + blanks(38) + "/"), std::string(38, '"') + blanks(8));
    EXPECT_EQ(run("r B 001" + blanks(38) + "/"), std::string(38, '.') + blanks(8));
    // Now rows 1 to 6: 6 x 38 = 228 values, again with 8 characters behind them, which substr()
    // drops.
    EXPECT_EQ(run("I 2 001 01 006 38/"), "OK");
    EXPECT_EQ(run("r A 001" + blanks(228) + "/").substr(0, 228), sideA);
    // Switches from the stored card to the live values, 40 bytes of FF.
    EXPECT_EQ(run("I 4/"), "OK");
    EXPECT_EQ(run("r A 001" + blanks(40) + "/"), std::string(40, '\xFF') + blanks(8));
    EXPECT_EQ(run("B/"), "OK");
    EXPECT_EQ(run("R'/"), "16");
    EXPECT_EQ(run("001" + blanks(7) + "/"), "record" + blanks(5)) << "record reads again after a request";
}

// These commands leave out their slash. The library works with one character more than the
// caller's string has, and the guarded page turns writing that character back into a crash.
TEST_F(Link, RepliesStayWithinTheCallersStringWhenTheCommandHasNoSlash) {
    const std::string card = "0123456789" + std::string(244, 'C');
    reader->loadDeck({card});
    connect();
    ASSERT_EQ(run("/ "), "OK");

    // 253 characters ask for 254 once their "/" is appended: the buffer keeps what fits.
    GuardedString fetch("001" + blanks(250));
    OmrS(fetch.data());
    EXPECT_EQ(std::string(fetch.data()), card.substr(0, 253));
    EXPECT_EQ(lastReply(), card);

    // The reply is the command with its slash, one character too long for the buffer. The caller
    // gets back the text it sent; OmrG() returns it whole.
    const std::string upload = "S " + commandPath(writeFile("b.txt", "\"B/\"\n"));
    GuardedString command(upload);
    OmrS(command.data());
    EXPECT_EQ(std::string(command.data()), upload);
    EXPECT_EQ(lastReply(), upload + "/");

    // A timing-mark count without its "/" has a reply of exactly the command's length.
    reader->clearLog();
    GuardedString marks("r a");
    OmrS(marks.data());
    EXPECT_STREQ(marks.data(), "038");
    ASSERT_TRUE(reader->settle());
    EXPECT_EQ(framesOf(Direction::HostToReader, "r A/").size(), 1u);
}

// The parameter chooses how the reader writes: true for byte by byte, false for whole frames.
class MidFramePauses : public Link, public testing::WithParamInterface<bool> {};

// Each pause lasts 40 ms against a budget of 20 ms, so the host gives up on the frame in the
// middle. The last pause, at 255, comes with all data sent and just the checksum outstanding.
TEST_P(MidFramePauses, CostOneTryEachAndTheRecordIsReadWhole) {
    const bool bytewise = GetParam();
    const std::string card = "1234567890" + std::string(244, 'P');
    setByteBudget("20");
    reader->loadDeck({card});
    connect();
    ASSERT_EQ(run("/ "), "OK");
    reader->clearLog();
    reader->setBytewise(bytewise, 87us);
    // Three frames in a row stall three times each, for twice the byte budget.
    reader->pauseReaderFrames(3, {40, 120, 255}, 40ms);

    EXPECT_EQ(run("001" + blanks(250) + "/"), card);
    ASSERT_TRUE(reader->settle());
    const std::vector<omrsim::Frame> sent = framesOf(Direction::ReaderToHost);
    // Three paused frames and at least one good one. More are allowed, since byte-by-byte writing
    // on a busy machine may cost further tries.
    ASSERT_GE(sent.size(), 4u) << reader->describe();
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(sent[i].answer, 0xFD) << "paused frame " << i;
    EXPECT_TRUE(sent.back().accepted());
    for (const omrsim::Frame &frame : sent)
        EXPECT_EQ(frame.data, sent[0].data);
    // Each paused frame is asked for again once, and the rest of it is never taken for the
    // reader's handshake: the host answers exactly one poll per frame.
    const std::string hostBytes = reader->hostBytes();
    // The log was cleared after the card request and the record request contains no 55, so every
    // 55 is the host answering a poll. Taking the tail of a broken frame for a poll would make the
    // count too high.
    EXPECT_EQ(std::count(hostBytes.begin(), hostBytes.end(), '\x55'), static_cast<long>(sent.size()));
}

INSTANTIATE_TEST_SUITE_P(Writes, MidFramePauses, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &testCase) {
                             return std::string(testCase.param ? "ByteByByte" : "WholeFrames");
                         });

// How long a command keeps trying when the reader has gone quiet after a good connection.
struct SilenceCase {
    const char *name;
    std::string command; // empty: an upload of a two-line format file
    int tries;           // frame tries, each a handshake of 101 polls
};

void PrintTo(const SilenceCase &c, std::ostream *out) {
    *out << c.name;
}

class SilentReader : public Link, public testing::WithParamInterface<SilenceCase> {};

// Runs with the default budget, because the five seconds are what a user would wait. The largest
// case sends 500 x 101 = 50,500 polls in that time.
TEST_P(SilentReader, IsReportedWithinFiveSecondsAfterExactlyItsTries) {
    const SilenceCase &c = GetParam();
    // The upload's path cannot stand in the list of cases, as the folder is created in SetUp.
    const std::string command =
        c.command.empty() ? "S " + commandPath(writeFile("two.txt", "\"B/\"\n\"C/\"\n")) + "/" : c.command;
    useDefaultByteBudget();
    reader->loadDeck({"card"});
    connect();
    reader->setSilent(true);

    const auto start = Clock::now();
    EXPECT_EQ(run(command), "08");
    EXPECT_LT(Clock::now() - start, 5s);
    ASSERT_TRUE(reader->settle());
    EXPECT_EQ(reader->hostBytes(), std::string(static_cast<std::size_t>(c.tries) * 101, '\xAA'));

    reader->setSilent(false);
    reader->clearLog();
    EXPECT_EQ(run("-/"), "OK");
    ASSERT_TRUE(reader->settle());
    EXPECT_EQ(framesOf(Direction::HostToReader, "Z/").size(), 1u) << "the next command searches again";
}

// Silence ends an upload at its first line, after 301 tries. A line the reader rejects is skipped
// instead; were silence treated that way, the second line would double the polls.
INSTANTIATE_TEST_SUITE_P(Commands, SilentReader,
                         testing::Values(SilenceCase{"Plain", "B/", 300},
                                         SilenceCase{"CardRequest", "/ ", 500},
                                         SilenceCase{"Record", "001" + blanks(250) + "/", 500},
                                         SilenceCase{"UploadEndsAtItsFirstLine", "", 301}),
                         [](const testing::TestParamInfo<SilenceCase> &testCase) {
                             return std::string(testCase.param.name);
                         });

// The same 11 passes as with the tiny budget, now timed with the default one: 22 rounds of 101
// polls have to fit into five seconds.
TEST_F(Link, SearchOverTwoSilentPortsGivesUpWithinFiveSeconds) {
    omrsim::Simulator second;
    reader->setSilent(true);
    second.setSilent(true);
    usePorts(reader->devicePath(), second.devicePath());
    useDefaultByteBudget();
    const auto start = Clock::now();
    EXPECT_EQ(run("B/"), "08");
    EXPECT_LT(Clock::now() - start, 5s);
    ASSERT_TRUE(reader->settle());
    ASSERT_TRUE(second.settle());
    EXPECT_EQ(reader->hostBytes(), std::string(11 * 101, '\xAA'));
    EXPECT_EQ(second.hostBytes(), std::string(11 * 101, '\xAA'));
    const decltype(g_alerts) expected = {{kTitle, "未联机!"}};
    EXPECT_EQ(g_alerts, expected);
}

// The limit from the other side: giving up quickly on the silent first port must not make the
// search too hasty for a reader that needs 16 ms to answer. The silent port raises no box.
TEST_F(Link, ReaderAnsweringWithinSixteenMillisecondsIsFoundBehindASilentPort) {
    omrsim::Simulator silentPort;
    silentPort.setSilent(true);
    reader->setResponseDelay(16ms);
    usePorts(silentPort.devicePath(), reader->devicePath());
    useDefaultByteBudget();
    EXPECT_EQ(run("B/"), "OK");
    EXPECT_TRUE(g_alerts.empty());
    ASSERT_TRUE(reader->settle());
    // Counts acceptances and not tries, so repeats caused by the delay are allowed.
    EXPECT_EQ(acceptedCount(framesOf(Direction::HostToReader, "B/")), 1);
}

// A vanished device is not the same as a silent one: the host must not work through its 300 tries.
// The first command loses the connection, and the second finds that the port no longer opens.
TEST_F(Link, DeviceThatVanishesIsALostConnectionAtOnce) {
    connect();
    reader->vanish();
    // CPU time is measured beside elapsed time, because a loop on the dead line could end within
    // two seconds and still keep a processor busy.
    timespec cpuBefore{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuBefore);
    const auto start = Clock::now();
    EXPECT_EQ(run("B/"), "08");
    EXPECT_EQ(run("/ "), "08");
    EXPECT_LT(Clock::now() - start, 2s);
    timespec cpuAfter{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuAfter);
    // The nanosecond part can be negative, and the sum is still right: from 1.9 s to 2.1 s it is 1
    // - 0.8 = 0.2.
    const double cpuSeconds =
        double(cpuAfter.tv_sec - cpuBefore.tv_sec) + double(cpuAfter.tv_nsec - cpuBefore.tv_nsec) / 1e9;
    EXPECT_LT(cpuSeconds, 1.0) << "no spinning on the hung-up line";
    // The second command searched again and found no device to open.
    ASSERT_FALSE(g_alerts.empty());
    // The first box is about opening port 1, so nothing was reported before the new search began.
    EXPECT_EQ(g_alerts.front().second, "打开串口1失败");
    EXPECT_EQ(g_alerts.back().second, "未联机!");
}

// The reader's answer to a frame may come well after a data byte's budget: the host waits for it
// rather than sending the card request again.
TEST_F(Link, CardRequestAnsweredLateIsSentOnce) {
    setByteBudget("20");
    reader->loadDeck({"first", "second"});
    connect();
    // 60 ms is three times the byte budget. A repeated request would risk feeding the next card,
    // and this one would go unread.
    reader->answerHostFramesLate(1, 60ms);
    EXPECT_EQ(run("/ "), "OK");
    EXPECT_EQ(run("001" + blanks(6) + "/"), "first" + blanks(5));
    ASSERT_TRUE(reader->settle());
    EXPECT_EQ(framesOf(Direction::HostToReader, "/").size(), 1u);
    EXPECT_EQ(reader->cardsFed(), 1);
}

// An answer later still makes the host send the request again; the simulated reader answers the
// repeat with its pending reply instead of feeding a second card.
TEST_F(Link, CardRequestSentAgainAfterAVeryLateAnswerFeedsNoSecondCard) {
    setByteBudget("20");
    reader->loadDeck({"first", "second"});
    connect();
    // Long enough for the host to stop waiting, unlike the 60 ms above.
    reader->answerHostFramesLate(1, 400ms);
    EXPECT_EQ(run("/ "), "OK");
    EXPECT_EQ(run("001" + blanks(6) + "/"), "first" + blanks(5));
    ASSERT_TRUE(reader->settle());
    // How many repeats fit into the delay depends on timing, so just a second one is required.
    EXPECT_GE(framesOf(Direction::HostToReader, "/").size(), 2u) << "the request went out again";
    // "second" is still in the hopper, and the record read above was that of "first".
    EXPECT_EQ(reader->cardsFed(), 1);
}

} // namespace
