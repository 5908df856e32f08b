#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

// The readers take file names: each input is written to a file of the given name in a folder of
// the fuzz run's own.
inline QString inputFile(const QString &name, const std::uint8_t *data, std::size_t size) {
    static QTemporaryDir folder;
    const QString path = folder.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    return path;
}
