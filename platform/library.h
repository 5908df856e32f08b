#pragma once

#include <QString>

// Path of a shared library of the system (libscanlink.so, the outside reader drivers), found beside
// the running program. Libraries are always loaded by these fixed names, never by a stored text.
QString libraryBesideProgram(const QString &fileName);
