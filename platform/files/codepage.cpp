#include "platform/files/codepage.h"

#include <iconv.h>

#include <algorithm>

namespace {

// One iconv descriptor per direction and thread, opened on first use and kept: opening one costs
// far more than converting a cell, and tables are converted cell by cell.
class Converter {
public:
    Converter(const char *to, const char *from) : m_cd(::iconv_open(to, from)) {}
    ~Converter() {
        if (valid())
            ::iconv_close(m_cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // All of input; nullopt on any invalid or incomplete sequence.
    std::optional<QByteArray> convert(const QByteArray &input) {
        if (!valid())
            return std::nullopt;
        // Four output bytes per input byte cover both directions between UTF-8 and GB18030.
        QByteArray out(input.size() * 4 + 16, Qt::Uninitialized);
        char *in = const_cast<char *>(input.constData());
        std::size_t inLeft = std::size_t(input.size());
        char *outPtr = out.data();
        std::size_t outLeft = std::size_t(out.size());
        bool ok = ::iconv(m_cd, &in, &inLeft, &outPtr, &outLeft) != std::size_t(-1) && inLeft == 0;
        // Flush any shift state, then leave the descriptor in its initial state for the next call.
        ok = ok && ::iconv(m_cd, nullptr, nullptr, &outPtr, &outLeft) != std::size_t(-1);
        ::iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        if (!ok)
            return std::nullopt;
        out.truncate(out.size() - qsizetype(outLeft));
        return out;
    }

private:
    iconv_t m_cd;
};

Converter &toUtf8() {
    thread_local Converter converter("UTF-8", "GB18030");
    return converter;
}

Converter &fromUtf8() {
    thread_local Converter converter("GB18030", "UTF-8");
    return converter;
}

Converter &toGbk() {
    thread_local Converter converter("GBK", "UTF-8");
    return converter;
}

// Whether bytes are ASCII and two-byte GBK codes only (a lead byte 0x81-0xFE, a trail byte
// 0x40-0xFE other than 0x7F).
bool isPlainGbk(const QByteArray &bytes) {
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto lead = static_cast<unsigned char>(bytes.at(i));
        if (lead < 0x80)
            continue;
        if (lead == 0x80 || lead == 0xFF || i + 1 >= bytes.size())
            return false;
        const auto trail = static_cast<unsigned char>(bytes.at(++i));
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF)
            return false;
    }
    return true;
}

bool isAscii(const QByteArray &bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

namespace codepage936 {

// ASCII is itself in GB18030, byte for byte: plain cells (exam numbers, scores, codes) skip the
// converter.
std::optional<QString> decode(const QByteArray &bytes) {
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    const auto utf8 = toUtf8().convert(bytes);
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
    return fromUtf8().convert(utf8);
}

std::optional<QByteArray> encodeGbk(const QString &text) {
    for (const QChar c : text)
        if (c.isSurrogate()) // outside the Basic Multilingual Plane, or a lone half: never in GBK
            return std::nullopt;
    const QByteArray utf8 = text.toUtf8();
    if (isAscii(utf8))
        return utf8;
    auto bytes = toGbk().convert(utf8);
    if (bytes && !isPlainGbk(*bytes))
        return std::nullopt;
    return bytes;
}

QByteArray encodeGbkReplacing(const QString &text, int *replaced) {
    if (auto bytes = encodeGbk(text))
        return *bytes;
    QByteArray out;
    int count = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        if (const auto bytes = encodeGbk(text.mid(i, length))) {
            out += *bytes;
        } else {
            out += '?';
            ++count;
        }
        i += length;
    }
    if (replaced)
        *replaced += count;
    return out;
}

} // namespace codepage936
