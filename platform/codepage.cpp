#include "platform/codepage.h"

#include <iconv.h>

#include <algorithm>

namespace {

// Converts all of input with one iconv descriptor; nullopt on any invalid or incomplete sequence.
std::optional<QByteArray> convert(const char *to, const char *from, const QByteArray &input) {
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    // Four output bytes per input byte cover both directions between UTF-8 and GB18030.
    QByteArray out(input.size() * 4 + 16, Qt::Uninitialized);
    char *in = const_cast<char *>(input.constData());
    std::size_t inLeft = std::size_t(input.size());
    char *outPtr = out.data();
    std::size_t outLeft = std::size_t(out.size());
    bool ok = ::iconv(cd, &in, &inLeft, &outPtr, &outLeft) != std::size_t(-1) && inLeft == 0;
    // Flush any shift state.
    ok = ok && ::iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != std::size_t(-1);
    ::iconv_close(cd);
    if (!ok)
        return std::nullopt;
    out.truncate(out.size() - qsizetype(outLeft));
    return out;
}

bool isAscii(const QByteArray &bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

namespace codepage936 {

// ASCII is itself in GB18030, byte for byte: plain cells (exam numbers, scores, codes) skip the
// converter, which would otherwise be opened and closed once per cell of a table.
std::optional<QString> decode(const QByteArray &bytes) {
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    const auto utf8 = convert("UTF-8", "GB18030", bytes);
    if (!utf8)
        return std::nullopt;
    return QString::fromUtf8(*utf8);
}

std::optional<QByteArray> encode(const QString &text) {
    // Lone surrogates have no code in any code page.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return std::nullopt;
    }
    const QByteArray utf8 = text.toUtf8();
    if (isAscii(utf8))
        return utf8;
    return convert("GB18030", "UTF-8", utf8);
}

} // namespace codepage936
