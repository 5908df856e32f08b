// The .xls reader on any bytes: FreeXL runs in the child process xlsread, so whatever it does, the
// reader gives a sheet or an AppError and the fuzzing process goes on. The number formats that
// xlsread reads itself are read here in the fuzzing process too, where a fault shows.
#include "fuzz/input_file.h"
#include "platform/app_error.h"
#include "platform/files/spreadsheet_reader.h"
#include "platform/files/xlsread/biff_formats.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    ::setenv("TESSARINE_BINDIR", TESS_BIN_DIR, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    biff::paddedCells(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)),
                      QStringLiteral("Sheet1"));
    const QString path = inputFile(QStringLiteral("input.xls"), data, size);
    try {
        spreadsheet::readXls(path);
    } catch (const AppError &) {
    }
    return 0;
}
