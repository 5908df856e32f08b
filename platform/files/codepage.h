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

} // namespace codepage936
