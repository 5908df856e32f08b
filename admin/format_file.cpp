#include "admin/format_file.h"

#include "admin/basic_info.h"
#include "platform/app_error.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace formatfile {

QString folder() {
    return paths::programFolder() + QStringLiteral("formatfile");
}

QString pathFor(const QString &wjPath) {
    if (!basicinfo::isPlainFileName(wjPath))
        throw AppError(basicinfo::badFileNameMessage());
    return folder() + QLatin1Char('/') + wjPath + QStringLiteral(".txt");
}

Text Text::decode(const QByteArray &bytes) {
    Text t;
    t.eol = bytes.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    if (bytes.isEmpty())
        t.eol = "\r\n";
    t.finalNewline = bytes.isEmpty() || bytes.endsWith('\n');
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8(bytes);
    if (utf8.hasError()) {
        t.utf8 = false;
        decoded = QString::fromLatin1(bytes);
    }
    decoded.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (t.finalNewline && decoded.endsWith(QLatin1Char('\n')))
        decoded.chop(1);
    t.text = decoded;
    return t;
}

QByteArray Text::encode() const {
    QString body = text;
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = body.split(QLatin1Char('\n'));
    bool latin1 = !utf8;
    if (latin1) {
        for (const QChar c : std::as_const(body)) {
            if (c.unicode() > 0xff) {
                latin1 = false; // typed text Latin-1 cannot hold
                break;
            }
        }
    }
    QByteArray out;
    for (int i = 0; i < lines.size(); ++i) {
        out += latin1 ? lines[i].toLatin1() : lines[i].toUtf8();
        if (i + 1 < lines.size() || (finalNewline && !text.isEmpty()))
            out += eol;
    }
    return out;
}

Text Text::withText(const QString &newText) const {
    Text t = *this;
    t.text = newText;
    return t;
}

QString firstLineRequirement() {
    return QStringLiteral("\"B/\"");
}

bool isFormatText(const QString &text) {
    if (text.isEmpty())
        return false;
    QString first = text.section(QLatin1Char('\n'), 0, 0);
    if (first.endsWith(QLatin1Char('\r')))
        first.chop(1);
    return first == firstLineRequirement();
}

bool hasImportExtension(const QString &file) {
    const QString name = QFileInfo(file).fileName();
    for (const char *ext : {".txt", ".TXT", ".fom", ".FOM"}) {
        if (name.endsWith(QLatin1String(ext), Qt::CaseSensitive))
            return true;
    }
    return false;
}

Text load(const QString &file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(file + QStringLiteral(": ") + f.errorString());
    return Text::decode(f.readAll());
}

ImportResult importFile(const QString &file, Text &out) {
    if (!hasImportExtension(file))
        return ImportResult::BadExtension;
    Text t = load(file);
    if (!isFormatText(t.text))
        return ImportResult::NotFormat;
    out = t;
    return ImportResult::Ok;
}

void save(const QString &file, const Text &text) {
    const QString dir = QFileInfo(file).absolutePath();
    if (!QDir(dir).exists() && !QDir().mkpath(dir))
        throw AppError(QStringLiteral("不能创建 formatfile/"));
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        throw AppError(file + QStringLiteral(": ") + f.errorString());
    f.write(text.encode());
    if (!f.commit())
        throw AppError(file + QStringLiteral(": ") + f.errorString());
}

} // namespace formatfile
