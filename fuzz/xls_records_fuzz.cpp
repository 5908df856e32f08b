// The workbook records xlsread reads itself (compound file, shared strings, number formats, cells
// and formula results, strings continued over several records), on any bytes, in this process and
// without the child process of fuzz_xls, so that many more inputs run a second.
#include "platform/files/xlsread/biff_workbook.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const biff::Workbook book(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    std::size_t seen = 0;
    for (int sheet = 0; sheet < std::min<qsizetype>(book.sheetNames().size(), 4); ++sheet)
        book.cells(sheet, [&](const biff::Cell &cell) {
            seen += std::size_t(cell.text.size()) + std::size_t(book.style(cell.xf).digits);
        });
    return seen == std::size_t(-1);
}
