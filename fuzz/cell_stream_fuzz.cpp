// The program's side of the pipe from xlsread: any bytes a damaged reading program could write are
// decoded or refused.
#include "platform/files/cell_stream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    cellstream::Decoder decoder;
    std::size_t cells = 0;
    decoder.onSheetName = [&](const QString &) { ++cells; };
    decoder.onCell = [&](std::uint32_t, std::uint32_t, const QString &) { ++cells; };
    decoder.onNumber = [&](std::uint32_t, std::uint32_t, double, std::uint32_t) { ++cells; };
    decoder.onFormula = [&](std::uint32_t, std::uint32_t, cellstream::Formula) { ++cells; };
    decoder.onFailure = [&](cellstream::Failure, std::int32_t) { ++cells; };
    // In pieces, as a pipe hands them over: the first byte says where to cut.
    const std::size_t cut = size > 0 ? data[0] % (size + 1) : 0;
    const char *bytes = reinterpret_cast<const char *>(data);
    if (decoder.feed(bytes, qsizetype(cut)))
        decoder.feed(bytes + cut, qsizetype(size - cut));
    return 0;
}
