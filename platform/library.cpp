#include "platform/library.h"

#include "platform/paths.h"

QString libraryBesideProgram(const QString &fileName) {
    // Tests and the build tree may point elsewhere with TESSARINE_LIBDIR.
    const QString dir = qEnvironmentVariable("TESSARINE_LIBDIR");
    if (!dir.isEmpty())
        return dir + (dir.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + fileName;
    return paths::executableFolder() + fileName;
}
