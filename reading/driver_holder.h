#pragma once

#include <QObject>

// The reader-driver holder: binds the outside reader drivers (Kvp12dll, scanusb) the first time a
// reading window needs them and keeps them for the rest of the run. Never shown; binds nothing by
// itself. The main window's exit releases the driver of the model the reader setting names.
class TFormCKOMR final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormCKOMR)
public:
    explicit TFormCKOMR(QObject *parent = nullptr);
    ~TFormCKOMR() override;

    static TFormCKOMR *instance(); // the running holder, or nullptr

    // Kvp12dll: bound when its module handle is not 0.
    bool kvp12Bound() const;
    // Releases Kvp12dll: its release function with a null argument, its get function into the
    // holder's reply buffer, then unloads it. Does nothing when it is not bound.
    void releaseKvp12();
    // Releases scanusb: its release function with "_exit" when it is bound; the library stays loaded.
    void releaseScanusb();
};
