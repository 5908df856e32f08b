/*
 * Finds an installed desktop calculator by looking up the names of a fixed list on PATH until one
 * is found, so their order decides which is taken.
 */
#include "platform/programs.h"

#include <QStandardPaths>

namespace programs {

QStringList calculatorNames() {
    return {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"),         QStringLiteral("mate-calc"),
            QStringLiteral("galculator"),       QStringLiteral("qalculate-gtk"), QStringLiteral("xcalc")};
}

QString findCalculator() {
    for (const QString &name : calculatorNames()) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

} // namespace programs
