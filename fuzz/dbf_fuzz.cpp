// The DBF reader on any bytes: a table with its memo file, or an AppError. The input's first two
// bytes give the length of the table; the rest after it is the memo file (.fpt).
#include "fuzz/input_file.h"
#include "platform/app_error.h"
#include "platform/files/dbf_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::size_t tableSize = std::min<std::size_t>(size - 2, std::size_t(data[0]) << 8 | data[1]);
    const QString path = inputFile(QStringLiteral("input.dbf"), data + 2, tableSize);
    inputFile(QStringLiteral("input.fpt"), data + 2 + tableSize, size - 2 - tableSize);
    try {
        dbf::read(path);
    } catch (const AppError &) {
    }
    return 0;
}
