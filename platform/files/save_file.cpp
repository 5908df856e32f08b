#include "platform/files/save_file.h"

#include "platform/system_errors.h"
#include <QSaveFile>

#include <cerrno>
#include <unistd.h>

namespace savefile {

bool writeWhole(const QString &path, const QByteArray &content, QString *error) {
    QSaveFile file(path);
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false; // the unsaved temporary file is removed with `file`
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(systemerrors::fileText(file));
    // QSaveFile buffers writes, and an error met by the last flush inside commit() does not make
    // commit() fail: a full device would leave a cut file under the old name. So every step is
    // checked here before the rename.
    if (file.write(content) != content.size() || !file.flush())
        return fail(systemerrors::fileText(file));
    // A device that defers allocation reports a full disk only when the data reach it.
    if (::fsync(file.handle()) != 0 && errno != EINVAL)
        return fail(systemerrors::errnoText(errno));
    if (!file.commit())
        return fail(systemerrors::fileText(file));
    return true;
}

QByteArray utf8WithBom(const QString &text) {
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

} // namespace savefile
