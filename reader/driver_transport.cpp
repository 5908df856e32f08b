#include "reader/driver_transport.h"

#include "platform/app_error.h"
#include "platform/library.h"

#include <QLibrary>

#include <algorithm>
#include <cstdio>

namespace {

LinkAlertScope::Sink &alertSink() {
    static LinkAlertScope::Sink sink;
    return sink;
}

// Receives the link library's boxes. Nothing may escape into the library.
void onLinkAlert(const char *title, const char *text) {
    try {
        const QString t = QString::fromUtf8(title ? title : "");
        const QString x = QString::fromUtf8(text ? text : "");
        if (alertSink())
            alertSink()(t, x);
        else
            std::fprintf(stderr, "scanlink: %s\n", x.toLocal8Bit().constData());
    } catch (...) {
        std::fputs("scanlink: the alert could not be shown\n", stderr);
    }
}

using AlertHandlerSetter = void (*)(void (*)(const char *, const char *));

} // namespace

LibraryTransport::LibraryTransport(DriverFunctions functions) : m_functions(functions) {}

void LibraryTransport::send(const QByteArray &command) {
    if (command.size() >= bufferSize)
        throw AppError(QStringLiteral("阅读机命令过长"));
    // The whole buffer is cleared, so a driver that reads past the string end finds NUL bytes.
    m_command.fill('\0');
    std::copy(command.cbegin(), command.cend(), m_command.begin());
    m_functions.send(m_command.data());
}

QByteArray LibraryTransport::get() {
    m_reply.fill('\0');
    m_functions.get(m_reply.data());
    // A driver that leaves no string end is cut at the buffer's end.
    m_reply.back() = '\0';
    return QByteArray(m_reply.data());
}

std::optional<DriverFunctions> bindScanlink() {
    // Kept for the whole process: QLibrary never unloads on destruction, and the link library must
    // keep its port open between runs anyway.
    static QLibrary *library = new QLibrary();
    if (!library->isLoaded()) {
        library->setFileName(libraryBesideProgram(QString::fromLatin1(outside_drivers::scanlinkFile)));
        if (!library->load())
            return std::nullopt;
    }
    DriverFunctions f;
    f.send = reinterpret_cast<OmrBufferFunction>(library->resolve(outside_drivers::scanlinkSend));
    f.get = reinterpret_cast<OmrBufferFunction>(library->resolve(outside_drivers::scanlinkGet));
    if (!f.valid())
        return std::nullopt;
    if (auto set =
            reinterpret_cast<AlertHandlerSetter>(library->resolve(outside_drivers::scanlinkAlertHandler)))
        set(&onLinkAlert);
    return f;
}

LinkAlertScope::LinkAlertScope(Sink sink) : m_previous(std::move(alertSink())) {
    alertSink() = std::move(sink);
}

LinkAlertScope::~LinkAlertScope() {
    alertSink() = std::move(m_previous);
}
