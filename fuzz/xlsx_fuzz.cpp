// The .xlsx reader on any bytes: a sheet, its names, or an AppError; never a crash, a hang or
// memory without bound.
#include "fuzz/input_file.h"
#include "platform/app_error.h"
#include "platform/files/spreadsheet_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString path = inputFile(QStringLiteral("input.xlsx"), data, size);
    try {
        spreadsheet::sheetNames(path);
        spreadsheet::readXlsx(path);
    } catch (const AppError &) {
    }
    return 0;
}
