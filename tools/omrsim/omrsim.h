// omrsim: the reader's side of the serial wire on a pseudo-terminal, for tests and for trying the
// system without a reader.
//
// A Simulator opens a pseudo-terminal and serves it on a thread of its own until it is destroyed.
// Point the link library at devicePath() (SCANLINK_COM1) and it finds a reader there: the simulator
// answers the handshake, checks and acknowledges host frames, keeps the uploaded card format, feeds
// cards from a deck on status requests, answers record reads and the test program's channel
// commands, and injects faults on request. Every byte both ways is logged with its role and frame.
//
// All member functions are safe to call from any thread while the simulator runs.
//
// Using it from a test (CMake: link omrsim_lib, and scanlink or load libscanlink.so):
//
//     omrsim::Simulator reader;                       // one per test case
//     reader.loadDeck({record1, record2});
//     setenv("SCANLINK_COM1", reader.devicePath().c_str(), 1);
//     setenv("SCANLINK_COM2", "/nonexistent/com2", 1); // never touch a real port
//     setenv("SCANLINK_BYTE_MS", "100", 1);            // waits only happen when a byte is missing
//     scanlink_reset_for_tests();                     // forget the previous case's port
//     ... OmrS / OmrG ...
//     reader.settle();                                // then look at frames(), wire(), formatLines()
//     scanlink_reset_for_tests();                     // close the port before the reader goes away
//
// The link library reads its environment whenever it searches for the reader, that is on the first
// command after scanlink_reset_for_tests() or after an exchange that ran out of tries; so several
// cases in one process each set the variables and call the reset before their first command.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace omrsim {

enum class Direction : std::uint8_t { HostToReader, ReaderToHost };

// What a byte on the wire was to the simulator.
enum class Role : std::uint8_t {
    Poll,     // 0xAA opening a handshake
    Ready,    // 0x55 answering one
    Data,     // a byte of a frame (host frame up to its terminator, or reader frame data)
    Checksum, // the frame's checksum byte
    Answer,   // the answer to a frame: 0xFF accepted, 0xFD send again, or a rejection
    Surplus,  // a further 0xAA while the simulator already waits for a host frame (ignored)
    Stray,    // anything outside the protocol: injected, or sent while the simulator is silent
};

struct WireByte {
    Direction direction;
    std::uint8_t value;
    Role role;
    int frame; // index into frames() for Data, Checksum and Answer bytes; -1 otherwise
};

struct Frame {
    Direction direction;
    // Host frame: its bytes up to and including the terminator. Reader frame: its N + 1 data bytes.
    std::string data;
    std::uint8_t checksum = 0; // as sent
    bool checksumOk = false;   // whether it matched the data
    int answer = -1;           // the byte that answered the frame, -1 while none has
    bool accepted() const { return answer == 0xFF; }
};

class Simulator {
public:
    // Opens the pseudo-terminal and starts serving it. Throws std::runtime_error when it cannot.
    Simulator();
    ~Simulator();
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    // The device to put in SCANLINK_COM1 (or SCANLINK_COM2).
    const std::string &devicePath() const;

    // --- Cards and replies --------------------------------------------------------------------
    // The deck: one card record per entry, fed one per "OK" status. Replaces the remaining cards.
    void loadDeck(std::vector<std::string> records);
    // One record per line ("\n" or "\r\n" line ends). Throws std::runtime_error when unreadable.
    void loadDeckFile(const std::string &path);
    // Statuses given to the next status requests, in order ("OK" feeds a card from the deck).
    // Once the script is used up: "OK" while the deck has cards, then "16".
    void setStatusScript(std::vector<std::string> statuses);
    // The three-digit timing-mark count answered to "r A/" (side 'A') or "r B/" (side 'B');
    // "038" at start.
    void setTimingMarks(char side, std::string count);
    // The card's channel values of a side, row after row, 38 per row, one character per value
    // (character = value + 0x20). Read back for the area of the last "I 2" command.
    void setCardValues(char side, std::string values);
    // The live channel values of a side, read back after "I 4/".
    void setLiveValues(char side, std::string values);
    // Whether the wake frame "Z/" is answered like any host frame (true at start).
    void setAnswerWakeFrame(bool answer);

    // --- Faults -------------------------------------------------------------------------------
    // Answers the next `count` host frames with `answer` instead of accepting them.
    void rejectHostFrames(int count, std::uint8_t answer = 0xFE);
    // Answers the next `count` host frames `late` later than the rest, as a busy reader may. A host
    // that gives up waiting sends the frame again; a repeated command whose reply frame the host
    // has not accepted yet is answered with that reply again, not run a second time.
    void answerHostFramesLate(int count, std::chrono::milliseconds late);
    // Sends the next `count` reader frames with a wrong checksum.
    void corruptReaderChecksums(int count);
    // A silent reader reads and logs everything and writes nothing. Ending silence forgets any
    // exchange under way.
    void setSilent(bool silent);
    // Falls silent right after the host answers the next reader frame's 0xAA.
    void silenceAfterNextReady();
    // Writes these bytes to the host at once.
    void sendStray(std::string bytes);
    // Writes these bytes to the host just before the next reader frame's 0xAA.
    void strayBeforeNextReaderFrame(std::string bytes);
    // Waits this long before answering each status request (the time a card takes to feed).
    void setFeedDelay(std::chrono::milliseconds delay);
    // Waits this long before everything it writes in answer to the host: the answer to a
    // handshake, to a frame, and the start of a reader frame (0 at start).
    void setResponseDelay(std::chrono::milliseconds delay);
    // Writes every byte on its own, `gap` after the one before (87 us is a byte on the real line),
    // instead of whole frames at once.
    void setBytewise(bool bytewise, std::chrono::microseconds gap = std::chrono::microseconds(0));
    // The next `frames` reader frames stop for `pause` before each byte whose offset is listed
    // (0 is the first data byte, N + 1 the checksum), as a reader that stalls in mid-frame does.
    void pauseReaderFrames(int frames, std::vector<std::size_t> before, std::chrono::milliseconds pause);
    // The device disappears, as an unplugged adapter does: serving stops and the pseudo-terminal
    // closes, so the host's open port hangs up. Only the log stays readable afterwards.
    void vanish();

    // --- What happened ------------------------------------------------------------------------
    // Waits until everything the host has written has been read and handled. False on time-out.
    bool settle(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    std::vector<WireByte> wire() const;
    std::vector<Frame> frames() const;
    std::string hostBytes() const;   // every byte the host sent, in order
    std::string readerBytes() const; // every byte the simulator sent, in order
    // The card format: the accepted frames from the last "B/" up to the next read request.
    std::vector<std::string> formatLines() const;
    int cardsFed() const;
    std::size_t cardsLeft() const;
    void clearLog();
    // The log as text, one frame or handshake per line, for failure messages and people.
    std::string describe() const;
    // Called on the simulator's thread whenever a frame has been answered, before the next bytes
    // are read, with nothing locked: it may set faults (setSilent, rejectHostFrames ...) that
    // then apply from the next byte on, but must not wait for the simulator (settle, vanish).
    void setFrameObserver(std::function<void(const Frame &)> observer);
    // The text of an exception that ended the serving thread; empty while it runs.
    std::string lastError() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// "AA 55 5A" for the bytes 0xAA 0x55 'Z'.
std::string hex(std::string_view bytes);

} // namespace omrsim
