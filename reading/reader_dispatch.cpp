/*
 * Turns a read request into one run of the card reader. The stored library name selects a read
 * path, the path supplies the driver's functions, and those are wrapped in a transport and a
 * session that feeds the handler. A path that cannot be bound ends before any session exists.
 */
#include "reading/reader_dispatch.h"

#include "platform/app_error.h"
#include "reading/driver_holder.h"
#include "reading/omr_setting.h"

namespace {

void plainMessage(ReaderEvents &events, const QString &text) {
    events.show({ReaderMessage::Icon::None, QStringLiteral("提示信息"), text});
}

// Throws when no holder exists, so the callers can use the result without a null check.
TFormCKOMR &holder() {
    TFormCKOMR *h = TFormCKOMR::instance();
    if (!h)
        throw AppError(QStringLiteral("阅读机驱动程序管理对象不存在"));
    return *h;
}

} // namespace

std::optional<ReadingOutcome> readCards(const ReadRequest &request, RecordHandler &handler,
                                        ReaderEvents &events, ReaderSession::Sleep sleep) {
    DriverFunctions functions;
    ReaderDriver driver = ReaderDriver::Scanlink;
    switch (readPathFor(request.omrDllName)) {
    case ReadPath::NotSet:
        events.show({ReaderMessage::Icon::Information, QStringLiteral("提示信息"),
                     QStringLiteral("请先选择阅读机类型，再进行读卡")});
        return std::nullopt;
    case ReadPath::None:
        return std::nullopt;
    case ReadPath::Scanlink:
        if (const auto bound = bindScanlink()) {
            functions = *bound;
        } else {
            plainMessage(events, QStringLiteral("The device drive function error"));
            return std::nullopt;
        }
        break;
    case ReadPath::Kvp12:
        driver = ReaderDriver::Kvp12;
        // Loading is tried when the driver is not bound yet. The message reports a failed load,
        // but the bound state tested next decides whether the run goes on.
        if (!holder().kvp12Bound() && !holder().CKloadDll())
            plainMessage(events, QStringLiteral("The device drive function error"));
        if (!holder().kvp12Bound())
            return std::nullopt;
        functions = holder().kvp12Functions();
        break;
    case ReadPath::Scanusb:
        driver = ReaderDriver::Scanusb;
        if (!holder().scanusbBound() && !holder().usbloadll())
            plainMessage(events, QStringLiteral("Dll function not found"));
        if (!holder().scanusbBound())
            return std::nullopt;
        functions = holder().scanusbFunctions();
        break;
    }

    // Transport and session are locals, so they last exactly as long as the run.
    LibraryTransport transport(functions);
    ReaderSession session(transport, events);
    // An empty function leaves the session's own sleep in place.
    if (sleep)
        session.setSleep(std::move(sleep));
    return session.run({request.window, driver, request.formatName, request.omrSpeed}, handler);
}
