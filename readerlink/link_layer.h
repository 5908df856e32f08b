// The serial link to the reader: the port search over COM1 and COM2, single-byte moves with
// bounded waits, and the two frame shapes (host frame, reader frame) with their handshakes, XOR
// checksums, answer bytes and try limits. One connection per process, kept in global state.
#pragma once

#include <cstddef>
#include <ctime>
#include <string_view>

#include "readerlink/scanlink.h"

namespace scanlink {

inline constexpr unsigned char omrPoll = 0xAA;  // the sender wants to send a frame
inline constexpr unsigned char omrReady = 0x55; // answer to omrPoll: go ahead
inline constexpr unsigned char omrAck = 0xFF;   // frame accepted
inline constexpr unsigned char omrNak = 0xFD;   // host only: the reader frame's checksum was wrong
inline constexpr int kNoByte = -1;              // what a byte read yields when nothing arrived

inline constexpr int kByteReadAttempts = 1001;
inline constexpr int kByteWriteAttempts = 8001;
inline constexpr int kHandshakeAttempts = 101;
inline constexpr int kSearchPasses = 11;
inline constexpr int kPlainTries = 300;
inline constexpr int kReadTries = 500;
inline constexpr int kUploadLineTries = 301;

inline constexpr std::size_t kWorkSize = 2001; // the longest command with an appended "/" and its end
inline constexpr std::size_t kInputQueue = 1024;

// How long an operation waits for a reader that sends nothing. Every byte move waits at most its
// own budget, but once an operation has heard nothing for this long its remaining attempts are made
// without waiting, so a silent reader costs a bounded time while every try and handshake count
// stays exact. A byte from the reader gives the operation its full patience again.
inline constexpr double kFramePatienceMs = 1500.0; // host frames of one command
inline constexpr double kReplyPatienceMs = 3000.0; // a reader frame, which may wait for a card feed
// How long the reader's answer to a host frame may take, at least. A late answer must not make the
// host send the frame again: a reader takes a repeated card request as a new one and feeds a card.
inline constexpr double kAnswerWaitMs = 250.0;
// One handshake of the port search, on one port in one pass; at least the byte budget.
inline constexpr double kSearchPatienceMs = 60.0;

struct LinkState {
    int omrPortHandle = -1; // the open port, -1 for none
    int omrConnected = 0;   // 1 after a successful port search until an exchange runs out of tries
    int omrTries = 0;
    unsigned char omrChecksum = 0;
    char omrWork[kWorkSize] = {};  // the command being run; a reader frame is received into it
    char omrReply[kWorkSize] = {}; // the last reply
    // Bytes already taken from the port but not yet consumed, so a frame is read with a few
    // system calls instead of one per byte. Emptied whenever the port is opened or closed.
    unsigned char input[kInputQueue] = {};
    std::size_t inputPos = 0;
    std::size_t inputLen = 0;
    double byteBudgetMs = 20.0;
    double patienceMs = kFramePatienceMs;
    timespec patienceEnd{}; // when the operation under way stops waiting for the reader
    // The port hung up or failed (the device is gone): every exchange on it is lost at once.
    bool lineLost = false;
    scanlink_alert_handler alertHandler = nullptr;
};

LinkState &linkState();

// Shows one of the library's message boxes through the installed handler or on standard error.
void showAlert(const char *title, const char *text);

// Starts an operation that waits at most `ms` of silence for the reader.
void omrStartPatience(double ms);
// Whether the operation has waited its whole patience without hearing from the reader.
bool omrPatienceSpent();

bool omrOpenPort(int n);
void omrClosePort();
void omrPutByte(unsigned char byte);
int omrGetByte(); // the byte, or kNoByte when none arrived within the byte budget
bool omrCallReader();
bool omrAnswerReader();
bool omrConnect();
// Sends `frame` (its bytes up to and including the terminator) as a host frame.
bool omrSendFrame(std::string_view frame, int tries);
// Receives a reader frame of n + 1 data bytes into omrWork; on success omrWork holds the n reply
// bytes followed by a string end.
bool omrReceiveFrame(int n, int tries);

} // namespace scanlink
