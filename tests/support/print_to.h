#pragma once

#include <QString>

#include <ostream>

// Readable texts in test failures: GoogleTest finds this through QString's namespace. The fixture
// and support headers include it, so a failure never shows a QString as raw bytes.
inline void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << text.toStdString() << '"';
}
