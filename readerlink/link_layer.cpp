#include "readerlink/link_layer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace scanlink {

namespace {

constexpr unsigned char kWakeFrame[] = {'Z', '/', 0x75};
constexpr long kWriteBudgetMs = 5000; // the longest one byte may take to leave

timespec now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

timespec addMs(timespec t, double ms) {
    const long long total = t.tv_nsec + static_cast<long long>(ms * 1e6);
    t.tv_sec += static_cast<time_t>(total / 1000000000LL);
    t.tv_nsec = static_cast<long>(total % 1000000000LL);
    return t;
}

bool before(const timespec &a, const timespec &b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

timespec earlier(const timespec &a, const timespec &b) {
    return before(a, b) ? a : b;
}

// Time left until `deadline`; false when none is left.
bool remaining(const timespec &deadline, timespec *left) {
    const timespec t = now();
    long long ns = (deadline.tv_sec - t.tv_sec) * 1000000000LL + (deadline.tv_nsec - t.tv_nsec);
    if (ns <= 0)
        return false;
    left->tv_sec = static_cast<time_t>(ns / 1000000000LL);
    left->tv_nsec = static_cast<long>(ns % 1000000000LL);
    return true;
}

constexpr short kHangUp = POLLHUP | POLLERR | POLLNVAL;

bool isTransient(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// The device hung up or failed: close it, so that every exchange on it is lost at once.
void loseLine() {
    omrClosePort();
    linkState().lineLost = true;
}

// The reader sent a byte: the operation gets its whole patience again.
void heard() {
    LinkState &s = linkState();
    s.patienceEnd = addMs(now(), s.patienceMs);
}

const char *portPath(int n) {
    const char *name = n == 1 ? "SCANLINK_COM1" : "SCANLINK_COM2";
    const char *value = std::getenv(name);
    if (value != nullptr && *value != '\0')
        return value;
    return n == 1 ? "/dev/ttyS0" : "/dev/ttyS1";
}

double byteBudgetFromEnvironment() {
    const char *value = std::getenv("SCANLINK_BYTE_MS");
    if (value == nullptr || *value == '\0')
        return 20.0;
    char *end = nullptr;
    const double ms = std::strtod(value, &end);
    if (end == value || *end != '\0' || !(ms >= 0.0) || ms > 60000.0)
        return 20.0;
    return ms;
}

void alertWithPort(const char *format, int n) {
    char text[64];
    std::snprintf(text, sizeof text, format, n);
    showAlert("错误信息", text);
}

// 115200 baud, 8 data bits, mark parity, one stop bit, fully raw, no flow control.
bool configureLine(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return false;
    cfmakeraw(&tio);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    tio.c_cflag &= ~(CSIZE | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | PARENB | PARODD | CMSPAR | CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (cfsetispeed(&tio, B115200) != 0 || cfsetospeed(&tio, B115200) != 0)
        return false;
    if (tcsetattr(fd, TCSANOW, &tio) == 0)
        return true;
    // Some drivers take every setting but parity (pseudo-terminals, some USB adapters), and the C
    // library reports that as a failure. Such a line still carries the protocol's bytes.
    termios applied{};
    if (tcgetattr(fd, &applied) != 0)
        return false;
    return (applied.c_cflag & CSIZE) == CS8 && cfgetospeed(&applied) == B115200 &&
           (applied.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0 &&
           (applied.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP)) == 0 &&
           (applied.c_oflag & OPOST) == 0;
}

} // namespace

LinkState &linkState() {
    static LinkState state;
    return state;
}

void showAlert(const char *title, const char *text) {
    const scanlink_alert_handler handler = linkState().alertHandler;
    if (handler != nullptr)
        handler(title, text);
    else
        std::fprintf(stderr, "scanlink: %s%s%s\n", title, *title != '\0' ? ": " : "", text);
}

void omrStartPatience(double ms) {
    LinkState &s = linkState();
    s.patienceMs = ms;
    s.patienceEnd = addMs(now(), ms);
}

bool omrPatienceSpent() {
    timespec left{};
    return !remaining(linkState().patienceEnd, &left);
}

void omrClosePort() {
    LinkState &s = linkState();
    if (s.omrPortHandle >= 0) {
        ioctl(s.omrPortHandle, TIOCNXCL);
        close(s.omrPortHandle);
    }
    s.omrPortHandle = -1;
    s.inputPos = s.inputLen = 0;
}

bool omrOpenPort(int n) {
    LinkState &s = linkState();
    omrClosePort();
    s.lineLost = false;
    const int fd = open(portPath(n), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        alertWithPort("打开串口%d失败", n);
        return false;
    }
    // Not shared: later opens of the device fail while the library holds it.
    ioctl(fd, TIOCEXCL);
    if (!configureLine(fd)) {
        ioctl(fd, TIOCNXCL);
        close(fd);
        alertWithPort("设置串口%d失败", n);
        return false;
    }
    // Bytes the reader sent before are stale. Output needs no flush: every byte is drained as it
    // is written, and on a pseudo-terminal a flush of output would discard bytes the other side
    // has not read yet.
    tcflush(fd, TCIFLUSH);
    s.omrPortHandle = fd;
    return true;
}

// Up to 8001 write attempts, which wait for room in the output queue up to the write budget and the
// operation's patience, then a flush that waits until the byte has left.
void omrPutByte(unsigned char byte) {
    LinkState &s = linkState();
    const int fd = s.omrPortHandle;
    if (fd < 0)
        return;
    timespec deadline{};
    bool haveDeadline = false;
    for (int attempt = 0; attempt < kByteWriteAttempts; ++attempt) {
        const ssize_t n = write(fd, &byte, 1);
        if (n == 1)
            break;
        if (n < 0 && !isTransient(errno)) {
            loseLine();
            return;
        }
        if (!haveDeadline) {
            deadline = earlier(addMs(now(), kWriteBudgetMs), s.patienceEnd);
            haveDeadline = true;
        }
        timespec left{};
        if (!remaining(deadline, &left))
            break; // the missing byte shows up as a wrong checksum or a missing answer
        pollfd p{fd, POLLOUT, 0};
        if (ppoll(&p, 1, &left, nullptr) > 0 && (p.revents & kHangUp) != 0) {
            loseLine();
            return;
        }
    }
    if (tcdrain(fd) != 0 && !isTransient(errno))
        loseLine();
}

// Up to 1001 read attempts, which wait for a byte up to the byte budget and the operation's
// patience. Once the patience is spent one attempt stands for all: the others would find nothing
// either, and waiting for them is what made a silent reader cost minutes.
int omrGetByte() {
    LinkState &s = linkState();
    if (s.inputPos < s.inputLen)
        return s.input[s.inputPos++];
    const int fd = s.omrPortHandle;
    if (fd < 0)
        return kNoByte;
    timespec deadline{};
    bool haveDeadline = false;
    bool hungUp = false;
    for (int attempt = 0; attempt < kByteReadAttempts; ++attempt) {
        const ssize_t n = read(fd, s.input, sizeof s.input);
        if (n > 0) {
            s.inputLen = static_cast<std::size_t>(n);
            s.inputPos = 1;
            heard();
            return s.input[0];
        }
        // A hung-up line reads as empty (or fails) at once, for ever: the device is gone.
        if ((n < 0 && !isTransient(errno)) || hungUp) {
            loseLine();
            return kNoByte;
        }
        if (omrPatienceSpent())
            break;
        if (s.byteBudgetMs <= 0.0)
            continue; // no budget: attempts that never wait
        if (!haveDeadline) {
            deadline = earlier(addMs(now(), s.byteBudgetMs), s.patienceEnd);
            haveDeadline = true;
        }
        timespec left{};
        if (!remaining(deadline, &left))
            break;
        pollfd p{fd, POLLIN, 0};
        // Bytes that came before a hang-up are still read by the next attempt.
        if (ppoll(&p, 1, &left, nullptr) > 0 && (p.revents & kHangUp) != 0)
            hungUp = true;
    }
    return kNoByte;
}

bool omrCallReader() {
    const LinkState &s = linkState();
    for (int attempt = 0; attempt < kHandshakeAttempts; ++attempt) {
        // A port that failed to open, or whose line was lost, has no handle.
        if (s.omrPortHandle < 0)
            return false;
        omrPutByte(omrPoll);
        if (omrGetByte() == omrReady)
            return true;
    }
    return false;
}

bool omrAnswerReader() {
    if (omrGetByte() != omrPoll)
        return false;
    omrPutByte(omrReady);
    return true;
}

bool omrConnect() {
    LinkState &s = linkState();
    s.omrConnected = 0;
    s.byteBudgetMs = byteBudgetFromEnvironment();
    for (s.omrTries = 0; s.omrTries < kSearchPasses; ++s.omrTries) {
        for (int port = 1; port <= 2; ++port) {
            // A port that failed to open has no handle, so its handshake fails at once.
            omrOpenPort(port);
            // Each port of each pass may wait a while, so a reader on the second port is still
            // found after a silent first one.
            omrStartPatience(std::max(kSearchPatienceMs, s.byteBudgetMs));
            if (omrCallReader()) {
                for (unsigned char byte : kWakeFrame)
                    omrPutByte(byte);
                s.omrConnected = 1;
                return true;
            }
        }
    }
    showAlert("错误信息", "未联机!");
    return false;
}

bool omrSendFrame(std::string_view frame, int tries) {
    LinkState &s = linkState();
    for (int attempt = 0; attempt < tries && !s.lineLost; ++attempt) {
        if (!omrCallReader())
            continue;
        s.omrChecksum = 0;
        for (char c : frame) {
            const auto byte = static_cast<unsigned char>(c);
            omrPutByte(byte);
            s.omrChecksum ^= byte;
        }
        omrPutByte(s.omrChecksum);
        const double budget = s.byteBudgetMs;
        if (budget > 0.0)
            s.byteBudgetMs = std::max(budget, kAnswerWaitMs);
        const int answer = omrGetByte();
        s.byteBudgetMs = budget;
        if (answer == omrAck)
            return true;
    }
    return false;
}

bool omrReceiveFrame(int n, int tries) {
    LinkState &s = linkState();
    if (n < 0 || static_cast<std::size_t>(n) >= kWorkSize)
        return false; // the frame would not fit the work buffer
    omrStartPatience(kReplyPatienceMs);
    for (int attempt = 0; attempt < tries && !s.lineLost; ++attempt) {
        if (!omrAnswerReader())
            continue;
        s.omrChecksum = 0;
        // Every byte of the frame and its checksum is read, each with its own wait, also after one
        // that did not come: a reader that paused goes on sending.
        int missing = 0;
        for (int i = 0; i <= n; ++i) {
            int byte = omrGetByte();
            if (byte == kNoByte) {
                ++missing;
                byte = '#';
            }
            s.omrWork[i] = static_cast<char>(byte);
            s.omrChecksum ^= static_cast<unsigned char>(byte);
        }
        s.omrWork[n] = '\0';
        const int checksum = omrGetByte();
        // A byte that never came must not pass as data, even when the checksum happens to match.
        if (missing == 0 && checksum != kNoByte && static_cast<unsigned char>(checksum) == s.omrChecksum) {
            omrPutByte(omrAck);
            return true;
        }
        if (checksum == kNoByte)
            ++missing;
        // The bytes a pause held back are still owed: take them before asking for the frame again,
        // so that they are not mistaken for the reader's next 0xAA and the frame is read whole on
        // the next try.
        for (; missing > 0 && !s.lineLost; --missing) {
            if (omrGetByte() == kNoByte)
                break;
        }
        omrPutByte(omrNak);
    }
    return false;
}

} // namespace scanlink
