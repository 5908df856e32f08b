#include "admin/char_code.h"

#include "platform/app_error.h"
#include "platform/files/codepage.h"
#include "platform/files/save_file.h"
#include "platform/paths.h"
#include "platform/system_errors.h"

#include <QFile>

namespace charcode {

namespace {

// GB2312 numbers its areas and the positions within an area from 1 to 94, stored as byte − 160.
constexpr int kByteOffset = 160;
constexpr int kFirstCode = 1;
constexpr int kLastCode = 94;

QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

std::optional<QString> areaPositionCodes(const QString &text) {
    const std::optional<QByteArray> bytes = codepage936::encode(text.trimmed());
    if (!bytes)
        return std::nullopt;
    QString codes;
    codes.reserve(bytes->size() / 2 * 5);
    for (qsizetype i = 0; i < bytes->size(); ++i) {
        // Every byte of a GB2312 character lies from A1 to FE; ASCII bytes, the trail bytes of
        // GBK's extension and the digits inside GB18030's four-byte codes fall outside.
        const int value = int(static_cast<unsigned char>(bytes->at(i))) - kByteOffset;
        if (value < kFirstCode || value > kLastCode)
            return std::nullopt;
        codes += twoDigits(value);
        if (i % 2 == 1)
            codes += QLatin1Char(' ');
    }
    return codes;
}

QString notChineseMessage() {
    return QStringLiteral("请输入汉字！");
}

QString logFilePath() {
    return paths::programFolder() + QStringLiteral("区位码记录.txt");
}

void appendLog(const QString &file, const QString &text, const QString &codes) {
    const std::optional<QByteArray> line =
        codepage936::encode(text + QLatin1Char(' ') + codes + QStringLiteral("\r\n"));
    if (!line)
        throw AppError(file + QStringLiteral(": 文字中有代码页936无法保存的字符"));

    QByteArray content;
    QFile existing(file);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            throw AppError(file + QStringLiteral(": ") + systemerrors::fileText(existing));
        content = existing.readAll();
        if (existing.error() != QFileDevice::NoError)
            throw AppError(file + QStringLiteral(": ") + systemerrors::fileText(existing));
    }
    content += *line;
    content += QByteArray(42, '=') + "\r\n";

    QString error;
    if (!savefile::writeWhole(file, content, &error))
        throw AppError(file + QStringLiteral(": ") + error);
}

} // namespace charcode
