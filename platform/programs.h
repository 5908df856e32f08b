#pragma once

#include <QString>
#include <QStringList>

// Desktop programs the system starts but does not ship.
namespace programs {

// The desktop calculators tried, in order of preference.
QStringList calculatorNames();
// Full path of the first calculator found on PATH; empty when none is installed.
QString findCalculator();

} // namespace programs
