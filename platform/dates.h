#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

// The program's dates follow the Chinese short form ("2026/12/17") whatever the machine's locale,
// as its texts are Chinese whatever the machine's language.
namespace dates {

// Chinese (China), numbers written without group separators as the C locale writes them.
QLocale locale();
// The date in the short form: "2026/12/17", "2026/1/2".
QString shortDate(const QDate &date);
// The pattern of that form, for date edits.
QString shortPattern();

} // namespace dates
