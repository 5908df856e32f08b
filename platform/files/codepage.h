#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Text in code page 936 (GB2312 and its GBK extension), as names on cards and in DBF files are
// written. Read and written as GB18030, a superset that accepts every GB2312 and GBK code.
namespace codepage936 {

// The text of the bytes; nullopt when they are no valid code page 936 text.
std::optional<QString> decode(const QByteArray &bytes);

// The bytes of the text; nullopt when a character cannot be written.
std::optional<QByteArray> encode(const QString &text);

// The bytes of the text in GBK proper, as every code page 936 reader decodes them: ASCII and
// two-byte codes only. nullopt when a character has no such code: characters that GB18030 writes in
// four bytes or in GBK's user-defined area (𠀀, 䶮) and the euro sign, which some readers take as
// byte 0x80 and others refuse.
std::optional<QByteArray> encodeGbk(const QString &text);

// encodeGbk() with every character that has no GBK code written as "?"; replaced (when given) counts
// those characters.
QByteArray encodeGbkReplacing(const QString &text, int *replaced = nullptr);

} // namespace codepage936
