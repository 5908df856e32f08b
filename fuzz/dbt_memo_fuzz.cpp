// The dBase memo reader on any bytes: a dBase table whose memo field points at blocks that the
// input chooses is read with the input's rest as its .dbt file, giving rows or an AppError. The
// input's first byte gives the number of records (1 to 8), the next two bytes of each record its
// block number (little-endian; 0 is no memo), the rest is the .dbt.
#include "fuzz/input_file.h"
#include "platform/app_error.h"
#include "platform/files/dbf_file.h"

#include <QByteArray>
#include <QFile>

#include <shapefil.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::size_t records = data[0] % 8 + 1;
    if (size < 1 + 2 * records)
        return 0;
    const QString table = inputFile(QStringLiteral("memo.dbf"), data, 0);
    inputFile(QStringLiteral("memo.dbt"), data + 1 + 2 * records, size - 1 - 2 * records);
    DBFHandle h = DBFCreateEx(QFile::encodeName(table).constData(), "LDID/122");
    if (!h)
        return 0;
    DBFAddNativeFieldType(h, "KH", 'C', 4, 0);
    DBFAddNativeFieldType(h, "BZ", 'M', 10, 0);
    for (std::size_t r = 0; r < records; ++r) {
        const int block = data[1 + 2 * r] | data[2 + 2 * r] << 8;
        QByteArray record = " " + QByteArray::number(int(r) + 1).rightJustified(4, '0');
        record += block == 0 ? QByteArray(10, ' ') : QByteArray::number(block).rightJustified(10, ' ');
        DBFWriteTuple(h, int(r), record.data());
    }
    DBFClose(h);
    try {
        dbf::read(table);
    } catch (const AppError &) {
    }
    return 0;
}
