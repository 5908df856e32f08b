/*
 * Turns the bytes of a text file into text with "\n" line ends and back. decode notes the
 * encoding, the line end and a final line end beside the text, and encode applies them again. load
 * and save put file access around these two, and withText carries the noted properties over to
 * edited text.
 */
#include "platform/files/text_file.h"

#include "platform/app_error.h"
#include "platform/files/codepage.h"
#include "platform/files/save_file.h"
#include "platform/system_errors.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringList>

TextFile TextFile::decode(const QByteArray &bytes) {
    TextFile t;
    t.eol = bytes.contains("\r\n") || bytes.isEmpty() ? QByteArray("\r\n") : QByteArray("\n");
    // An empty file has no line at all; a file of one line end has one empty line, which must
    // come back as that line end.
    t.finalNewline = bytes.endsWith('\n');
    // Stateless makes a sequence cut off at the end of the bytes count as an error.
    // ConvertInitialBom keeps a byte order mark as a character, so encode writes it back.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString decoded = utf8(bytes);
    if (utf8.hasError()) {
        const auto gb = codepage936::decode(bytes);
        if (gb && codepage936::encode(*gb) == bytes) {
            t.encoding = Encoding::CodePage936;
            decoded = *gb;
        } else {
            t.encoding = Encoding::Latin1;
            decoded = QString::fromLatin1(bytes);
        }
    }
    decoded.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // One line end only: "a\n\n" becomes "a\n", and encode adds the other again.
    if (t.finalNewline && decoded.endsWith(QLatin1Char('\n')))
        decoded.chop(1);
    t.text = decoded;
    return t;
}

QByteArray TextFile::encode() const {
    QString body = text;
    // Down to "\n" first, or a CR-LF in the new text would become CR-CR-LF below.
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (finalNewline)
        body += QLatin1Char('\n');
    QString withEol = body;
    withEol.replace(QLatin1Char('\n'), QString::fromLatin1(eol));
    switch (encoding) {
    case Encoding::Utf8:
        break;
    case Encoding::CodePage936:
        if (auto bytes = codepage936::encode(withEol))
            return *bytes;
        break;
    case Encoding::Latin1: {
        bool fits = true;
        for (const QChar c : std::as_const(withEol))
            fits = fits && c.unicode() <= 0xff;
        if (fits)
            return withEol.toLatin1();
        break;
    }
    }
    return withEol.toUtf8();
}

TextFile TextFile::withText(const QString &newText) const {
    TextFile t = *this;
    t.text = newText;
    return t;
}

TextFile TextFile::load(const QString &file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(file + QStringLiteral(": ") + systemerrors::fileText(f));
    const QByteArray bytes = f.readAll();
    // readAll also returns what it got before a failure, which would otherwise pass for the whole
    // file.
    if (f.error() != QFileDevice::NoError)
        throw AppError(file + QStringLiteral(": ") + systemerrors::fileText(f));
    return decode(bytes);
}

void TextFile::save(const QString &file) const {
    QString error;
    if (!savefile::writeWhole(file, encode(), &error))
        throw AppError(QStringLiteral("不能保存文件“%1”：%2").arg(file, error));
}
