#pragma once

#include <QString>

// Where the program finds its files.
namespace paths {

// The program folder, always ending in "/": TESSARINE_HOME when set, else the folder of the running
// program. Databases, card format files, exports and INI files "beside the program" are found here.
QString programFolder();

// The folder of the running executable, ending in "/": programs and libraries (kvomr, libscanlink.so,
// the outside drivers) are found beside it.
QString executableFolder();

// Full path of a helper program of the system (xlsread) that the program starts: in the folder
// TESSARINE_BINDIR when set (tests, which run from another folder), else beside the running
// executable.
QString helperProgram(const QString &name);

// The settings folder, ending in "/": TESSARINE_CONFIG when set, else the user's config folder +
// "Tessarine". Created with mode 0700 when missing. Holds background.ini and KVtest.ini.
QString configFolder();

// Full path of the running program.
QString executablePath();

} // namespace paths
