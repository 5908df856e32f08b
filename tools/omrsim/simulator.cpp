/*
 * Plays the reader on the master end of a pseudo-terminal, with one serving thread and a state
 * machine fed byte by byte. serve sleeps in ppoll, hands input to onByte, starts reply frames that
 * are due and writes queued output. A host frame passes from onByte through finishHostFrame to
 * onCommand, which may schedule a reader frame with its own poll, ready and answer. The public
 * methods share Impl with the thread under one mutex, and some of them poke an eventfd so that a
 * change is seen at once.
 */
#include "tools/omrsim/omrsim.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace omrsim {

namespace {

constexpr std::uint8_t kPoll = 0xAA;
constexpr std::uint8_t kReady = 0x55;
constexpr std::uint8_t kAck = 0xFF;
constexpr std::uint8_t kNak = 0xFD;
constexpr std::uint8_t kTrailer = 0x0D; // the extra data byte after a reply's N characters
constexpr std::size_t kChannels = 38;
// Limits what an unterminated frame can pile up: at 4097 bytes without a terminator the state goes
// back to Idle.
constexpr std::size_t kLongestHostFrame = 4096;

using Clock = std::chrono::steady_clock;

// XOR of the bytes, 0 for none: "B/" gives 0x42 ^ 0x2F = 0x6D. A host frame's terminator and a
// reader frame's trailing 0x0D are part of the sum.
std::uint8_t xorOf(std::string_view bytes) {
    std::uint8_t sum = 0;
    for (char c : bytes)
        sum ^= static_cast<std::uint8_t>(c);
    return sum;
}

bool isDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Cuts or pads with spaces, so that a reply has exactly the requested length: "038" fitted to 5
// gains two spaces, fitted to 2 it becomes "03".
std::string fitted(std::string text, std::size_t length) {
    text.resize(length, ' ');
    return text;
}

// Gives the index into marks, cardValues and liveValues. The setters call it before they lock, so
// a wrong letter throws with nothing changed.
int sideIndex(char side) {
    if (side == 'A' || side == 'a')
        return 0;
    if (side == 'B' || side == 'b')
        return 1;
    throw std::invalid_argument("omrsim: side must be 'A' or 'B'");
}

// The end of a host frame: "/" for commands; "/", CR, a double quote or the line's NUL for format
// lines. A NUL is part of the length field of a read request ("001 46\0/", " 001 46\0/").
bool endsHostFrame(const std::string &bytes) {
    // Needs at least one byte; onByte calls this straight after appending one.
    const char last = bytes.back();
    if (last == '/' || last == '"' || last == '\r')
        return true;
    if (last != '\0')
        return false;
    const std::size_t at = bytes.size() - 1;
    // In "001 46\0/" the NUL is at index 6 and a space at index 3, so the frame runs on to its
    // slash. Ending at the NUL would take the slash for the checksum. The next test is the same,
    // one place further on.
    if (at == 6 && isDigit(bytes[0]) && bytes[3] == ' ')
        return false;
    if (at == 7 && bytes[0] == ' ' && bytes[4] == ' ')
        return false;
    return true;
}

// Reads digits up to the first other character: from index 4, "001 46\0/" gives 46. No digit
// there, or a start past the end, gives 0.
int numberAt(const std::string &text, std::size_t from) {
    int value = 0;
    for (std::size_t i = from; i < text.size() && isDigit(text[i]); ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// Builds 60 rows of 38 values from 0 to 15, each stored as value + 0x20. Row 1, channel 10 of side
// 0 is (7 + 10) % 16 = 1, stored as 0x21; neighbouring rows and the two sides differ.
std::string defaultCardValues(int side) {
    std::string values;
    for (std::size_t row = 0; row < 60; ++row) {
        for (std::size_t channel = 0; channel < kChannels; ++channel)
            values.push_back(static_cast<char>(0x20 + (row * 7 + channel + side * 3) % 16));
    }
    return values;
}

// One row of 40 values in the same coding; side 1 is shifted by 5, so its channel 12 is (12 + 5) %
// 16 = 1.
std::string defaultLiveValues(int side) {
    std::string values;
    for (std::size_t channel = 0; channel < 40; ++channel)
        values.push_back(static_cast<char>(0x20 + (channel + side * 5) % 16));
    return values;
}

} // namespace

std::string hex(std::string_view bytes) {
    std::string text;
    char cell[4];
    for (char c : bytes) {
        // Without the cast a byte from 0x80 up could be sign-extended and print as more than two
        // digits; the cell has room for a space, two digits and the NUL.
        std::snprintf(cell, sizeof cell, text.empty() ? "%02X" : " %02X", static_cast<unsigned char>(c));
        text += cell;
    }
    return text;
}

// What the serving thread and the public methods share. Apart from the descriptors, the path, the
// thread handle and the condition variable, the mutex guards the fields once the thread runs.
// Member functions other than serve, run and poke expect the caller to hold it.
struct Simulator::Impl {
    // Idle waits for a host poll, and the two Host states take in its frame. ReaderScheduled waits
    // for sendAt, ReaderWaitReady for the host's 0x55 and ReaderWaitAnswer for its 0xFF or 0xFD. A
    // host poll in one of the Reader states switches to HostFrame.
    enum class State { Idle, HostFrame, HostChecksum, ReaderScheduled, ReaderWaitReady, ReaderWaitAnswer };

    int master = -1;
    int slave = -1; // held open so the pseudo-terminal lives while the host closes and reopens it
    // An eventfd polled beside master, so that poke can end a sleep early.
    int wake = -1;
    std::string path;
    std::thread thread;
    bool stopping = false;

    mutable std::mutex mutex;
    std::condition_variable changed;

    // Cards and replies.
    std::deque<std::string> deck;
    std::deque<std::string> script;
    // The card fed last; record reads return it until the next "OK" replaces it.
    std::string card;
    int fed = 0;
    std::array<std::string, 2> marks{"038", "038"};
    std::array<std::string, 2> cardValues{defaultCardValues(0), defaultCardValues(1)};
    std::array<std::string, 2> liveValues{defaultLiveValues(0), defaultLiveValues(1)};
    bool answerWake = true;
    bool valueMode = false; // after "I 2"/"I 4": the "001 L" reads return channel values
    bool live = false;
    // The rows for card values, counted from 1, with the last one included.
    int areaFirst = 1;
    int areaLast = 1;
    // True from an accepted "B/" until a status, timing-mark or record request.
    bool collecting = false;
    std::vector<std::string> format;

    // Faults.
    int rejectCount = 0;
    std::uint8_t rejectAnswer = 0xFE;
    int lateCount = 0;
    std::chrono::milliseconds lateBy{0};
    int corruptCount = 0;
    bool silent = false;
    bool silenceAfterReady = false;
    std::string strayNow;
    std::string strayBeforeFrame;
    std::chrono::milliseconds feedDelay{0};
    std::chrono::milliseconds responseDelay{0};
    bool bytewise = false;
    std::chrono::microseconds byteGap{0};
    int pausedFrames = 0;
    std::vector<std::size_t> pauseBefore;
    std::chrono::milliseconds pauseLength{0};

    // Bytes waiting for their time to be written, in order.
    struct Outgoing {
        Clock::time_point due;
        std::string bytes;
    };
    std::deque<Outgoing> output;

    // The exchange under way.
    State state = State::Idle;
    std::string incoming;
    // Indices of the latest frame each way; they are valid only as long as frames is not cleared.
    int hostFrame = -1;
    int readerFrame = -1;
    std::string outgoing; // the N + 1 data bytes of the pending reader frame
    // Kept after the frame has started, because a repeated command checks it again.
    Clock::time_point sendAt;
    // The last accepted command whose reply frame the host has not accepted yet. A host that did
    // not see the command's 0xFF in time sends the command again; like a reader that keeps its
    // reply until it is taken, the simulator answers the repeat with that reply instead of running
    // the command twice (a second card request would feed, and lose, a second card).
    std::string unansweredCommand;

    // Log.
    std::vector<WireByte> wire;
    std::vector<Frame> frames;
    std::vector<Frame> answered; // frames to hand to the observer after the lock is released
    std::function<void(const Frame &)> observer;
    // Counts finished passes of serve, which lets settle tell that a new one has run.
    std::uint64_t rounds = 0;
    bool lastRoundQuiet = false;
    Clock::time_point lastInput = Clock::now();
    std::string error;

    void logIn(std::uint8_t value, Role role, int frame = -1) {
        wire.push_back({Direction::HostToReader, value, role, frame});
    }

    // Logs at once and writes later, so the log keeps the order of the protocol whatever delays
    // are set.
    void send(const std::string &bytes, Role role, int frame = -1) {
        for (char c : bytes)
            wire.push_back({Direction::ReaderToHost, static_cast<std::uint8_t>(c), role, frame});
        emit(bytes, responseDelay);
    }

    // Queues bytes to be written `wait` after those queued before them (or after now).
    void queueAfter(std::string bytes, Clock::duration wait) {
        // Counting from the last entry keeps the order: behind an entry due in 300 ms, a wait of
        // 50 ms means 350 ms from now.
        Clock::time_point base = Clock::now();
        if (!output.empty())
            base = std::max(base, output.back().due);
        output.push_back({base + wait, std::move(bytes)});
    }

    // Queues a piece of the reader's output: whole, or byte by byte with the byte gap between.
    void emit(const std::string &bytes, Clock::duration wait) {
        if (!bytewise) {
            queueAfter(bytes, wait);
            return;
        }
        // Only the first byte takes the wait. With a wait of 10 ms and a gap of 87 us, three bytes
        // fall due after 10, 10.087 and 10.174 ms.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            queueAfter(bytes.substr(i, 1), i == 0 ? wait : Clock::duration(byteGap));
    }

    void writeDue() {
        const Clock::time_point now = Clock::now();
        // Stops at the first entry that is not due, so a later entry cannot overtake it.
        while (!output.empty() && output.front().due <= now) {
            writeAll(output.front().bytes);
            output.pop_front();
        }
    }

    void sendByte(std::uint8_t value, Role role, int frame = -1) {
        send(std::string(1, char(value)), role, frame);
    }

    // Writes to the non-blocking master and polls for room when it is full. Up to 50 waits of 100
    // ms are allowed for the whole call, so a host that does not read ends the serving after about
    // 5 s. The mutex stays held meanwhile.
    void writeAll(const std::string &bytes) {
        std::size_t done = 0;
        int waits = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                throw std::runtime_error(std::string("omrsim: write failed: ") + std::strerror(errno));
            if (++waits > 50)
                throw std::runtime_error("omrsim: the host does not read");
            pollfd p{master, POLLOUT, 0};
            poll(&p, 1, 100);
        }
    }

    // Stores a copy, so the observer can use it unlocked even if the log is cleared in between.
    void queueAnswered(int index) { answered.push_back(frames[static_cast<std::size_t>(index)]); }

    // Starts a new host frame from whichever state called for it. hostFrame stays -1 until a first
    // byte comes, so a poll with nothing after it adds no frame.
    void answerHandshake(std::uint8_t value) {
        logIn(value, Role::Poll);
        sendByte(kReady, Role::Ready);
        state = State::HostFrame;
        incoming.clear();
        hostFrame = -1;
    }

    void onByte(std::uint8_t value) {
        lastInput = Clock::now();
        // The state machine does not see these bytes, but lastInput has moved, so settle still
        // notices them.
        if (silent) {
            logIn(value, Role::Stray);
            return;
        }
        switch (state) {
        case State::Idle:
            if (value == kPoll)
                answerHandshake(value);
            else
                logIn(value, Role::Stray);
            return;
        case State::HostFrame:
            // Only before the first byte; inside a frame 0xAA is ordinary data.
            if (incoming.empty() && value == kPoll) {
                logIn(value, Role::Surplus);
                return;
            }
            if (incoming.empty()) {
                // The entry is made now so that the data bytes can be logged with its index;
                // finishHostFrame fills in the text and the checksum.
                frames.push_back({Direction::HostToReader, {}, 0, false, -1});
                hostFrame = static_cast<int>(frames.size()) - 1;
            }
            incoming.push_back(static_cast<char>(value));
            logIn(value, Role::Data, hostFrame);
            if (endsHostFrame(incoming))
                state = State::HostChecksum;
            else if (incoming.size() > kLongestHostFrame)
                state = State::Idle; // no terminator in sight: not a frame of ours
            return;
        case State::HostChecksum:
            finishHostFrame(value);
            return;
        case State::ReaderScheduled:
        case State::ReaderWaitReady:
        case State::ReaderWaitAnswer:
            onByteDuringReaderFrame(value);
            return;
        }
    }

    void onByteDuringReaderFrame(std::uint8_t value) {
        // unansweredCommand is left as it is, so a new frame that repeats the command gets the
        // same reply.
        if (value == kPoll) {
            // The host has given up on the reader frame and starts a frame of its own.
            answerHandshake(value);
            return;
        }
        if (state == State::ReaderWaitReady && value == kReady) {
            logIn(value, Role::Ready);
            sendReaderFrameBody();
            return;
        }
        if (state == State::ReaderWaitAnswer && (value == kAck || value == kNak)) {
            logIn(value, Role::Answer, readerFrame);
            frames[static_cast<std::size_t>(readerFrame)].answer = value;
            queueAnswered(readerFrame);
            // 0xFF forgets the command, so the same text later counts as a new request. 0xFD
            // begins again with the poll; outgoing is still there, and the resent frame gets its
            // own entry in the log.
            if (value == kAck) {
                state = State::Idle;
                unansweredCommand.clear();
            } else {
                startReaderFrame();
            }
            return;
        }
        logIn(value, Role::Stray);
    }

    // Completes the log entry, chooses and sends the answer, and goes on to the command only when
    // that answer is 0xFF.
    void finishHostFrame(std::uint8_t checksum) {
        Frame &frame = frames[static_cast<std::size_t>(hostFrame)];
        frame.data = incoming;
        frame.checksum = checksum;
        frame.checksumOk = checksum == xorOf(incoming);
        logIn(checksum, Role::Checksum, hostFrame);
        state = State::Idle;
        const bool wakeFrame = incoming == "Z/";
        if (wakeFrame && !answerWake) {
            // The observer hears of the frame all the same, with its answer still at -1.
            queueAnswered(hostFrame);
            return;
        }
        std::uint8_t answer = frame.checksumOk ? kAck : kNak;
        // The injected answer replaces the checksum's verdict, and a frame with a wrong checksum
        // uses up the count as well.
        if (rejectCount > 0) {
            --rejectCount;
            answer = rejectAnswer;
        }
        frame.answer = answer;
        if (lateCount > 0) {
            --lateCount;
            wire.push_back({Direction::ReaderToHost, answer, Role::Answer, hostFrame});
            // Later output queues behind this byte, so the poll of the reply cannot go out before
            // the late answer.
            emit(std::string(1, static_cast<char>(answer)), responseDelay + lateBy);
        } else {
            sendByte(answer, Role::Answer, hostFrame);
        }
        queueAnswered(hostFrame);
        if (answer != kAck)
            return;
        // A repeat is recognised by its exact text. An accepted wake frame takes the other way and
        // drops the remembered command.
        if (!wakeFrame && incoming == unansweredCommand) {
            repeatReaderFrame();
            return;
        }
        unansweredCommand.clear();
        if (wakeFrame)
            return;
        onCommand(incoming);
        // The state was set to Idle above, so another state here means that onCommand scheduled a
        // reply. Commands without a reply are not remembered.
        if (state != State::Idle)
            unansweredCommand = incoming;
    }

    // The reply of the unanswered command again, as it was, once its feed time has passed.
    void repeatReaderFrame() {
        // sendAt is still that of the first request: with a feed delay of 500 ms and a repeat
        // after 200 ms, serve starts the frame 300 ms later.
        state = State::ReaderScheduled;
        if (Clock::now() >= sendAt)
            startReaderFrame();
    }

    // The script goes first, then the deck decides. An "OK" from either replaces the card and
    // counts as fed; with an empty deck the card becomes empty text, which reads return as spaces.
    // Other statuses leave the card and the deck alone.
    std::string nextStatus() {
        std::string status;
        if (!script.empty()) {
            status = script.front();
            script.pop_front();
        } else {
            status = deck.empty() ? "16" : "OK";
        }
        if (status == "OK") {
            card.clear();
            if (!deck.empty()) {
                card = deck.front();
                deck.pop_front();
            }
            ++fed;
        }
        return status;
    }

    // Live values ignore the area. For card values, rows 2 to 3 start at character 38 and cover
    // 76. A last row before the first, or a start past the data, yields nothing, and the result is
    // then padded to the length with spaces.
    std::string channelValues(int side, std::size_t length) const {
        if (live)
            return fitted(liveValues[static_cast<std::size_t>(side)], length);
        const std::string &all = cardValues[static_cast<std::size_t>(side)];
        const std::size_t from = static_cast<std::size_t>(std::max(areaFirst, 1) - 1) * kChannels;
        const std::size_t rows = static_cast<std::size_t>(std::max(areaLast - areaFirst + 1, 0));
        return fitted(from < all.size() ? all.substr(from, rows * kChannels) : std::string(), length);
    }

    // Sorts an accepted frame by its first characters. Status, timing-mark and record requests
    // schedule a reader frame and return; what remains only changes the read mode or the stored
    // format. The command holds at least its terminator, so command[0] exists.
    void onCommand(const std::string &command) {
        const char first = command[0];
        if (first == '/') {
            collecting = false;
            // After a status request the reads return card text again, until another "I" command.
            valueMode = false;
            scheduleReaderFrame(nextStatus(), 2, feedDelay);
            return;
        }
        if (first == 'r' && command.size() == 4 && command[3] == '/') {
            collecting = false;
            const bool sideA = command[2] == 'A' || command[2] == 'a';
            scheduleReaderFrame(marks[sideA ? 0 : 1], 3, {});
            return;
        }
        // "001 46\0/" has 8 bytes and its length starts at index 4, so the reply has 46 characters
        // before the 0x0D.
        if (isDigit(first) && command.size() >= 8 && command[3] == ' ') {
            collecting = false;
            const auto length = static_cast<std::size_t>(numberAt(command, 4));
            scheduleReaderFrame(valueMode ? channelValues(0, length) : card, length, {});
            return;
        }
        // The leading space moves the offsets by one and selects side 1 for channel values; for
        // card text both forms return the same record.
        if (first == ' ' && command.size() >= 9 && command[4] == ' ') {
            collecting = false;
            const auto length = static_cast<std::size_t>(numberAt(command, 5));
            scheduleReaderFrame(valueMode ? channelValues(1, length) : card, length, {});
            return;
        }
        if (command.rfind("I 4", 0) == 0) {
            valueMode = true;
            live = true;
        } else if (command.rfind("I 2 ", 0) == 0 && command.size() >= 14) {
            valueMode = true;
            live = false;
            areaFirst = numberAt(command, 4);
            areaLast = numberAt(command, 11);
        }
        // Starts the format afresh with this line. While collecting, the "I" commands handled
        // above are stored too, but "-/" is not.
        if (command == "B/") {
            collecting = true;
            format.assign(1, command);
        } else if (collecting && command != "-/") {
            format.push_back(command);
        }
    }

    // Fixes the reply now, so later changes to the settings do not touch it: "OK" becomes three
    // data bytes with the 0x0D. Without a delay the poll is queued at once; otherwise serve starts
    // the frame when sendAt has passed.
    void scheduleReaderFrame(const std::string &reply, std::size_t length, std::chrono::milliseconds delay) {
        outgoing = fitted(reply, length);
        outgoing.push_back(static_cast<char>(kTrailer));
        sendAt = Clock::now() + delay;
        state = State::ReaderScheduled;
        if (delay.count() <= 0)
            startReaderFrame();
    }

    // Sends only the poll; the body waits for the host's 0x55. Injected bytes go out ahead of it
    // once and are then gone.
    void startReaderFrame() {
        if (!strayBeforeFrame.empty()) {
            send(strayBeforeFrame, Role::Stray);
            strayBeforeFrame.clear();
        }
        sendByte(kPoll, Role::Poll);
        state = State::ReaderWaitReady;
    }

    void sendReaderFrameBody() {
        if (silenceAfterReady) {
            silenceAfterReady = false;
            silent = true;
            // Bytes not yet written are dropped as well. The state can stay, since a silent
            // simulator does not act on it and setSilent(false) resets it.
            output.clear();
            return;
        }
        std::uint8_t checksum = xorOf(outgoing);
        bool ok = true;
        if (corruptCount > 0) {
            --corruptCount;
            // XOR with a non-zero value always changes the sum: 0x6D becomes 0x37. outgoing is
            // untouched, so a resend can be correct.
            checksum ^= 0x5A;
            ok = false;
        }
        frames.push_back({Direction::ReaderToHost, outgoing, checksum, ok, -1});
        readerFrame = static_cast<int>(frames.size()) - 1;
        for (char c : outgoing)
            wire.push_back({Direction::ReaderToHost, static_cast<std::uint8_t>(c), Role::Data, readerFrame});
        wire.push_back({Direction::ReaderToHost, checksum, Role::Checksum, readerFrame});
        const std::string bytes = outgoing + static_cast<char>(checksum);
        std::vector<std::size_t> cuts;
        if (pausedFrames > 0) {
            --pausedFrames;
            for (std::size_t at : pauseBefore) {
                if (at > 0 && at < bytes.size())
                    cuts.push_back(at);
            }
        }
        // Sends the pieces between the cuts. For 4 bytes with a cut at 2, the first two go after
        // responseDelay and the other two pauseLength later.
        std::size_t from = 0;
        Clock::duration wait = responseDelay;
        for (std::size_t at : cuts) {
            emit(bytes.substr(from, at - from), wait);
            from = at;
            wait = pauseLength;
        }
        emit(bytes.substr(from), wait);
        state = State::ReaderWaitAnswer;
    }

    // How long the serving thread may sleep: until the next byte is due or a scheduled reader
    // frame starts, at most 200 ms.
    timespec pollTimeout() const {
        const Clock::time_point now = Clock::now();
        Clock::time_point until = now + std::chrono::milliseconds(200);
        // A silent simulator does not start the frame, so a sendAt in the past would give a
        // time-out of 0 again and again and keep the thread spinning.
        if (state == State::ReaderScheduled && !silent)
            until = std::min(until, sendAt);
        if (!output.empty())
            until = std::min(until, output.front().due);
        // A time already past becomes 0, so ppoll returns at once; 200 ms become 0 s and 200000000
        // ns.
        const auto ns =
            std::max<long long>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(until - now).count());
        return {static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
    }

    // Each pass locks once to work out the time-out and once to do the work. It sleeps between the
    // two with nothing locked, which is when the public methods get their turn.
    void serve() {
        std::uint8_t buffer[4096];
        for (;;) {
            timespec timeout{};
            {
                std::lock_guard lock(mutex);
                if (stopping)
                    return;
                timeout = pollTimeout();
            }
            // revents start at 0, so after an interrupted ppoll the pass simply finds nothing to
            // read.
            pollfd fds[2] = {{master, POLLIN, 0}, {wake, POLLIN, 0}};
            if (ppoll(fds, 2, &timeout, nullptr) < 0 && errno != EINTR)
                throw std::runtime_error(std::string("omrsim: poll failed: ") + std::strerror(errno));
            if (fds[1].revents & POLLIN) {
                std::uint64_t count = 0;
                // Reading resets the counter; left alone, the eventfd would stay readable and
                // ppoll would no longer sleep.
                [[maybe_unused]] ssize_t ignored = read(wake, &count, sizeof count);
            }
            std::vector<Frame> done;
            std::function<void(const Frame &)> notify;
            {
                std::lock_guard lock(mutex);
                if (stopping)
                    return;
                // Held back during silence; setSilent pokes the thread, which then sends them.
                if (!strayNow.empty() && !silent) {
                    send(strayNow, Role::Stray);
                    strayNow.clear();
                }
                ssize_t n = 0;
                if (fds[0].revents & POLLIN) {
                    n = read(master, buffer, sizeof buffer);
                    for (ssize_t i = 0; i < n; ++i)
                        onByte(buffer[i]);
                }
                // Comes after the input, so a host poll read in this pass cancels the scheduled
                // frame before it starts.
                if (state == State::ReaderScheduled && !silent && Clock::now() >= sendAt)
                    startReaderFrame();
                // Comes last, so bytes without a delay leave in the pass that queued them.
                writeDue();
                ++rounds;
                lastRoundQuiet = n <= 0;
                // Taken under the lock and used after its release: an observer that calls a setter
                // would otherwise lock a mutex its own thread already holds.
                done.swap(answered);
                notify = observer;
            }
            changed.notify_all();
            if (notify) {
                for (const Frame &frame : done)
                    notify(frame);
            }
        }
    }

    // An exception that left the thread function would end the process. It is kept as text
    // instead, and the notification lets a waiting settle see it.
    void run() noexcept {
        try {
            serve();
        } catch (const std::exception &e) {
            std::lock_guard lock(mutex);
            error = e.what();
        } catch (...) {
            std::lock_guard lock(mutex);
            error = "omrsim: unknown failure";
        }
        changed.notify_all();
    }

    // Pokes that come before the thread wakes add up in the counter and are cleared by a single
    // read.
    void poke() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t ignored = write(wake, &one, sizeof one);
    }
};

// Opens both ends and the eventfd before the thread starts. The destructor does not run when a
// constructor throws, so each failure path closes what is open by then.
Simulator::Simulator() : d(std::make_unique<Impl>()) {
    d->master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (d->master < 0)
        throw std::runtime_error(std::string("omrsim: no pseudo-terminal: ") + std::strerror(errno));
    char name[256];
    if (grantpt(d->master) != 0 || unlockpt(d->master) != 0 || ptsname_r(d->master, name, sizeof name) != 0) {
        close(d->master);
        throw std::runtime_error("omrsim: cannot set up the pseudo-terminal");
    }
    d->path = name;
    // Raw from the start, so that nothing is echoed or translated before the host sets the line up.
    termios tio{};
    if (tcgetattr(d->master, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(d->master, TCSANOW, &tio);
    }
    // With a blocking master, a write to a full line could hang with the mutex held, and the limit
    // in writeAll would not apply.
    fcntl(d->master, F_SETFL, fcntl(d->master, F_GETFL) | O_NONBLOCK);
    d->slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    d->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (d->slave < 0 || d->wake < 0) {
        if (d->slave >= 0)
            close(d->slave);
        if (d->wake >= 0)
            close(d->wake);
        close(d->master);
        throw std::runtime_error("omrsim: cannot open the pseudo-terminal's device");
    }
    d->thread = std::thread([impl = d.get()] { impl->run(); });
}

// Sets the flag, wakes the thread and joins it before closing, so the thread does not poll closed
// descriptors. After vanish the thread is already joined and both ends are -1, which leaves only
// the eventfd.
Simulator::~Simulator() {
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->poke();
    if (d->thread.joinable())
        d->thread.join();
    close(d->wake);
    if (d->slave >= 0)
        close(d->slave);
    if (d->master >= 0)
        close(d->master);
}

// Needs no lock, because the path is set before the thread starts and not changed later.
const std::string &Simulator::devicePath() const {
    return d->path;
}

void Simulator::loadDeck(std::vector<std::string> records) {
    std::lock_guard lock(d->mutex);
    d->deck.assign(std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
}

// Reads the whole file before loadDeck takes the lock, so a file that cannot be opened leaves the
// old deck in place. An empty line becomes an empty record.
void Simulator::loadDeckFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("omrsim: cannot read the deck " + path);
    std::vector<std::string> records;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        records.push_back(line);
    }
    loadDeck(std::move(records));
}

// Replaces what is left of the old script; an empty list leaves the statuses to the deck.
void Simulator::setStatusScript(std::vector<std::string> statuses) {
    std::lock_guard lock(d->mutex);
    d->script.assign(statuses.begin(), statuses.end());
}

void Simulator::setTimingMarks(char side, std::string count) {
    const int index = sideIndex(side);
    std::lock_guard lock(d->mutex);
    d->marks[static_cast<std::size_t>(index)] = std::move(count);
}

void Simulator::setCardValues(char side, std::string values) {
    const int index = sideIndex(side);
    std::lock_guard lock(d->mutex);
    d->cardValues[static_cast<std::size_t>(index)] = std::move(values);
}

void Simulator::setLiveValues(char side, std::string values) {
    const int index = sideIndex(side);
    std::lock_guard lock(d->mutex);
    d->liveValues[static_cast<std::size_t>(index)] = std::move(values);
}

void Simulator::setAnswerWakeFrame(bool answer) {
    std::lock_guard lock(d->mutex);
    d->answerWake = answer;
}

// Replaces a count still running instead of adding to it; 0 ends the fault.
void Simulator::rejectHostFrames(int count, std::uint8_t answer) {
    std::lock_guard lock(d->mutex);
    d->rejectCount = count;
    d->rejectAnswer = answer;
}

void Simulator::answerHostFramesLate(int count, std::chrono::milliseconds late) {
    std::lock_guard lock(d->mutex);
    d->lateCount = count;
    d->lateBy = late;
}

void Simulator::corruptReaderChecksums(int count) {
    std::lock_guard lock(d->mutex);
    d->corruptCount = count;
}

// Going silent discards unwritten output. Ending it sets Idle, so leftover bytes of a broken frame
// are logged as stray until the next 0xAA.
void Simulator::setSilent(bool silent) {
    {
        std::lock_guard lock(d->mutex);
        d->silent = silent;
        if (silent)
            d->output.clear();
        else
            d->state = Impl::State::Idle;
    }
    d->poke();
}

void Simulator::silenceAfterNextReady() {
    std::lock_guard lock(d->mutex);
    d->silenceAfterReady = true;
}

// Only stores the bytes; the serving thread sends them when it wakes, behind output already
// queued.
void Simulator::sendStray(std::string bytes) {
    {
        std::lock_guard lock(d->mutex);
        d->strayNow += bytes;
    }
    d->poke();
}

void Simulator::strayBeforeNextReaderFrame(std::string bytes) {
    std::lock_guard lock(d->mutex);
    d->strayBeforeFrame += bytes;
}

// A reader frame already scheduled keeps its start time.
void Simulator::setFeedDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(d->mutex);
    d->feedDelay = delay;
}

void Simulator::setResponseDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(d->mutex);
    d->responseDelay = delay;
}

void Simulator::setBytewise(bool bytewise, std::chrono::microseconds gap) {
    std::lock_guard lock(d->mutex);
    d->bytewise = bytewise;
    d->byteGap = gap;
}

// The offsets have to ascend, because the frame is cut from front to back and each piece starts
// where the last one ended. A resent frame counts as another frame.
void Simulator::pauseReaderFrames(int frames, std::vector<std::size_t> before,
                                  std::chrono::milliseconds pause) {
    std::lock_guard lock(d->mutex);
    d->pausedFrames = frames;
    d->pauseBefore = std::move(before);
    d->pauseLength = pause;
}

// Joins before closing, as the destructor does, and marks both ends with -1 so that they are not
// closed twice. The eventfd stays open, so methods that poke still have a descriptor.
void Simulator::vanish() {
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->poke();
    if (d->thread.joinable())
        d->thread.join();
    if (d->slave >= 0)
        close(d->slave);
    if (d->master >= 0)
        close(d->master);
    d->slave = d->master = -1;
}

bool Simulator::settle(std::chrono::milliseconds timeout) {
    // Quiet means: a round found nothing to read, nothing waits to be written, and nothing has come
    // for a few milliseconds (the pseudo-terminal hands written bytes over asynchronously).
    constexpr auto kQuietFor = std::chrono::milliseconds(5);
    const auto deadline = Clock::now() + timeout;
    std::unique_lock lock(d->mutex);
    for (;;) {
        if (!d->error.empty())
            return false;
        // The lock is released below because the thread needs it to finish a pass; a higher number
        // then shows that one has.
        const std::uint64_t round = d->rounds;
        lock.unlock();
        d->poke();
        lock.lock();
        // After vanish no further pass comes, so this returns false at the deadline.
        if (!d->changed.wait_until(lock, deadline, [&] { return d->rounds > round || !d->error.empty(); }))
            return false;
        if (d->lastRoundQuiet && d->output.empty() && Clock::now() - d->lastInput >= kQuietFor)
            return true;
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.lock();
    }
}

// Returns a copy, which the caller can walk through while the thread goes on logging.
std::vector<WireByte> Simulator::wire() const {
    std::lock_guard lock(d->mutex);
    return d->wire;
}

std::vector<Frame> Simulator::frames() const {
    std::lock_guard lock(d->mutex);
    return d->frames;
}

std::string Simulator::hostBytes() const {
    std::lock_guard lock(d->mutex);
    std::string bytes;
    for (const WireByte &b : d->wire) {
        if (b.direction == Direction::HostToReader)
            bytes.push_back(static_cast<char>(b.value));
    }
    return bytes;
}

// Bytes are logged when they are queued, so those still waiting for their time are included.
std::string Simulator::readerBytes() const {
    std::lock_guard lock(d->mutex);
    std::string bytes;
    for (const WireByte &b : d->wire) {
        if (b.direction == Direction::ReaderToHost)
            bytes.push_back(static_cast<char>(b.value));
    }
    return bytes;
}

std::vector<std::string> Simulator::formatLines() const {
    std::lock_guard lock(d->mutex);
    return d->format;
}

int Simulator::cardsFed() const {
    std::lock_guard lock(d->mutex);
    return d->fed;
}

std::size_t Simulator::cardsLeft() const {
    std::lock_guard lock(d->mutex);
    return d->deck.size();
}

// The indices would point into an emptied list, so they are reset and an exchange under way is
// dropped. Cards, faults and the stored format stay.
void Simulator::clearLog() {
    std::lock_guard lock(d->mutex);
    d->wire.clear();
    d->frames.clear();
    d->hostFrame = d->readerFrame = -1;
    if (d->state != Impl::State::Idle)
        d->state = Impl::State::Idle;
}

std::string Simulator::describe() const {
    std::lock_guard lock(d->mutex);
    std::string text;
    int shown = -1;
    for (const WireByte &b : d->wire) {
        const bool host = b.direction == Direction::HostToReader;
        const char *arrow = host ? "host>" : "<sim ";
        if (b.frame >= 0 && b.role == Role::Data) {
            // The first data byte prints the whole frame and the others are skipped. A host frame
            // still coming in shows no bytes, since its text is filled in at the checksum.
            if (b.frame == shown)
                continue;
            shown = b.frame;
            const Frame &f = d->frames[static_cast<std::size_t>(b.frame)];
            text += std::string(arrow) + " frame " + std::to_string(b.frame) + ": " + hex(f.data) + "\n";
            continue;
        }
        const char *role = "";
        switch (b.role) {
        case Role::Poll:
            role = "poll";
            break;
        case Role::Ready:
            role = "ready";
            break;
        case Role::Data:
            role = "data";
            break;
        case Role::Checksum:
            role = "checksum";
            break;
        case Role::Answer:
            role = "answer";
            break;
        case Role::Surplus:
            role = "surplus";
            break;
        case Role::Stray:
            role = "stray";
            break;
        }
        char line[64];
        std::snprintf(line, sizeof line, "%s %s %02X\n", arrow, role, b.value);
        text += line;
    }
    return text;
}

// serve works on its own copy of the function, so replacing the observer does not destroy one that
// is being called.
void Simulator::setFrameObserver(std::function<void(const Frame &)> observer) {
    std::lock_guard lock(d->mutex);
    d->observer = std::move(observer);
}

std::string Simulator::lastError() const {
    std::lock_guard lock(d->mutex);
    return d->error;
}

} // namespace omrsim
