/*
 * Finds, recognises, reads and writes the text files that hold card formats. An import passes the
 * extension check, then the load, then the first-line check, and only after that fills the
 * caller's text.
 */
#include "admin/format_file.h"

#include "admin/basic_info.h"
#include "platform/app_error.h"
#include "reader/reader_session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace formatfile {

QString pathFor(const QString &wjPath) {
    if (!basicinfo::isPlainFileName(wjPath))
        throw AppError(basicinfo::badFileNameMessage());
    return ReaderSession::formatFilePath(wjPath);
}

QString firstLineRequirement() {
    return QStringLiteral("\"B/\"");
}

bool isFormatText(const QString &text) {
    if (text.isEmpty())
        return false;
    // Cutting at LF leaves a CR behind when the lines end in CR-LF, so one is chopped before the
    // comparison.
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
    return Text::load(file);
}

ImportResult importFile(const QString &file, Text &out) {
    if (!hasImportExtension(file))
        return ImportResult::BadExtension;
    Text t = load(file);
    if (!isFormatText(t.text))
        return ImportResult::NotFormat;
    // Reached only after both checks, so on any other result out keeps what the caller had in it.
    out = t;
    return ImportResult::Ok;
}

void save(const QString &file, const Text &text) {
    const QString dir = QFileInfo(file).absolutePath();
    if (!QDir(dir).exists() && !QDir().mkpath(dir))
        throw AppError(QStringLiteral("不能创建 formatfile/"));
    text.save(file);
}

} // namespace formatfile
