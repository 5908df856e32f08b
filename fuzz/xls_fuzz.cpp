// The .xls reader on any bytes: FreeXL runs in the child process xlsread, so whatever it does, the
// reader gives a sheet or an AppError and the fuzzing process goes on. The records that xlsread
// reads itself (number formats, shared strings, cells, formula results) are read here in the
// fuzzing process too, where a fault shows.
#include "fuzz/input_file.h"
#include "platform/app_error.h"
#include "platform/files/spreadsheet_reader.h"
#include "platform/files/xlsread/biff_workbook.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    ::setenv("TESSARINE_BINDIR", TESS_BIN_DIR, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const biff::Workbook book(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    // A few sheets: xlsread reads one, and many sheets may share the same records.
    for (int sheet = 0; sheet < std::min<qsizetype>(book.sheetNames().size(), 4); ++sheet) {
        std::size_t cells = 0;
        book.cells(sheet, [&](const biff::Cell &cell) {
            cells += std::size_t(cell.text.size()) + book.style(cell.xf).digits;
        });
    }
    const QString path = inputFile(QStringLiteral("input.xls"), data, size);
    try {
        spreadsheet::readXls(path);
    } catch (const AppError &) {
    }
    return 0;
}
