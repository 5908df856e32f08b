/*
 * Formats dates through one fixed Chinese locale, so the written text and the edit pattern agree
 * on any machine.
 */
#include "platform/dates.h"

namespace dates {

QLocale locale() {
    QLocale chinese(QLocale::Chinese, QLocale::China);
    chinese.setNumberOptions(QLocale::OmitGroupSeparator);
    return chinese;
}

QString shortDate(const QDate &date) {
    return locale().toString(date, shortPattern());
}

QString shortPattern() {
    return locale().dateFormat(QLocale::ShortFormat);
}

} // namespace dates
