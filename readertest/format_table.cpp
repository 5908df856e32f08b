#include "readertest/format_table.h"

#include "platform/codepage.h"

#include <QFile>

#include <shapefil.h>

#include <memory>

std::optional<QStringList> readFormatTable(const QString &path) {
    const QByteArray name = QFile::encodeName(path);
    std::unique_ptr<DBFInfo, void (*)(DBFHandle)> dbf(DBFOpen(name.constData(), "rb"), &DBFClose);
    if (!dbf)
        return std::nullopt;
    const int field = DBFGetFieldIndex(dbf.get(), "F");
    if (field < 0)
        return std::nullopt;
    QStringList lines;
    const int rows = DBFGetRecordCount(dbf.get());
    for (int r = 0; r < rows; ++r) {
        if (DBFIsRecordDeleted(dbf.get(), r))
            continue;
        const char *text = DBFReadStringAttribute(dbf.get(), r, field);
        const QByteArray bytes(text ? text : "");
        lines << codepage936::decode(bytes).value_or(QString::fromLatin1(bytes)).trimmed();
    }
    return lines;
}
