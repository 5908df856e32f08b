#pragma once

#include "reader/driver_transport.h"

#include <QByteArray>
#include <QObject>

#include <array>

#include <memory>

class QLibrary;

// The reader-driver holder: binds the outside reader drivers (Kvp12dll, scanusb) the first time a
// reading window needs them and keeps them for the rest of the run. Never shown; binds nothing by
// itself. The main window's exit releases the driver of the model the reader setting names
// (releaseReaderDriver in app/driver_release.h), through releaseKvp12 and releaseScanusb.
class TFormCKOMR final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormCKOMR)
public:
    explicit TFormCKOMR(QObject *parent = nullptr);
    ~TFormCKOMR() override;

    static TFormCKOMR *instance(); // the running holder, or nullptr

    // Binds Kvp12dll (libKvp12dll.so beside the program) unless it is bound. A library that is
    // missing or lacks one of its three functions is not kept, so the next read tries again.
    // Returns whether the driver is bound.
    bool CKloadDll();
    // Binds scanusb (libscanusb.so beside the program) the same way.
    bool usbloadll();

    // Kvp12dll: bound when its module handle is not 0.
    bool kvp12Bound() const;
    bool scanusbBound() const;
    // Send and get of a bound driver; invalid when it is not bound.
    DriverFunctions kvp12Functions() const;
    DriverFunctions scanusbFunctions() const;

    // Releases Kvp12dll: its release function with a null argument, its get function into the
    // holder's reply buffer, then unloads it. Does nothing when it is not bound.
    void releaseKvp12();
    // Releases scanusb: its release function with "_exit" when it is bound; the library stays loaded.
    void releaseScanusb();

    // What Kvp12dll's get left in the reply buffer at its release.
    QByteArray ddeReply() const;

private:
    struct Driver;
    static bool bind(Driver &driver, const char *file, const char *send, const char *get,
                     const char *release);

    std::unique_ptr<Driver> m_dde; // Kvp12dll
    std::unique_ptr<Driver> m_usb; // scanusb
    std::array<char, 1001> m_ddeReply{};
};
