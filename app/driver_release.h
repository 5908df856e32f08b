#pragma once

#include <QString>

#include <functional>

class Tdm;
class TFormCKOMR;

// What the exit needs of the reader-driver holder, as calls so the choice can be checked on its own.
struct ReaderDriverOps {
    std::function<bool()> kvp12Bound;
    std::function<void()> releaseKvp12;
    std::function<void()> releaseScanusb;

    // The calls of the running holder; all empty (nothing to release) when there is none.
    static ReaderDriverOps of(TFormCKOMR *holder);
};

// The model key the exit compares: the stored driver name trimmed and in upper case, so
// "Kvp12dll.dll" as the reader setting stores it matches "KVP12DLL.DLL".
QString readerModelKey(const QString &storedModel);

// Releases the driver of the model the reader setting names, and only that one: Kvp12dll when it is
// bound, scanusb always (its release acts only when bound). Errors raised while releasing are
// ignored, so the exit goes on.
void releaseReaderDriver(const QString &storedModel, const ReaderDriverOps &ops);

// Re-reads the reader setting (the data module's Omrlx, closed and reopened so it is current),
// releases that model's driver and closes Omrlx again. Raises DbError when the setting cannot be read.
void releaseReaderDriverOnExit(Tdm &dm, const ReaderDriverOps &ops);
