#pragma once

#include <QString>

#include <optional>

// Files, programs and publisher texts the main program's shell works with.
namespace shell {

// The publisher's texts and addresses, kept in one place so a reseller changes them here only.
QString publisherName();       // "Tessarine Software"
QString publisherDepartment(); // shown after "开发商："
QString publisherWebAddress(); // opened by the About window's link
QString feedbackAddress();     // mailto: link of the feedback command
QString statusBarText();       // the fixed text at the right of the main window's status bar
QString rightsNotice();

// The background setting: configFolder() + "background.ini", section "常量", key "背景".
QString backgroundIniPath();
// The picture named in the background setting, empty when the key is missing or blank;
// nullopt when the settings file does not exist (the built-in picture stays).
std::optional<QString> backgroundSetting();
// Stores the picture's path in the background setting; false when the file cannot be written or
// the path cannot be stored (a line break in it), with the reason in error when given.
bool saveBackgroundSetting(const QString &picture, QString *error = nullptr);

// The folder of the hand-over file KVtest.ini that the test program reads: the settings folder.
QString getsystemdir();
// Writes one value into getsystemdir() + "KVtest.ini"; false when it cannot be written, with the
// reason in error when given.
bool WriteINI(const QString &section, const QString &key, const QString &value, QString *error = nullptr);

// The reader test program, built beside the main program.
QString testProgramPath();
// The two demonstration programs in the program folder's "Program" folder.
QString demoProgramPath(const QString &menuItem); // "P1" or "N22"
// The hand-over section a demonstration program's start is recorded in: "PG" or "FM".
QString demoSection(const QString &menuItem);
// The help file opened by the help command.
QString helpFilePath();

} // namespace shell
