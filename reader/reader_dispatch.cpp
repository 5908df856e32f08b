/*
 * Takes a read request from the stored library name to a finished reading run. readCards picks the
 * path, has bindReaderDriver obtain the send and get functions, and runs a ReaderSession over a
 * LibraryTransport built on them. The P10/12 and SU10/12 drivers come from the running TFormCKOMR,
 * which must exist by then, while the link library is bound directly. An empty result means that
 * no session was run.
 */
#include "reader/reader_dispatch.h"

#include "platform/app_error.h"
#include "reader/driver_holder.h"
#include "reader/omr_setting.h"

namespace {

void plainMessage(ReaderEvents &events, const QString &text) {
    events.show({ReaderMessage::Icon::None, QStringLiteral("提示信息"), text});
}

TFormCKOMR &holder() {
    TFormCKOMR *h = TFormCKOMR::instance();
    if (!h)
        throw AppError(QStringLiteral("阅读机驱动程序管理对象不存在"));
    return *h;
}

} // namespace

std::optional<BoundDriver> bindReaderDriver(ReadPath path, ReaderEvents &events,
                                            const ReaderMessage &linkFailure) {
    BoundDriver bound;
    switch (path) {
    case ReadPath::NotSet:
    // Nothing is shown here: readCards reports NotSet itself before calling, and None is meant to
    // do nothing.
    case ReadPath::None:
        return std::nullopt;
    case ReadPath::Scanlink:
        if (const auto link = bindScanlink()) {
            bound.functions = *link;
            return bound;
        }
        events.show(linkFailure);
        return std::nullopt;
    case ReadPath::Kvp12:
        bound.driver = ReaderDriver::Kvp12;
        // An already bound driver is reused without another load. After a failed load the message
        // is shown, and the test below then ends the attempt.
        if (!holder().kvp12Bound() && !holder().CKloadDll())
            plainMessage(events, QStringLiteral("The device drive function error"));
        if (!holder().kvp12Bound())
            return std::nullopt;
        bound.functions = holder().kvp12Functions();
        return bound;
    case ReadPath::Scanusb:
        bound.driver = ReaderDriver::Scanusb;
        if (!holder().scanusbBound() && !holder().usbloadll())
            plainMessage(events, QStringLiteral("Dll function not found"));
        if (!holder().scanusbBound())
            return std::nullopt;
        bound.functions = holder().scanusbFunctions();
        return bound;
    }
    return std::nullopt;
}

std::optional<ReadingOutcome> readCards(const ReadRequest &request, RecordHandler &handler,
                                        ReaderEvents &events, ReaderSession::Sleep sleep) {
    const ReadPath path = readPathFor(request.omrDllName);
    if (path == ReadPath::NotSet) {
        events.show({ReaderMessage::Icon::Information, QStringLiteral("提示信息"),
                     QStringLiteral("请先选择阅读机类型，再进行读卡")});
        return std::nullopt;
    }
    const auto bound = bindReaderDriver(path, events,
                                        {ReaderMessage::Icon::None, QStringLiteral("提示信息"),
                                         QStringLiteral("The device drive function error")});
    // No message is needed here, because bindReaderDriver has already shown one for a driver that
    // failed to bind.
    if (!bound)
        return std::nullopt;
    // The session works through this transport, so it is declared first and outlives the session.
    LibraryTransport transport(bound->functions);
    ReaderSession session(transport, events);
    // An empty function leaves the session's own pause in place.
    if (sleep)
        session.setSleep(std::move(sleep));
    return session.run({request.window, bound->driver, request.formatName, request.omrSpeed}, handler);
}
