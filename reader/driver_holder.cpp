/*
 * Loads two driver libraries on demand, hands out their functions and shuts them down. CKloadDll
 * and usbloadll both go through bind, which ends with all three functions resolved or with the
 * driver unbound. The newest holder registers itself in g_holder, where instance finds it. Release
 * differs between the two: Kvp12dll is unloaded and can be bound again, while scanusb stays bound.
 */
#include "reader/driver_holder.h"

#include "platform/library.h"

#include <QLibrary>

namespace {
TFormCKOMR *g_holder = nullptr;
}

struct TFormCKOMR::Driver {
    QLibrary library; // loaded while the driver is bound
    DriverFunctions functions;
    OmrBufferFunction release = nullptr;
    bool bound() const { return library.isLoaded() && functions.valid() && release; }
};

TFormCKOMR::TFormCKOMR(QObject *parent)
    : QObject(parent), m_dde(std::make_unique<Driver>()), m_usb(std::make_unique<Driver>()) {
    setObjectName(QStringLiteral("FormCKOMR"));
    g_holder = this;
}

TFormCKOMR::~TFormCKOMR() {
    // A holder built later has already replaced the pointer, and destroying this one must not
    // clear it.
    if (g_holder == this)
        g_holder = nullptr;
}

TFormCKOMR *TFormCKOMR::instance() {
    return g_holder;
}

bool TFormCKOMR::bind(Driver &driver, const char *file, const char *send, const char *get,
                      const char *release) {
    if (driver.bound())
        return true;
    driver.library.setFileName(libraryBesideProgram(QString::fromLatin1(file)));
    if (!driver.library.load())
        return false;
    driver.functions.send = reinterpret_cast<OmrBufferFunction>(driver.library.resolve(send));
    driver.functions.get = reinterpret_cast<OmrBufferFunction>(driver.library.resolve(get));
    driver.release = reinterpret_cast<OmrBufferFunction>(driver.library.resolve(release));
    if (driver.bound())
        return true;
    // A driver without all three functions is not used at all.
    driver.functions = {};
    driver.release = nullptr;
    driver.library.unload();
    return false;
}

bool TFormCKOMR::CKloadDll() {
    return bind(*m_dde, outside_drivers::kvp12File, outside_drivers::kvp12Send, outside_drivers::kvp12Get,
                outside_drivers::kvp12Release);
}

bool TFormCKOMR::usbloadll() {
    return bind(*m_usb, outside_drivers::scanusbFile, outside_drivers::scanusbSend,
                outside_drivers::scanusbGet, outside_drivers::scanusbRelease);
}

bool TFormCKOMR::kvp12Bound() const {
    return m_dde->bound();
}

bool TFormCKOMR::scanusbBound() const {
    return m_usb->bound();
}

// The result is a copy of raw function pointers, so it must not be called after releaseKvp12 has
// unloaded the library.
DriverFunctions TFormCKOMR::kvp12Functions() const {
    return m_dde->bound() ? m_dde->functions : DriverFunctions{};
}

DriverFunctions TFormCKOMR::scanusbFunctions() const {
    return m_usb->bound() ? m_usb->functions : DriverFunctions{};
}

void TFormCKOMR::releaseKvp12() {
    if (!m_dde->bound())
        return;
    m_dde->release(nullptr);
    m_ddeReply.fill('\0');
    m_dde->functions.get(m_ddeReply.data());
    // A reply that fills all 1001 bytes is cut to 1000, so ddeReply finds a string end.
    m_ddeReply.back() = '\0';
    // Nothing may call into the library once it is unloaded.
    m_dde->functions = {};
    m_dde->release = nullptr;
    m_dde->library.unload();
}

void TFormCKOMR::releaseScanusb() {
    if (!m_usb->bound())
        return;
    // A writable array of the full minimum size, since the function takes a non-const buffer; the
    // bytes after the text are zero.
    char command[outside_drivers::minimumBuffer] = "_exit";
    m_usb->release(command);
}

QByteArray TFormCKOMR::ddeReply() const {
    return QByteArray(m_ddeReply.data());
}
