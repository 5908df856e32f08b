/*
 * Holds the table of reader models and moves the chosen one in and out of the database.
 * saveReaderSetting stores the library name that readerModelLibrary finds for a model, with its id
 * and the speed, and readReaderSetting returns those three values. readPathFor then turns the name
 * into a reading loop, so the stored name, not the id, decides how cards are read.
 */
#include "reader/omr_setting.h"

#include "data/dataset.h"
#include "data/sql.h"
#include "data/tdm.h"

const QList<ReaderModel> &readerModels() {
    // Each id must equal its position in the list, because readerModelLibrary uses the id as an
    // index.
    static const QList<ReaderModel> models = {
        {0, QStringLiteral("KV-&P10/12        (全自动PCI总线型)"), QStringLiteral("Kvp12dll.dll"),
         QStringLiteral("KVP")},
        {1, QStringLiteral("KV-&Q10/12        (半自动PCI总线型)"), QStringLiteral("scanq.dll"),
         QStringLiteral("KVQ")},
        {2, QStringLiteral("KV-&S10/12        (全自动串口型)"), QStringLiteral("scanlink.dll"),
         QStringLiteral("KVS")},
        {3, QStringLiteral("KV-S&U10/12       (增强双口型)"), QStringLiteral("scanusb.dll"),
         QStringLiteral("KVSU")},
        {4, QStringLiteral("KV-&W10/12       (双面复读型)"), QStringLiteral("scanw.dll"),
         QStringLiteral("KVW")},
        {5, QStringLiteral("KV-&Y10/12       (单面复读型)"), QStringLiteral("scany.dll"),
         QStringLiteral("KVY")},
    };
    return models;
}

QString readerModelLibrary(int model) {
    const auto &models = readerModels();
    return models.value(model >= 0 && model < models.size() ? model : 0).library;
}

ReadPath readPathFor(const QString &omrDllName) {
    // The name is upper-cased here, so the literals below must be in capitals: " scanlink.dll "
    // matches "SCANLINK.DLL".
    const QString name = omrDllName.trimmed().toUpper();
    if (name.isEmpty())
        return ReadPath::NotSet;
    if (name == QLatin1String("SCANLINK.DLL"))
        return ReadPath::Scanlink;
    if (name == QLatin1String("KVP12DLL.DLL"))
        return ReadPath::Kvp12;
    if (name == QLatin1String("SCANUSB.DLL"))
        return ReadPath::Scanusb;
    return ReadPath::None;
}

ReaderSetting readReaderSetting() {
    QSqlQuery q = sql::exec(Tdm::instance().sysdb(), QStringLiteral("SELECT omrlx, omrID, speed FROM OMRLX"));
    ReaderSetting s;
    // Without a row the defaults of ReaderSetting stand: empty name, model 0, speed 1.
    if (q.next()) {
        s.omrDllName = q.value(0).toString().trimmed();
        s.model = q.value(1).toInt();
        s.speed = q.value(2).toInt();
    }
    return s;
}

void saveReaderSetting(Dataset &omrlx, int model, int speed) {
    if (!omrlx.isOpen())
        omrlx.open();
    if (omrlx.rowCount() == 0) {
        omrlx.append();
    } else {
        omrlx.first();
        omrlx.edit();
    }
    omrlx.setValue(QStringLiteral("omrlx"), readerModelLibrary(model));
    omrlx.setValue(QStringLiteral("omrID"), model);
    omrlx.setValue(QStringLiteral("speed"), speed);
    omrlx.post();
}
