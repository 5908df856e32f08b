/*
 * Supplies the shell's fixed texts, its program and help paths, and access to two ini files,
 * through free functions that cache nothing. Each path is put together anew on every call from a
 * folder given by the paths functions, and the ini work is passed on to IniFile, whose result and
 * error text go straight back to the caller.
 */
#include "app/shell_settings.h"

#include "platform/ini_file.h"
#include "platform/paths.h"

#include <QFileInfo>

namespace {
const QString kBackgroundSection = QStringLiteral("常量");
const QString kBackgroundKey = QStringLiteral("背景");
} // namespace

QString shell::publisherName() {
    return QStringLiteral("Tessarine Software");
}

QString shell::publisherDepartment() {
    return QStringLiteral("Tessarine Software 教育测评软件部");
}

QString shell::publisherWebAddress() {
    return QStringLiteral("https://www.tessarine-software.example/");
}

QString shell::feedbackAddress() {
    return QStringLiteral("mailto:feedback@tessarine-software.example");
}

QString shell::statusBarText() {
    return QStringLiteral("Tessarine Software 版权所有");
}

QString shell::rightsNotice() {
    return QStringLiteral("Copyright © 2004 Tessarine Software. All rights reserved.");
}

QString shell::backgroundIniPath() {
    // The name is appended without a separator, so the folder string must already end in one.
    return paths::configFolder() + QStringLiteral("background.ini");
}

std::optional<QString> shell::backgroundSetting() {
    const QString ini = backgroundIniPath();
    // Checked before reading so that a missing file gives nullopt, while an existing file without
    // the key gives an empty string.
    if (!QFileInfo::exists(ini))
        return std::nullopt;
    return IniFile::read(ini, kBackgroundSection, kBackgroundKey);
}

bool shell::saveBackgroundSetting(const QString &picture, QString *error) {
    return IniFile::write(backgroundIniPath(), kBackgroundSection, kBackgroundKey, picture, error);
}

QString shell::getsystemdir() {
    return paths::configFolder();
}

bool shell::WriteINI(const QString &section, const QString &key, const QString &value, QString *error) {
    return IniFile::write(getsystemdir() + QStringLiteral("KVtest.ini"), section, key, value, error);
}

QString shell::testProgramPath() {
    return paths::executableFolder() + QStringLiteral("kvomr");
}

// "P1" selects the first program name; any other item, not just "N22", gets the second.
// demoSection() makes the same test, so change both together.
QString shell::demoProgramPath(const QString &menuItem) {
    const QString program =
        menuItem == QLatin1String("P1") ? QStringLiteral("Lumeris2.5") : QStringLiteral("Carvolo2.0");
    return paths::programFolder() + QStringLiteral("Program/") + program;
}

QString shell::demoSection(const QString &menuItem) {
    return menuItem == QLatin1String("P1") ? QStringLiteral("PG") : QStringLiteral("FM");
}

QString shell::helpFilePath() {
    return paths::programFolder() + QStringLiteral("HelpFile.chm");
}
