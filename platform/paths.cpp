/*
 * Works out the folders the program uses, taking an environment variable first where there is one
 * and a default when it is unset or empty. Folders get forward slashes and a closing "/", so a
 * file name can be appended directly. Nothing is cached here: a changed variable counts from the
 * next call.
 */
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {
QString withSlash(QString path) {
    path = QDir::fromNativeSeparators(path);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}
} // namespace

QString paths::programFolder() {
    const QString home = qEnvironmentVariable("TESSARINE_HOME");
    if (!home.isEmpty())
        return withSlash(QDir(home).absolutePath());
    return executableFolder();
}

QString paths::executableFolder() {
    return withSlash(QCoreApplication::applicationDirPath());
}

QString paths::helperProgram(const QString &name) {
    const QString folder = qEnvironmentVariable("TESSARINE_BINDIR");
    return (folder.isEmpty() ? executableFolder() : withSlash(folder)) + name;
}

QString paths::executablePath() {
    return QCoreApplication::applicationFilePath();
}

QString paths::configFolder() {
    QString folder = qEnvironmentVariable("TESSARINE_CONFIG");
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                 QStringLiteral("/Tessarine");
    folder = QDir(folder).absolutePath();
    // Only a folder made here is narrowed to its owner; one that already exists keeps its
    // permissions.
    if (!QDir(folder).exists() && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return withSlash(folder);
}
