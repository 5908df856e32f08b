#pragma once

#include "reader/outside_drivers.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <optional>

// The bound send and get functions of a reader driver, the only way the reading windows talk to a
// reader. The link library, the outside drivers and the tests' scripted transports all stand behind
// it.
class DriverTransport {
public:
    virtual ~DriverTransport() = default;
    // Runs a command (text without its string end).
    virtual void send(const QByteArray &command) = 0;
    // The driver's reply to the last command: the text up to its first NUL byte.
    virtual QByteArray get() = 0;
};

// A driver's send and get functions.
struct DriverFunctions {
    OmrBufferFunction send = nullptr;
    OmrBufferFunction get = nullptr;
    bool valid() const { return send && get; }
};

// A transport over a loaded library's functions. Commands go out from a command buffer and replies
// come into a reply buffer of their own, both far larger than any command or reply of the reading
// loops, because the link library writes its reply back over the command buffer.
class LibraryTransport final : public DriverTransport {
public:
    explicit LibraryTransport(DriverFunctions functions);

    void send(const QByteArray &command) override;
    QByteArray get() override;

    static constexpr int bufferSize = 2048;

private:
    DriverFunctions m_functions;
    std::array<char, bufferSize> m_command{};
    std::array<char, bufferSize> m_reply{};
};

// Binds the serial model's link library (libscanlink.so beside the program) and its send and get
// functions. The library is loaded at most once and never unloaded, so its connection and open port
// carry over from one run to the next. nullopt when the library or a function is missing.
std::optional<DriverFunctions> bindScanlink();

// Where the link library's own message boxes go: while an instance lives, to its sink (title empty
// when the box has no caption of its own); otherwise to standard error.
class LinkAlertScope {
public:
    using Sink = std::function<void(const QString &title, const QString &text)>;
    explicit LinkAlertScope(Sink sink);
    ~LinkAlertScope();
    LinkAlertScope(const LinkAlertScope &) = delete;
    LinkAlertScope &operator=(const LinkAlertScope &) = delete;

private:
    Sink m_previous;
};
