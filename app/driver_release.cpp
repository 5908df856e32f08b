/*
 * Picks which reader driver to let go of at program end. The stored model name is read, normalised
 * and compared with two known names; any other name releases nothing.
 */
#include "app/driver_release.h"

#include "data/tdm.h"
#include "reader/driver_holder.h"

ReaderDriverOps ReaderDriverOps::of(TFormCKOMR *holder) {
    if (!holder)
        return {};
    // The lambdas keep the bare holder pointer, so the holder must outlive these calls.
    return {[holder] { return holder->kvp12Bound(); }, [holder] { holder->releaseKvp12(); },
            [holder] { holder->releaseScanusb(); }};
}

QString readerModelKey(const QString &storedModel) {
    return storedModel.trimmed().toUpper();
}

void releaseReaderDriver(const QString &storedModel, const ReaderDriverOps &ops) {
    const QString model = readerModelKey(storedModel);
    try {
        if (model == QLatin1String("KVP12DLL.DLL")) {
            // Each call is tested first, since calling an empty std::function throws.
            if (ops.kvp12Bound && ops.kvp12Bound() && ops.releaseKvp12)
                ops.releaseKvp12();
        } else if (model == QLatin1String("SCANUSB.DLL")) {
            if (ops.releaseScanusb)
                ops.releaseScanusb();
        }
    } catch (...) {
        // A driver that fails while letting go must not keep the program from ending.
    }
}

void releaseReaderDriverOnExit(Tdm &dm, const ReaderDriverOps &ops) {
    dm.Omrlx->close();
    dm.Omrlx->open();
    const QString model = dm.Omrlx->text(QStringLiteral("omrlx"));
    releaseReaderDriver(model, ops);
    dm.Omrlx->close();
}
